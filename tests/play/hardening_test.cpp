// Faults that fuzzing and long play found, each shown through the real binary the way an
// interface would meet it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {
struct Engine : EngineProcess {
    Engine() { EXPECT_TRUE(start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR)); }
};
}  // namespace

// Lines printed while perft counts stand on their own, and a command that interrupts perft
// runs at once instead of waiting behind ever deeper counts.
TEST(Hardening, PerftStopsAtAnInterruptionAndKeepsItsLinesWhole) {
    Engine engine;
    engine.send("perft 2147483647");
    engine.send("isready");
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.expect_line("readyok", 10000, &seen)) << engine.transcript();
    engine.send("new");
    engine.send("name idle-now");
    EXPECT_TRUE(engine.expect_line("# Opponent is: idle-now", 10000, &seen)) << engine.transcript();
    // Each line of the count stands whole: depth, seconds, nodes and thousands a second.
    for (const std::string& line : seen) {
        if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
        if (line.find("hash memory") != std::string::npos) continue;  // "new" sizes the table
        int depth = 0, end = 0;
        double seconds = 0;
        unsigned nodes = 0, rate = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "%d\t%lf \t %u %uk%n", &depth, &seconds, &nodes, &rate, &end), 4) << line;
        EXPECT_EQ(size_t(end), line.size()) << line;
    }
}

// Under UCI a ponder or infinite search that ends by itself (here: it finds the mate) keeps
// its move until "ponderhit" or "stop"; the interface waits for exactly one best move then.
TEST(Hardening, UciEndlessSearchesReportOnlyWhenTold) {
    const char* mate_in_one = "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
    struct Case {
        const char* go;
        const char* release;
    } cases[] = {{"go ponder wtime 10000 btime 10000", "ponderhit"}, {"go infinite", "stop"}};
    for (const Case& c : cases) {
        Engine engine;
        engine.send("uci");
        ASSERT_TRUE(engine.expect_line("uciok")) << engine.transcript();
        engine.send(mate_in_one);
        engine.send(c.go);
        EXPECT_FALSE(engine.expect_prefix("bestmove", nullptr, 500)) << c.go << "\n" << engine.transcript();
        engine.send(c.release);
        EXPECT_TRUE(engine.expect_line("bestmove a1a8")) << c.go << "\n" << engine.transcript();
    }
}

// A UCI interface waits for "bestmove" after every "go", also where no move is left to play.
TEST(Hardening, UciGoWithoutALegalMoveAnswersTheNullMove) {
    for (const char* fen : {"R5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1", "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"}) {
        Engine engine;
        engine.send("uci");
        engine.send(std::string("position fen ") + fen);
        engine.send("go wtime 1000 btime 1000");
        EXPECT_TRUE(engine.expect_line("bestmove 0000")) << fen << "\n" << engine.transcript();
    }
}
