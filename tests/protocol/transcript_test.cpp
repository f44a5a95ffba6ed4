// Transcripts against the real binary: lines in as an interface writes them, and what the
// engine prints back. Stockfish, when installed, names the legal moves of a position.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/output.h"
#include "board/types.h"
#include "eval/network.h"
#include "search/threads.h"
#include "support/engine_process.h"
#include "support/random_net.h"
#include "support/requirements.h"
#include "support/search_styles.h"

namespace {

using namespace std::chrono_literals;
using Lines = std::vector<std::string>;

constexpr const char* STOCKFISH = "/usr/games/stockfish";
constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// A middle game no book knows, with many moves: every think searches.
constexpr const char* KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

constexpr const char* INFO_STRING = "info string ";

// What UCI says in an info string: the text after the prefix (or the line itself).
std::string without_info_string(const std::string& line) {
    return starts_with(line, INFO_STRING) ? line.substr(std::strlen(INFO_STRING)) : line;
}

std::vector<std::string> tokens(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string t; in >> t;) out.push_back(t);
    return out;
}

// The legal moves after a UCI "position" command, as Stockfish lists them.
Lines legal_moves(const std::string& position) {
    EngineProcess oracle{LineCheck::None};
    Lines moves;
    if (!oracle.start(STOCKFISH)) return moves;
    oracle.send(position);
    oracle.send("go perft 1");
    Lines seen;
    oracle.expect_prefix("Nodes searched", nullptr, 5000, &seen);
    for (const std::string& line : seen) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos && colon >= 4 && colon <= 5) moves.push_back(line.substr(0, colon));
    }
    oracle.send("quit");
    return moves;
}

class Transcript : public testing::Test {
protected:
    EngineProcess engine;

    void SetUp() override {
        if (access(VELKOR_BINARY, X_OK) != 0) GTEST_SKIP() << "no engine binary in this build";
        ASSERT_TRUE(engine.start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR));
        sync();
    }

    // Every transcript ends with "quit": the engine must still be there to obey it.
    void TearDown() override {
        if (engine.running()) {
            engine.send("quit");
            EXPECT_EQ(engine.wait_exit(5000), 0);
        }
        if (HasFailure()) std::cerr << "transcript:\n" << engine.transcript();
    }

    void send(const Lines& lines) {
        for (const std::string& line : lines) ASSERT_TRUE(engine.send(line));
    }

    // Every line printed until the engine thread has run all that was sent before.
    Lines sync() {
        Lines seen;
        engine.send("isready");
        EXPECT_TRUE(engine.expect_line("readyok", 10000, &seen));
        seen.pop_back();
        return seen;
    }

    // The lines printed for the sent lines, without the diagnostics.
    Lines answer(const Lines& lines) {
        send(lines);
        Lines out;
        for (const std::string& line : sync())
            if (!starts_with(line, "#")) out.push_back(line);
        return out;
    }

    // The node count the engine's perft gives at that depth (under UCI in an info string).
    long perft(int depth) {
        send({"perft " + std::to_string(depth)});
        std::string found;
        bool ok = engine.read_until(
            [&](const std::string& l) {
                auto t = tokens(without_info_string(l));
                return t.size() >= 3 && t[0] == std::to_string(depth) && l.find('\t') != std::string::npos;
            },
            &found, 30000);
        EXPECT_TRUE(ok) << "no perft line for depth " << depth;
        return ok ? std::stol(tokens(without_info_string(found))[2]) : -1;
    }

    // Waits for the "bestmove" line; its move, or "" on time-out.
    std::string bestmove(int timeout_ms = 10000, Lines* seen = nullptr) {
        std::string line;
        if (!engine.expect_prefix("bestmove ", &line, timeout_ms, seen)) return "";
        return tokens(line)[1];
    }

    // A fresh engine, for a transcript that must not inherit a protocol or settings.
    void restart() {
        engine.send("quit");
        EXPECT_EQ(engine.wait_exit(5000), 0);
        ASSERT_TRUE(engine.start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR));
    }

    // Sends `line` and reads until a line starts with `prefix`; the milliseconds that took.
    long timed_answer(const std::string& line, const std::string& prefix, Lines* seen = nullptr) {
        const auto start = std::chrono::steady_clock::now();
        send({line});
        EXPECT_TRUE(engine.expect_prefix(prefix, nullptr, 10000, seen)) << "no " << prefix << "after " << line;
        return long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                        .count());
    }

    // The move must be legal after `position`; checked when Stockfish is there.
    void expect_legal(const std::string& position, const std::string& move) {
        ASSERT_FALSE(move.empty()) << "no move after " << position;
        if (!installed(STOCKFISH)) return;
        Lines legal = legal_moves(position);
        EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << move << " after " << position;
    }
};

// A transcript of what every search setup must do alike, run once per setup; the setup is set
// as an interface sets it, right after the greeting.
template <class Base>
class BothStyles : public Base, public testing::WithParamInterface<int> {
protected:
    std::string style_option(bool uci) const { return style_option_line(GetParam(), uci); }
};
using StyledTranscript = BothStyles<Transcript>;

TEST_F(Transcript, InputLoopErrors) {
    EXPECT_EQ(answer({"quit now", "frobnicate 1", "setboard 8/8/8/8 w - -", "e2 34", "", "   ", "accepted ping"}),
              (Lines{"Error (too many parameters): quit now", "Error (Unknown command): frobnicate",
                     "Error (too few parameters): setboard 8/8/8/8 w - -", "Error (Unknown command): e2"}));
    // An implausible move is the engine's to reject.
    EXPECT_EQ(answer({"force", "z9z9"}), (Lines{"Illegal move: z9z9"}));
}

TEST_F(Transcript, Protover2Features) {
    EXPECT_EQ(answer({"protover 1"}), Lines{});
    EXPECT_EQ(answer({"protover 2"}),
              (Lines{"feature done=0",
                     "feature ping=1",
                     "feature setboard=1",
                     "feature sigint=0",
                     "feature sigterm=0",
                     "feature colors=0",
                     "feature name=1",
                     "feature draw=1",
                     "feature time=1",
                     "feature reuse=1",
                     "feature analyze=1",
                     "feature ics=1",
                     "feature variants=\"normal,fischerandom\"",
                     "feature smp=1",
                     "feature memory=1",
                     "feature egt=\"syzygy,gaviota\"",
                     "feature myname=\"Velkor 0.4 ZK\"",
                     "feature option=\"Hash -spin 32 8 33554432\"",
                     "feature option=\"Threads -spin 1 1 " + std::to_string(search_threads_max()) + "\"",
                     "feature option=\"MultiPV -spin 1 1 64\"",
                     "feature option=\"OwnBook -check 1\"",
                     "feature option=\"BookFile -file test.pbk\"",
                     "feature option=\"Tablebase folder -path .\"",
                     "feature option=\"Syzygy folders -path \"",
                     "feature option=\"Move Overhead -spin 30 0 5000\"",
                     "feature option=\"Search -combo *Classic /// Modern\"",
                     "feature option=\"Evaluation -combo *Classic /// Network\"",
                     "feature option=\"EvalFile -file \"",
                     "feature option=\"Limit Strength -check 0\"",
                     "feature option=\"Elo -spin 2000 " + std::to_string(ELO_MIN) + " " + std::to_string(ELO_MAX) +
                         "\"",
                     "feature done=1"}));
}

TEST_F(Transcript, LevelParsing) {
    struct {
        const char* line;
        const char* expected;  // the time-control diagnostic, or the error line
    } cases[] = {
        {"level 40 5 0", "cmodes=40 tmbase=300000 tmincr=0"},
        {"level 0 2:30 5", "cmodes=0 tmbase=150000 tmincr=5000"},
        {"st 10", "cmodes=1 tmbase=10000 tmincr=0"},
        {"level 40 5x 0", "Error (bad 'minutes' value): level 40 5x 0"},
        {"level 40 5:1y 0", "Error (bad 'seconds' value): level 40 5:1y 0"},
    };
    for (const auto& c : cases) {
        send({c.line});
        Lines printed = sync();
        bool found = std::any_of(printed.begin(), printed.end(),
                                 [&](const std::string& l) { return l.find(c.expected) != std::string::npos; });
        EXPECT_TRUE(found) << c.line;
        if (starts_with(c.expected, "Error")) {
            EXPECT_TRUE(std::none_of(printed.begin(), printed.end(),
                                     [](const std::string& l) { return l.find("cmodes=") != std::string::npos; }))
                << "a refused level set a time control: " << c.line;
        }
    }
}

TEST_F(Transcript, EditModeSetsThePosition) {
    send({"new", "force", "edit", "#", "ke1", "pa4", "c", "ke8", "."});
    EXPECT_EQ(perft(2), 30);
    // The castling rights come from kings and rooks on their home squares.
    send({"edit", "ke1", "rh1", "ra1", "pe2", "c", "ke8", "rh8", "ra7", "."});
    EXPECT_EQ(perft(2), 661);
}

TEST_F(Transcript, UndoAndRemove) {
    send({"new", "force", "e2e4", "e7e5", "g1f3"});
    EXPECT_EQ(perft(2), 779);
    send({"undo"});
    EXPECT_EQ(perft(2), 835);
    send({"remove"});
    EXPECT_EQ(perft(2), 400);
    send({"undo"});
    EXPECT_EQ(perft(2), 400);
}

TEST_F(Transcript, PerftCounts) {
    send({"perft 3"});
    Lines counts;
    std::string line;
    while (counts.size() < 3 && engine.read_line(line, 30000)) {
        auto t = tokens(line);
        if (t.size() >= 3 && line.find('\t') != std::string::npos) counts.push_back(t[2]);
    }
    EXPECT_EQ(counts, (Lines{"20", "400", "8902"}));
}

TEST_F(Transcript, LongGarbageAndManyWordLines) {
    std::string many_words = "name";
    for (int i = 0; i < 600; ++i) many_words += " x";
    const char* shuffle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    std::string position = "position startpos moves";
    for (int i = 0; i < 2000; ++i) position += shuffle[i % 4];
    Lines out = answer({std::string(70000, 'q'), many_words, "\x01\x7f\xff garbage", "ping 5"});
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(starts_with(out[0], "Error (line too long): qqqq")) << out[0];
    EXPECT_EQ(out[1], ("Error (too many parameters): " + many_words).substr(0, OUTPUT_LINE_MAX));
    EXPECT_EQ(out[2], "Error (Unknown command): \x01\x7f\xff");
    EXPECT_EQ(out[3], "pong 5");
    // A long game arrives whole: every move is played, so the knights are home again.
    send({position, "g1f3"});
    EXPECT_EQ(perft(1), 20);
}

TEST_F(Transcript, EndOfInputAndQuitEndTheProcess) {
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(5000), 0);
    ASSERT_TRUE(engine.start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR));
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(5000), 0);
    // Also in the middle of a search.
    ASSERT_TRUE(engine.start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR));
    engine.send("uci");
    engine.send("go infinite");
    std::this_thread::sleep_for(100ms);
    engine.close_input();
    EXPECT_EQ(engine.wait_exit(5000), 0);
}

TEST_F(Transcript, UciOptionLines) {
    Lines out = answer({"uci"});
    EXPECT_EQ(out, (Lines{"id name Velkor 0.4 ZK",
                          "id author Tolbrand",
                          "option name Hash type spin default 32 min 8 max 33554432",
                          "option name OwnBook type check default true",
                          "option name UCI_ShowCurrLine type check default false",
                          "option name UCI_ShowRefutations type check default false",
                          "option name UCI_LimitStrength type check default false",
                          "option name UCI_Elo type spin default 2000 min " + std::to_string(ELO_MIN) + " max " +
                              std::to_string(ELO_MAX),
                          "option name UCI_AnalyseMode type check default false",
                          "option name BookName type string default test.pbk",
                          "option name egbb_dir type string default .",
                          "option name Use Scorpio bitbases type check default false",
                          "option name Ponder type check default false",
                          "option name UCI_Chess960 type check default false",
                          "option name Threads type spin default 1 min 1 max " + std::to_string(search_threads_max()),
                          "option name Move Overhead type spin default 30 min 0 max 5000",
                          "option name MultiPV type spin default 1 min 1 max 64",
                          "option name Clear Hash type button",
                          "option name SyzygyPath type string default ",
                          "option name SyzygyProbeDepth type spin default 1 min 1 max 100",
                          "option name Syzygy50MoveRule type check default true",
                          "option name SyzygyProbeLimit type spin default 7 min 0 max 7",
                          "option name Search type combo default Classic var Classic var Modern",
                          "option name Evaluation type combo default Classic var Classic var Network",
                          "option name EvalFile type string default ",
                          "uciok"}));
    // Setting it changes nothing else: pondering follows "go ponder", so after the best move
    // no search runs.
    send({"setoption name Ponder value true", "position startpos moves e2e4", "go depth 2"});
    expect_legal("position startpos moves e2e4", bestmove());
    std::this_thread::sleep_for(200ms);
    Lines after = sync();
    EXPECT_TRUE(std::none_of(after.begin(), after.end(), [](const std::string& l) {
        return starts_with(l, "info depth");
    })) << "a search began on its own";
}

TEST_F(Transcript, SetoptionExamples) {
    send({"uci"});
    sync();
    send({"setoption name Hash value 128"});
    EXPECT_TRUE(engine.expect_line("info string changing option 'Hash'"));
    send({"setoption name hash value 1500", "setoption name use scorpio bitbases value TRUE",
          "setoption name BookName value my book.bin", "uci"});
    // Read up to "uciok" only: the next isready would build the table, too large for the
    // sanitizer builds to clear in time.
    Lines out;
    EXPECT_TRUE(engine.expect_line("uciok", 10000, &out));
    auto has = [&](const std::string& l) { return std::find(out.begin(), out.end(), l) != out.end(); };
    EXPECT_TRUE(has("option name Hash type spin default 1500 min 8 max 33554432"));
    EXPECT_TRUE(has("option name Use Scorpio bitbases type check default true"));
    EXPECT_TRUE(has("option name BookName type string default my book.bin"));
    send({"setoption name Hash value 16"});
    // The clearing form runs on the engine thread, also while it searches.
    send({"position startpos", "go infinite", "setoption name clear hash"});
    EXPECT_TRUE(engine.expect_line("info string clearing hash"));
    send({"stop"});
    expect_legal("position startpos", bestmove());
}

// The search style: a combo under UCI, a row of xboard's settings dialog. A word that is none
// of its choices leaves it as it was, and so does a bench of a style it does not have.
TEST_F(Transcript, SearchStyleInBothProtocols) {
    auto has = [](const Lines& out, const std::string& l) {
        return std::find(out.begin(), out.end(), l) != out.end();
    };
    Lines out = answer({"uci", "setoption name Search value modern", "setoption name Search value Fast", "uci"});
    EXPECT_TRUE(has(out, "info string Search takes Classic or Modern, not 'Fast': keeping Modern"));
    EXPECT_TRUE(has(out, "option name Search type combo default Modern var Classic var Modern"));
    send({"position startpos moves e2e4", "go depth 4"});
    expect_legal("position startpos moves e2e4", bestmove());
    EXPECT_TRUE(has(answer({"bench fast"}), "info string no bench named 'fast'"));

    restart();
    send({"protover 2", "option Search=Modern", "option Search=fast"});
    Lines printed = sync();
    EXPECT_TRUE(has(printed, "# Search takes Classic or Modern, not 'fast': keeping Modern"));
    EXPECT_TRUE(has(answer({"protover 2"}), "feature option=\"Search -combo Classic /// *Modern\""));
    send({"new", "sd 4", "e2e4"});
    std::string move;
    EXPECT_TRUE(engine.expect_prefix("move ", &move, 10000));
    EXPECT_TRUE(has(answer({"option Search=classic", "protover 2"}),
                    "feature option=\"Search -combo *Classic /// Modern\""));
}

TEST_F(Transcript, PositionExamples) {
    send({"uci", "position startpos moves e2e4 e7e5"});
    EXPECT_EQ(perft(2), 835);
    EXPECT_EQ(answer({"position fen 8/8/8/8/8/8/8/K6k w - -"}),
              (Lines{"info string Error (not enought data after 'fen'): position"}));
    EXPECT_EQ(perft(2), 835);
    send({"position fen 4k3/8/8/8/P7/8/8/4K3 w - - 0 1"});
    EXPECT_EQ(perft(2), 30);
    send({"position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 moves e2e4 e7e5 g1f3"});
    EXPECT_EQ(perft(2), 779);
}

TEST_F(Transcript, StopAnnouncesTheBestMoveSoFar) {
    send({"uci", "position startpos moves e2e4", "go infinite"});
    std::this_thread::sleep_for(300ms);
    send({"stop"});
    expect_legal("position startpos moves e2e4", bestmove(3000));
}

// White mates in one with Ra8; after Ra1+ instead White has no move at all.
constexpr const char* MATE_IN_ONE = "position fen 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1";
constexpr const char* MATED = "position fen 6k1/5ppp/8/8/8/8/5PPP/r5K1 w - - 0 1";

// An analysis reports until it is told to stop, also once it has found a mate, and the best
// move comes only after "stop" or "ponderhit", even where there is none.
TEST_P(StyledTranscript, EndlessSearchesWaitToBeStopped) {
    auto no_bestmove_yet = [&](int ms) {
        Lines seen;
        engine.read_until([](const std::string& l) { return starts_with(l, "bestmove"); }, nullptr, ms, &seen);
        return std::none_of(seen.begin(), seen.end(),
                            [](const std::string& l) { return starts_with(l, "bestmove"); });
    };
    send({"uci", style_option(true), MATE_IN_ONE, "go infinite"});
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("info depth 12 ", &line, 5000)) << "the analysis ended after its mate";
    EXPECT_NE(line.find(" score mate 1 "), std::string::npos) << line;
    EXPECT_TRUE(no_bestmove_yet(300));
    send({"stop"});
    EXPECT_EQ(bestmove(3000), "a1a8");

    for (const char* go : {"go infinite", "go ponder wtime 1000 btime 1000"}) {
        send({MATED, go});
        EXPECT_TRUE(no_bestmove_yet(300)) << go;
        send({starts_with(go, "go ponder") ? "ponderhit" : "stop"});
        EXPECT_EQ(bestmove(3000), "0000") << go;
    }
    send({MATE_IN_ONE, "go ponder wtime 1000 btime 1000"});
    EXPECT_TRUE(no_bestmove_yet(300));
    send({"ponderhit"});
    EXPECT_EQ(bestmove(3000), "a1a8");
}

TEST_F(Transcript, XboardAnalysisGoesOnAfterAMate) {
    send({"protover 2", "new", "post", "setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "analyze"});
    std::string line;
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return starts_with(l, "12 "); }, &line, 5000))
        << "the analysis ended after its mate";
    send({"exit", "ping 3"});
    EXPECT_TRUE(engine.expect_line("pong 3"));
}

// An analysis whose iterations have all ended (after a mate, at the last depth, 64) still tells
// where it stands.
TEST_F(Transcript, XboardAnalysisAnswersTheDotAfterItsLastDepth) {
    send({"protover 2", "new", "post", "setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1", "analyze"});
    ASSERT_TRUE(engine.read_until([](const std::string& l) { return starts_with(l, "64 "); }, nullptr, 10000));
    std::this_thread::sleep_for(100ms);  // the last iteration's own end
    send({"."});
    std::string line;
    EXPECT_TRUE(engine.expect_prefix("stat01: ", &line, 3000)) << engine.transcript();
    EXPECT_EQ(tokens(line).at(3), "64") << line;
    send({"exit", "ping 3"});
    EXPECT_TRUE(engine.expect_line("pong 3"));
}

// xboard enters analysis after the engine's own mating move: the mated side has no move, and
// "." must say so rather than report the finished game's last root move.
TEST_F(Transcript, XboardAnalysisOfTheMatedSideAfterAPlayedMate) {
    send({"protover 2", "new", "force", "setboard 1B5k/p2P1r2/6Q1/7p/8/8/5PPP/4R1K1 w - - 0 45", "d7d8q", "f7f8",
          "st 1", "go"});
    ASSERT_TRUE(engine.expect_line("move d8f8", 5000)) << engine.transcript();
    send({"result 1-0 {Xboard adjudication: Checkmate}", "force", "analyze"});
    std::this_thread::sleep_for(300ms);
    send({"."});
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("stat01: ", &line, 3000)) << engine.transcript();
    const Lines w = tokens(line);
    EXPECT_EQ(w.size(), 6u) << line;
    EXPECT_EQ(w.at(4), "0") << line;
    EXPECT_EQ(w.at(5), "0") << line;
    send({"exit", "ping 3"});
    EXPECT_TRUE(engine.expect_line("pong 3"));
}

TEST_F(Transcript, IsreadyDuringASearch) {
    send({"uci", "position startpos", "go infinite"});
    std::this_thread::sleep_for(200ms);
    Lines seen;
    send({"isready"});
    EXPECT_TRUE(engine.expect_line("readyok", 2000, &seen));
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const std::string& l) {
        return starts_with(l, "bestmove");
    })) << "isready stopped the search";
    send({"stop"});
    expect_legal("position startpos", bestmove(3000));
}

TEST_F(Transcript, PonderHitContinuesAsATimedSearch) {
    send({"uci", "position startpos moves e2e4 e7e5", "go ponder wtime 3000 btime 3000"});
    std::this_thread::sleep_for(300ms);
    auto start = std::chrono::steady_clock::now();
    send({"ponderhit"});
    std::string move = bestmove(3000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
    expect_legal("position startpos moves e2e4 e7e5", move);
}

TEST_F(Transcript, PonderMissRestarts) {
    send({"uci", "position startpos moves e2e4 e7e5", "go ponder wtime 3000 btime 3000"});
    std::this_thread::sleep_for(200ms);
    send({"stop"});
    EXPECT_FALSE(bestmove(3000).empty());
    send({"position startpos moves e2e4 c7c5", "go wtime 3000 btime 3000"});
    expect_legal("position startpos moves e2e4 c7c5", bestmove(5000));
}

// The numbers a field of the engine's info lines took, in order.
std::vector<long> info_values(const Lines& lines, const std::string& field) {
    std::vector<long> values;
    for (const std::string& line : lines) {
        auto t = tokens(line);
        if (t.empty() || t[0] != "info") continue;
        for (size_t i = 1; i + 1 < t.size(); ++i)
            if (t[i] == field) values.push_back(std::stol(t[i + 1]));
    }
    return values;
}

// Each limit of "go" is the one that ends the search, and the move answers the position.
TEST_P(StyledTranscript, GoExamples) {
    const std::string opening = "position startpos moves d2d4";
    // Mate in two, and only by 1. Nf6+ gxf6 2. Bxf7#.
    const std::string mate_in_two = "position fen r2qkb1r/pp2nppp/3p4/2pNN1B1/2BnP3/3P4/PPP2PPP/R2bK2R w KQkq - 1 10";
    struct {
        const std::string& position;
        const char* go;
        int within_ms;
        int depth;         // the deepest iteration reported, when not 0
        long nodes;        // at most this many nodes, when not 0
        int mate;          // a mate in this many moves reported, when not 0
        const char* move;  // the one right move, when there is one
    } cases[] = {
        {opening, "go depth 3", 10000, 3, 0, 0, nullptr},
        {opening, "go movetime 300", 2000, 0, 0, 0, nullptr},
        {opening, "go nodes 3000", 5000, 0, 3000, 0, nullptr},
        {opening, "go wtime 2000 btime 2000 winc 100 binc 100 movestogo 10", 1500, 0, 0, 0, nullptr},
        {mate_in_two, "go mate 2 wtime 60000 btime 60000", 10000, 0, 0, 2, "d5f6"},
        {opening, "go searchmoves g8f6 wtime 2000 btime 2000", 3000, 0, 0, 0, "g8f6"},
        {opening, "go", 3000, 0, 0, 0, nullptr},
        {opening, "go wtime 0 btime 1000", 3000, 0, 0, 0, nullptr},
        {opening, "go wtime -20 btime 1000", 3000, 0, 0, 0, nullptr},
    };
    send({"uci", style_option(true)});
    for (const auto& c : cases) {
        send({c.position});
        auto start = std::chrono::steady_clock::now();
        send({c.go});
        Lines seen;
        std::string move = bestmove(c.within_ms, &seen);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(c.within_ms)) << c.go;
        expect_legal(c.position, move);
        if (c.move) {
            EXPECT_EQ(move, c.move) << c.go;
        }
        if (c.depth) {
            std::vector<long> depths = info_values(seen, "depth");
            ASSERT_FALSE(depths.empty()) << c.go;
            EXPECT_EQ(*std::max_element(depths.begin(), depths.end()), c.depth) << c.go;
        }
        if (c.nodes) {
            std::vector<long> nodes = info_values(seen, "nodes");
            ASSERT_FALSE(nodes.empty()) << c.go;
            EXPECT_LE(*std::max_element(nodes.begin(), nodes.end()), c.nodes + 100) << c.go;
        }
        if (c.mate) {
            std::vector<long> mates = info_values(seen, "mate");
            ASSERT_FALSE(mates.empty()) << c.go;
            EXPECT_EQ(mates.back(), c.mate) << c.go;
        }
        sync();
    }
    EXPECT_EQ(answer({"go wtime 100 frob"}), (Lines{"info string Error ('go' parameter not recognized): frob"}));
}

// A node budget covers the helpers' nodes too, as the reported counts do.
TEST_P(StyledTranscript, NodeBudgetCountsEveryThread) {
    const std::string opening = "position startpos moves d2d4";
    send({"uci", style_option(true), "setoption name Threads value 3", opening, "go nodes 20000"});
    Lines seen;
    expect_legal(opening, bestmove(10000, &seen));
    std::vector<long> nodes = info_values(seen, "nodes");
    ASSERT_FALSE(nodes.empty());
    EXPECT_LE(*std::max_element(nodes.begin(), nodes.end()), 20000 + 400);
}

// With helpers the move played and the ponder move are those of the last exact line shown,
// whichever thread found it, unless a root move failed high after it (and was played before
// its search in the full window ended).
TEST_P(StyledTranscript, SeveralThreadsPlayTheLastLineShown) {
    send({"uci", style_option(true), "setoption name Threads value 4"});
    for (const char* fen : {KIWIPETE, "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1"}) {
        const std::string position = "position fen " + std::string(fen);
        send({"ucinewgame", position, "go movetime 300"});
        Lines seen;
        std::string line;
        ASSERT_TRUE(engine.expect_prefix("bestmove ", &line, 10000, &seen)) << fen;
        std::vector<std::string> shown, failed_high;
        for (const std::string& l : seen) {
            std::vector<std::string> t = tokens(l);
            const auto pv = std::find(t.begin(), t.end(), "pv");
            if (pv == t.end() || pv + 1 == t.end() || std::count(t.begin(), t.end(), "upperbound")) continue;
            if (std::count(t.begin(), t.end(), "lowerbound")) {
                failed_high.push_back(pv[1]);
                continue;
            }
            shown.assign(pv + 1, t.end());
            failed_high.clear();
        }
        ASSERT_FALSE(shown.empty()) << fen;
        std::vector<std::string> played = tokens(line);
        expect_legal(position, played[1]);
        if (std::count(failed_high.begin(), failed_high.end(), played[1])) continue;
        EXPECT_EQ(played[1], shown[0]) << fen;
        if (failed_high.empty() && played.size() >= 4 && shown.size() >= 2) {
            EXPECT_EQ(played[3], shown[1]) << fen;
        }
    }
}

// A fixed time to think is used, not cut short: bounds wide enough for a loaded machine.
TEST_F(Transcript, FixedThinkingTimesAreUsedFromBelowAndAbove) {
    const std::string fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    struct {
        Lines setup;
        const char* go;
        const char* answer;
    } cases[] = {
        {{"uci", "position fen " + fen}, "go movetime 1000", "bestmove "},
        {{"protover 2", "new", "force", "setboard " + fen, "st 1"}, "go", "move "},
    };
    for (const auto& c : cases) {
        send(c.setup);
        sync();
        auto start = std::chrono::steady_clock::now();
        send({c.go});
        EXPECT_TRUE(engine.expect_prefix(c.answer, nullptr, 5000)) << c.go;
        auto used = std::chrono::steady_clock::now() - start;
        EXPECT_GE(used, 800ms) << c.go;
        EXPECT_LE(used, 2500ms) << c.go;
    }
}

TEST_F(Transcript, AnalysisRestartsOnANewMove) {
    // Thinking lines begin with the iteration's depth: a new depth 1 is a new analysis.
    auto depth_line = [](const char* depth) {
        return [depth](const std::string& l) {
            auto t = tokens(l);
            return t.size() >= 5 && t[0] == depth;
        };
    };
    send({"protover 2", "new", "post", "analyze"});
    ASSERT_TRUE(engine.read_until(depth_line("3"), nullptr, 5000));
    send({"e2e4"});
    EXPECT_TRUE(engine.read_until(depth_line("1"), nullptr, 5000));
    send({"e7e5", "exit"});
    EXPECT_EQ(perft(2), 835);
}

TEST_F(Transcript, EvalPrintsTheTableInEitherProtocol) {
    send({"uci", std::string("position fen ") + KIWIPETE, "eval"});
    Lines seen;
    ASSERT_TRUE(engine.expect_line("info string eval score: 96 for White, 96 for the side to move", 3000, &seen));
    const auto table = std::find_if(seen.begin(), seen.end(),
                                    [](const std::string& l) { return starts_with(l, "info string eval term"); });
    ASSERT_NE(table, seen.end());
    EXPECT_TRUE(std::all_of(table, seen.end(), [](const std::string& l) { return starts_with(l, INFO_STRING); }));
    EXPECT_TRUE(std::any_of(table, seen.end(),
                            [](const std::string& l) { return starts_with(l, "info string king safety "); }));
}

// Under the network "eval" tells its score and the rule that decides instead; a refused
// EvalFile is named with its reason in one line and the net in use stays, in either protocol.
TEST_F(Transcript, EvalFileRefusedKeepsTheNetInUse) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string missing = (dir / "velkor_missing.vknn").string(), cut = (dir / "velkor_cut.vknn").string(),
                      other = (dir / "velkor_other.vknn").string();
    const std::vector<uint8_t> bytes = net_encode(net_random(64, NET_SQUARED_CLIPPED_RELU, 11));
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), 100);
    std::ofstream(other, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    std::filesystem::remove(missing);
    const auto network_line = [&](const Lines& lines) {
        const auto l = std::find_if(lines.begin(), lines.end(), [](const std::string& s) {
            return s.find("eval network: ") != std::string::npos;
        });
        return l == lines.end() ? std::string("none") : *l;
    };
    const auto has = [](const Lines& out, const std::string& l) {
        return std::find(out.begin(), out.end(), l) != out.end();
    };

    const Lines built_in = answer({"uci", "setoption name Evaluation value Network",
                                   std::string("position fen ") + KIWIPETE, "eval"});
    EXPECT_NE(network_line(built_in), "none");
    EXPECT_TRUE(has(answer({"position fen 8/8/8/4k3/8/8/8/2B1K3 w - - 0 1", "eval"}),
                    "info string eval decided by the recognizer instead: 0"));
    EXPECT_TRUE(has(answer({"setoption name EvalFile value " + missing}),
                    "info string network file '" + missing +
                        "' refused: No such file or directory; keeping the network in use"));
    EXPECT_TRUE(has(answer({"setoption name EvalFile value " + cut}),
                    "info string network file '" + cut + "' refused: 100 bytes, not the " +
                        std::to_string(net_file_size(64)) + " of hidden size 64; keeping the network in use"));
    EXPECT_EQ(network_line(answer({std::string("position fen ") + KIWIPETE, "eval"})), network_line(built_in));
    EXPECT_TRUE(has(answer({"setoption name EvalFile value " + other}),
                    "info string network file '" + other + "' loaded (64 hidden units)"));
    EXPECT_NE(network_line(answer({"eval"})), network_line(built_in));
    EXPECT_TRUE(has(answer({"setoption name EvalFile value"}),
                    "info string using the built-in network (256 hidden units, 8 output buckets)"));
    EXPECT_EQ(network_line(answer({"eval"})), network_line(built_in));

    restart();
    send({"protover 2", "option Evaluation=Network", "option EvalFile=" + missing});
    EXPECT_TRUE(has(sync(), "# network file '" + missing +
                                "' refused: No such file or directory; keeping the network in use"));
    std::filesystem::remove(cut);
    std::filesystem::remove(other);
}

TEST_F(Transcript, XboardEvalDuringAnalysisLeavesTheSearchRunning) {
    auto depth_line = [](int depth) {
        return [depth](const std::string& l) {
            auto t = tokens(l);
            return t.size() >= 5 && std::isdigit(static_cast<unsigned char>(t[0][0])) && std::stoi(t[0]) >= depth;
        };
    };
    send({"protover 2", "new", std::string("setboard ") + KIWIPETE, "post", "analyze"});
    ASSERT_TRUE(engine.read_until(depth_line(3), nullptr, 5000));
    send({"eval"});
    Lines seen;
    EXPECT_TRUE(engine.expect_line("# eval score: 96 for White, 96 for the side to move", 3000, &seen));
    // The analysis goes on past the answer.
    EXPECT_TRUE(engine.read_until(depth_line(5), nullptr, 10000));
    send({"exit", "eval"});
    EXPECT_TRUE(engine.expect_line("# eval score: 96 for White, 96 for the side to move", 3000));
}

TEST_F(Transcript, XboardGameWithPondering) {
    send({"protover 2", "new", "hard", "level 0 1 0", "time 1500", "otim 1500"});
    std::string moves;
    std::string reply = "e2e4";
    for (int ply = 0; ply < 3; ++ply) {
        moves += " " + reply;
        send({reply});
        std::string line;
        ASSERT_TRUE(engine.expect_prefix("move ", &line, 10000));
        std::string move = tokens(line)[1];
        expect_legal("position startpos moves" + moves, move);
        moves += " " + move;
        if (!installed(STOCKFISH)) return;
        Lines legal = legal_moves("position startpos moves" + moves);
        ASSERT_FALSE(legal.empty());
        reply = legal.front();
    }
}

// Castling by the king standing on g1 gives mate: written as the king taking its rook under
// UCI, as O-O under xboard; either form is read back.
constexpr const char* CASTLE_MATES = "4rkr1/4p1p1/8/8/8/8/8/6KR w H - 0 1";

TEST_P(StyledTranscript, UciChess960CastlesAsKingTakesRook) {
    send({"uci", style_option(true), "setoption name UCI_Chess960 value true",
          "position fen r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1 moves g1h1"});
    EXPECT_EQ(perft(2), 600);
    send({"position fen r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1 moves g1h1 g8a8"});
    EXPECT_EQ(perft(2), 575);
    send({std::string("position fen ") + CASTLE_MATES, "go depth 3"});
    Lines seen;
    EXPECT_EQ(bestmove(10000, &seen), "g1h1");
    EXPECT_NE(std::find_if(seen.begin(), seen.end(),
                           [](const std::string& l) { return l.find(" pv g1h1") != std::string::npos; }),
              seen.end());
}

TEST_P(StyledTranscript, XboardChess960CastlesAsWords) {
    send({"protover 2", style_option(false), "new", "variant fischerandom", "force",
          "setboard r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1", "O-O", "g8a8"});
    EXPECT_EQ(perft(2), 575);
    send({"new", "variant fischerandom", "force", std::string("setboard ") + CASTLE_MATES, "sd 3", "go"});
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("move ", &line, 10000));
    EXPECT_EQ(line, "move O-O");
}

TEST_F(Transcript, UciGame) {
    send({"uci", "ucinewgame"});
    std::string moves;
    for (int ply = 0; ply < 4; ++ply) {
        std::string position = "position startpos" + (moves.empty() ? "" : " moves" + moves);
        send({position, "go wtime 2000 btime 2000 winc 50 binc 50"});
        std::string move = bestmove(5000);
        expect_legal(position, move);
        moves += " " + move;
    }
}

bool is_uci_line(const std::string& line) { return protocol_line_fault(Protocol::Uci, line).empty(); }

// A fresh folder for a transcript that needs files of its own (or their absence).
std::string temp_folder(const std::string& name) {
    std::string dir = testing::TempDir() + "velkor_" + std::to_string(getpid()) + "_" + name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A Polyglot book of one record: enough to be opened and counted.
std::string one_record_book(const std::string& path) {
    std::ofstream(path, std::ios::binary) << std::string(16, '\0');
    return path;
}

TEST_F(Transcript, UciPromotionsAreLowerCaseAndReadInEitherCase) {
    // Both sides promote next: the best move and the predicted reply are promotions.
    const std::string position = "position fen 8/P6k/8/8/8/8/6p1/K7 w - - 0 1";
    send({"uci", position, "go depth 4"});
    Lines seen;
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("bestmove ", &line, 10000, &seen));
    auto words = tokens(line);
    EXPECT_EQ(words[1], "a7a8q");
    if (words.size() == 4) {
        EXPECT_TRUE(starts_with(words[3], "g2g1") && uci_move_text(words[3])) << line;
    }
    for (const std::string& l : seen) EXPECT_TRUE(is_uci_line(l)) << l;
    // Black's capture with under-promotion, and upper-case promotions read back.
    send({"position fen 7k/8/8/8/8/8/6p1/K6R b - - 0 1", "go depth 3"});
    EXPECT_TRUE(uci_move_text(bestmove())) << engine.transcript();
    Lines out = answer({position + " moves a7a8Q g2g1N"});
    EXPECT_TRUE(std::none_of(out.begin(), out.end(), [](const std::string& l) {
        return l.find("Illegal") != std::string::npos;
    })) << engine.transcript();
    if (installed(STOCKFISH)) {
        EXPECT_EQ(perft(1), long(legal_moves(position + " moves a7a8q g2g1n").size()));
    }
}

TEST_F(Transcript, UciOutputHasOnlyUciLines) {
    send({"uci",
          "isready",
          "debug on",
          "setoption name Hash value 16",
          "setoption name NoSuch value 1",
          "setoption name BookName value /nonexistent/book.bin",
          "setoption name UCI_ShowCurrLine value true",
          "position fen rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
          "go depth 1",
          "position startpos moves e2e4 z9z9 e7e5",
          "go depth 3",
          "frobnicate",
          "go wtime 100 frob",
          "ponderhit",
          "perft 2",
          "showbook",
          "e2e4",
          "hint",
          "bk",
          "draw",
          "ping 3",
          "eval",
          "position fen 8/8/8/4k3/8/8/8/R3K3 w - - 100 80",
          "go depth 2"});
    for (int search = 0; search < 3; ++search) EXPECT_FALSE(bestmove().empty());
    // Long enough for the current-move and current-line reports, with a promotion to write.
    send({"position fen 8/P6k/8/8/8/8/6p1/K7 w - - 0 1", "go infinite"});
    EXPECT_TRUE(engine.expect_prefix("info currmove ", nullptr, 20000));
    std::this_thread::sleep_for(1000ms);
    send({"stop"});
    EXPECT_FALSE(bestmove().empty());
    sync();
    const std::string& text = engine.transcript();
    std::istringstream in(text.substr(text.find("< id name")));
    int read = 0;
    for (std::string l; std::getline(in, l);) {
        if (!starts_with(l, "< ")) continue;
        l = l.substr(2);
        ++read;
        EXPECT_TRUE(is_uci_line(l)) << l;
    }
    EXPECT_GT(read, 20);
    for (const char* said : {"info string Illegal move: z9z9", "info string 1/2-1/2 {Draw by 50-move rule}",
                             "info string no opening book /nonexistent/book.bin", "info string pong 3"})
        EXPECT_NE(text.find(std::string("< ") + said + "\n"), std::string::npos) << said;
    EXPECT_NE(text.find("< info string Error (illegal position): rnbqkbnr/pppppppp/9/"), std::string::npos);
}

TEST_F(Transcript, XboardDiagnosticsCarryTheirPrefix) {
    send({"protover 2", "new", "post", "sd 3", "setoption name Hash value 16", "e2e4", "ping 1"});
    ASSERT_TRUE(engine.expect_line("pong 1"));
    send({"force", "perft 2", "showbook", "undo", "go", "ping 2"});
    ASSERT_TRUE(engine.expect_line("pong 2"));
    const std::string& text = engine.transcript();
    std::istringstream in(text.substr(text.find("> protover 2")));
    // What xboard reads as its own, the answers to the console's perft and showbook, and the
    // readyok of the fixture's isready; all else is a diagnostic.
    auto xboard_line = [](const std::string& l) {
        return protocol_line_fault(Protocol::Xboard, l).empty() || protocol_lines::console_line(l) || l == "readyok";
    };
    for (std::string l; std::getline(in, l);)
        if (starts_with(l, "< ")) {
            EXPECT_TRUE(xboard_line(l.substr(2))) << l;
        }
}

// A Polyglot book: e2e4 with weight 3 and d2d4 with weight 1 from the start, e7e5 after e2e4.
std::string start_position_book(const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    auto put = [&](uint64_t value, int bytes) {
        for (int i = bytes - 1; i >= 0; --i) out.put(char(value >> (8 * i) & 0xff));
    };
    constexpr uint64_t START_KEY = 0x463b96181691fc9cu, AFTER_E4_KEY = 0x823c9b50fd114196u;
    struct Record {
        uint64_t key;
        int move, weight;
    };
    for (const auto& [key, move, weight] : {Record{START_KEY, 12 << 6 | 28, 3}, Record{START_KEY, 11 << 6 | 27, 1},
                                            Record{AFTER_E4_KEY, 52 << 6 | 36, 1}}) {
        put(key, 8);
        put(uint64_t(move), 2);
        put(uint64_t(weight), 2);
        put(0, 4);
    }
    return path;
}

// "bk" lists the book's moves with their shares as xboard's book window shows text: each line
// led by a space, an empty line at the end; also while the engine analyses.
TEST_F(Transcript, BkListsTheBookMovesWithTheirShares) {
    const std::string dir = temp_folder("bk");
    const std::string book = start_position_book(dir + "/book.bin");
    auto listing = [&](const Lines& commands) {
        send(commands);
        send({"bk"});
        Lines out;
        std::string line;
        while (engine.read_line(line, 5000) && !line.empty())
            if (line[0] == ' ') out.push_back(line);
        return out;
    };
    send({"protover 2"});
    EXPECT_EQ(listing({"option BookFile=/nonexistent/book.bin", "new", "isready"}), Lines{" no opening book"});
    const Lines shares{" e4       75.0%", " d4       25.0%"};
    EXPECT_EQ(listing({"option BookFile=" + book, "new", "isready"}), shares);
    EXPECT_EQ(listing({"force", "e2e4"}), Lines{" e5      100.0%"});
    EXPECT_EQ(listing({"e7e5"}), Lines{" no book moves for this position"});
    // During an analysis, of the start and of the game after a move.
    EXPECT_EQ(listing({"new", "post", "analyze"}), shares);
    EXPECT_EQ(listing({"e2e4"}), Lines{" e5      100.0%"});
    send({"exit"});
    std::filesystem::remove_all(dir);
}

// "hint" while not pondering: the last line's move while the game follows it, else the first
// book move, else nothing.
TEST_F(Transcript, HintFollowsTheLastLineThenTheBook) {
    const std::string dir = temp_folder("hint");
    const std::string book = start_position_book(dir + "/book.bin");
    auto hint = [&](const Lines& commands) {
        send(commands);
        send({"hint", "ping 1"});
        Lines out;
        engine.read_until([](const std::string& l) { return l == "pong 1"; }, nullptr, 10000, &out);
        auto found = std::find_if(out.begin(), out.end(),
                                  [](const std::string& l) { return starts_with(l, "Hint: "); });
        return found == out.end() ? std::string() : found->substr(6);
    };
    send({"protover 2", "option OwnBook=0", "option BookFile=" + book});
    EXPECT_EQ(hint({"new"}), "e2e4");
    // White mates with Ra8 and no book knows the position: nothing to suggest.
    EXPECT_EQ(hint({"setboard 6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1"}), "");
    std::string played;
    send({std::string("setboard ") + KIWIPETE, "sd 5", "go"});
    ASSERT_TRUE(engine.expect_prefix("move ", &played, 20000));
    played = tokens(played)[1];
    // The reply the engine expects, then, with its move taken back, that move again.
    expect_legal(std::string("position fen ") + KIWIPETE + " moves " + played, hint({}));
    EXPECT_EQ(hint({"force", "undo"}), played);
    // A game that left the line gets the book's move.
    EXPECT_EQ(hint({"new"}), "e2e4");
    std::filesystem::remove_all(dir);
}

// Started where there is no "test.pbk", the engine says so once in a plain note, and not at
// all with the book off; absolute paths are values of the flags that take a file.
TEST_F(Transcript, StartUpWithoutTheDefaultBookAndWithPathFlags) {
    const std::string dir = temp_folder("nobook");
    const std::string book = one_record_book(dir + "/book.bin");
    struct {
        std::vector<std::string> args;
        const char* note;  // the one line about the book, or "" for none
    } cases[] = {
        {{}, "# no opening book test.pbk"},
        {{"-b0"}, ""},
        {{"-bf", book}, "# 1 book positions in "},
        {{"-bf", book, "-bs", "/usr/share/gaviotatb"}, "# 1 book positions in "},
    };
    for (const auto& c : cases) {
        engine.send("quit");
        engine.wait_exit(5000);
        ASSERT_TRUE(engine.start(VELKOR_BINARY, c.args, dir));
        send({"protover 2", "new", "sd 2", "e2e4", "ping 1"});
        Lines seen;
        ASSERT_TRUE(engine.expect_line("pong 1", 10000, &seen)) << engine.transcript();
        int notes = 0;
        for (const std::string& l : seen) {
            EXPECT_EQ(l.find("No such file"), std::string::npos) << l;
            EXPECT_FALSE(starts_with(l, "# Usage")) << l;
            // The settings dialog's book row names the book too.
            if (starts_with(l, "feature option=")) continue;
            if (l.find("opening book") != std::string::npos || l.find("book positions") != std::string::npos ||
                l.find(".pbk") != std::string::npos) {
                ++notes;
                EXPECT_TRUE(*c.note && starts_with(l, c.note)) << l;
            }
        }
        EXPECT_EQ(notes, *c.note ? 1 : 0) << engine.transcript();
    }
    send({"uci"});
    EXPECT_TRUE(engine.expect_line("option name egbb_dir type string default /usr/share/gaviotatb"));
    std::filesystem::remove_all(dir);
}

TEST_F(Transcript, StringOptionsTakeTheRestOfTheLine) {
    const std::string dir = temp_folder("my books");
    const std::string book = one_record_book(dir + "/my book.bin");
    send({"uci", "setoption name BookName value " + book, "setoption name egbb_dir value " + dir, "position startpos",
          "go depth 1"});
    Lines seen;
    EXPECT_FALSE(bestmove(10000, &seen).empty());
    EXPECT_NE(std::find(seen.begin(), seen.end(), "info string 1 book positions in " + book), seen.end())
        << engine.transcript();
    Lines out = answer({"uci"});
    EXPECT_NE(std::find(out.begin(), out.end(), "option name egbb_dir type string default " + dir), out.end());
    std::filesystem::remove_all(dir);
}

TEST_F(Transcript, PingIsAnsweredAfterAllThatCameBefore) {
    // The pong must not overtake the engine's move, nor wait for an analysis to end.
    send({"protover 2", "new", "st 1", "e2e4", "ping 7"});
    Lines seen;
    ASSERT_TRUE(engine.expect_line("pong 7", 10000, &seen));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& l) { return starts_with(l, "move "); }))
        << engine.transcript();
    send({"force", "new", "analyze"});
    std::this_thread::sleep_for(200ms);
    auto start = std::chrono::steady_clock::now();
    send({"ping 8"});
    seen.clear();
    ASSERT_TRUE(engine.expect_line("pong 8", 5000, &seen));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    send({"exit"});
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(), [](const std::string& l) { return starts_with(l, "move "); }));
}

TEST_F(Transcript, ADepthLimitLastsOneUciGo) {
    send({"uci", "position startpos", "go depth 3"});
    EXPECT_FALSE(bestmove().empty());
    send({"go wtime 60000 btime 60000"});
    Lines seen;
    EXPECT_FALSE(bestmove(10000, &seen).empty());
    int deepest = 0;
    for (const std::string& l : seen)
        if (starts_with(l, "info depth ")) deepest = std::max(deepest, std::stoi(tokens(l)[2]));
    EXPECT_GT(deepest, 4) << engine.transcript();
}

TEST_F(Transcript, AMoveListStopsAtItsFirstIllegalMove) {
    send({"uci"});
    Lines out = answer({"position startpos moves e2e4 d2d4 e7e5"});
    EXPECT_NE(std::find(out.begin(), out.end(), "info string Illegal move: d2d4"), out.end());
    EXPECT_EQ(perft(2), 600);  // after e2e4 alone
    send({"position startpos moves e2e4 e7e5"});
    EXPECT_EQ(perft(2), 835);  // a new list plays whole again
    // Across the lines a long list takes: the knights' shuffle, a refused move, more shuffle.
    std::string position = "position startpos moves";
    const char* shuffle[] = {" g1f3", " g8f6", " f3g1", " f6g8"};
    for (int i = 0; i < 400; ++i) position += shuffle[i % 4];
    position += " e2e5";
    for (int i = 0; i < 401; ++i) position += shuffle[i % 4];
    send({position});
    EXPECT_EQ(perft(2), 400);
}

TEST_F(Transcript, MalformedFensAreRefused) {
    const char* refused[] = {
        "rnbqkbnrp/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // nine men on a rank
        "rnbqkbnr/pppppppp/9/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // a digit 9
        "rnbqkbnr/pppppppp/8/8/71/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",  // two digits in a row
        "rnbqkbnr/ppppxppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",   // an unknown letter
        "rnbqkbnr/ppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",    // a rank short
        "rnbqkbnr/pppppppp/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",     // a rank missing
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR x KQkq - 0 1",   // no side
    };
    send({"protover 2", "force"});
    sync();
    for (const char* fen : refused) {
        // An error line, which interfaces show no dialog for: pychess sends an empty board to stop
        // an analyser.
        EXPECT_EQ(answer({std::string("setboard ") + fen}), Lines{std::string("Error (illegal position): ") + fen});
        // Asked to play, the engine answers instead of keeping silent.
        EXPECT_EQ(answer({"go"}), Lines{"Error (no position to play): the last position was refused"}) << fen;
        send({"force"});
    }
    send({std::string("setboard ") + START_FEN});
    EXPECT_EQ(perft(2), 400);
    send({"uci", std::string("position fen ") + refused[0], "go depth 1"});
    EXPECT_EQ(bestmove(), "0000");
}

TEST_F(Transcript, AClaimedResultEndsTheEnginesMove) {
    struct {
        Lines setup;
        const char* result;
    } cases[] = {
        {{"setboard 8/8/8/4k3/8/8/8/R3K3 w - - 100 80"}, "1/2-1/2 {Draw by 50-move rule}"},
        {{"setboard 8/8/8/4k3/8/8/8/4KN2 w - - 0 1"}, "1/2-1/2 {Insufficient material}"},
        {{"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "1/2-1/2 {Draw by repetition}"},
    };
    for (const auto& c : cases) {
        send({"protover 2", "new", "force", "sd 3"});
        send(c.setup);
        sync();
        EXPECT_EQ(answer({"go"}), Lines{c.result}) << c.result;
    }
    // Under UCI the claim is an info string, and the interface still gets its move.
    send({"uci"});
    for (const auto& c : cases) {
        std::string position = "position startpos moves";
        for (const std::string& line : c.setup) position += " " + line;
        if (starts_with(c.setup[0], "setboard ")) position = "position fen " + c.setup[0].substr(9);
        send({"ucinewgame", position, "go depth 3"});
        Lines seen;
        EXPECT_FALSE(bestmove(10000, &seen).empty());
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::string(INFO_STRING) + c.result), seen.end()) << c.result;
    }
}

TEST_F(Transcript, SmallReplies) {
    // A stray ponderhit does nothing.
    send({"uci"});
    sync();
    EXPECT_EQ(answer({"ponderhit"}), Lines{});
    send({"protover 2"});
    // An interrupted perft depth prints no count: the counts printed are the true ones.
    const long counts[] = {20, 400, 8902, 197281, 4865609, 119060324, 3195901860L};
    send({"perft 7"});
    std::this_thread::sleep_for(400ms);
    send({"force"});
    for (const std::string& l : sync()) {
        auto t = tokens(l);
        if (t.size() >= 3 && l.find('\t') != std::string::npos) {
            EXPECT_EQ(std::stol(t[2]), counts[std::min(std::stoi(t[0]), 7) - 1]) << l;
        }
    }
    // A short search reports its speed, not 1.
    send({"uci", "position startpos", "go depth 1"});
    Lines seen;
    EXPECT_FALSE(bestmove(10000, &seen).empty());
    for (const std::string& l : seen)
        if (starts_with(l, "info time ")) {
            EXPECT_GE(std::stoll(tokens(l)[6]), std::stoll(tokens(l)[4])) << l;
        }
}

// The answer to "isready" is out before the process ends, however soon input ends after it.
TEST_F(Transcript, IsreadyIsAnsweredBeforeQuitOrTheEndOfInput) {
    for (int round = 0; round < 20; ++round) {
        engine.send("quit");
        engine.wait_exit(5000);
        ASSERT_TRUE(engine.start(VELKOR_BINARY, {}, VELKOR_BUILD_DIR));
        engine.send_raw(round % 2 ? "uci\nisready\nquit\n" : "uci\nisready\n");
        if (round % 2 == 0) engine.close_input();
        EXPECT_TRUE(engine.expect_line("readyok", 5000)) << "round " << round;
        EXPECT_EQ(engine.wait_exit(5000), 0);
    }
}

// A fixed time per move goes nearly whole into the search, under either protocol, whatever
// the clock; the bounds are wide for loaded machines.
TEST_F(Transcript, FixedTimesAreUsedNearlyWhole) {
    const std::string board = std::string("setboard ") + KIWIPETE;
    struct {
        const char* what;
        Lines setup;
        const char* go;
        const char* answer;
        long at_least_ms, at_most_ms;
    } cases[] = {
        {"UCI movetime",
         {"uci", std::string("position fen ") + KIWIPETE},
         "go movetime 1000",
         "bestmove ",
         800,
         2500},
        {"xboard st", {"protover 2", "new", "force", board, "st 1"}, "go", "move ", 800, 2500},
        {"xboard st with the default clock",
         {"protover 2", "new", "force", board, "st 2"},
         "go",
         "move ",
         1600,
         4000},
        {"xboard st with a large clock",
         {"protover 2", "new", "force", board, "st 2", "time 100000", "otim 100000"},
         "go",
         "move ",
         1600,
         4000},
    };
    for (const auto& c : cases) {
        restart();
        send(c.setup);
        sync();
        const long ms = timed_answer(c.go, c.answer);
        EXPECT_GE(ms, c.at_least_ms) << c.what;
        EXPECT_LE(ms, c.at_most_ms) << c.what;
    }
}

// xboard's "go" plays under the control "level" set: it neither rewrites it nor plans with a
// clock "time" has not given.
TEST_F(Transcript, XboardGoKeepsTheLevelAndItsBase) {
    send({"protover 2", "new", "force", "setboard " + std::string(KIWIPETE), "level 40 0:30 0"});
    sync();
    auto rewritten = [](const Lines& seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& l) { return l.find("setting time control") != std::string::npos; });
    };
    auto planned_with = [](const Lines& seen, const std::string& clock) {
        return std::any_of(seen.begin(), seen.end(), [&](const std::string& l) {
            return starts_with(l, "#  setting time tmBase=") && l.find(", tmUs=" + clock + " ") != std::string::npos;
        });
    };
    Lines seen;
    send({"go"});
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("move ", &line, 10000, &seen));
    EXPECT_FALSE(rewritten(seen));
    EXPECT_TRUE(planned_with(seen, "30000"));
    if (!installed(STOCKFISH)) return;
    Lines legal = legal_moves(std::string("position fen ") + KIWIPETE + " moves " + tokens(line)[1]);
    ASSERT_FALSE(legal.empty());
    seen.clear();
    send({"time 2900", "otim 2950", legal.front()});
    ASSERT_TRUE(engine.expect_prefix("move ", nullptr, 10000, &seen));
    EXPECT_FALSE(rewritten(seen));
    EXPECT_TRUE(planned_with(seen, "29000"));
}

// The table is allocated when "isready" asks, not on the clock of the first "go".
TEST_F(Transcript, IsreadyAllocatesTheHash) {
    auto allocates = [](const Lines& seen) {
        return std::any_of(seen.begin(), seen.end(),
                           [](const std::string& l) { return l.find("main hash memory") != std::string::npos; });
    };
    send({"uci", "setoption name Hash value 128"});
    Lines seen = sync();
    EXPECT_TRUE(allocates(seen));
    seen.clear();
    send({std::string("position fen ") + KIWIPETE});
    timed_answer("go movetime 200", "bestmove ", &seen);
    EXPECT_FALSE(allocates(seen));
}

// gnome-chess starts with "xboard" and never says "protover 2": it reads the move only as "move".
TEST_F(Transcript, XboardWithoutProtoverAnnouncesTheMoveWithMove) {
    send({"xboard", "new", "st 1", "e2e4"});
    std::string line;
    ASSERT_TRUE(engine.expect_prefix("move ", &line, 10000)) << engine.transcript();
    EXPECT_TRUE(xboard_move_text(tokens(line)[1])) << line;
}

// pychess stops its analyser with "exit" and an empty board; the refusal is an error line, which
// it shows no dialog for, and the next position is analysed as before.
TEST_F(Transcript, AnEmptyBoardAfterExitIsRefusedQuietly) {
    const auto thinking = [](const std::string& l) {
        return !l.empty() && std::isdigit(static_cast<unsigned char>(l[0]));
    };
    const std::string empty = "8/8/8/8/8/8/8/8 w - - 0 1";
    send({"protover 2", "post", std::string("setboard ") + KIWIPETE, "analyze"});
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(engine.read_until(thinking, nullptr, 10000)) << round;
        Lines out = answer({"exit", "setboard " + empty});
        out.erase(std::remove_if(out.begin(), out.end(), thinking), out.end());
        EXPECT_EQ(out, Lines{"Error (illegal position): " + empty}) << round;
        send({std::string("setboard ") + START_FEN, "analyze"});
    }
    send({"exit"});
    EXPECT_EQ(perft(1), 20);
}

// Under UCI the search statistics, the book's weights and the time planning are for "debug on"
// only: polyglot shows each info string as a line of thinking. xboard keeps them as comments.
TEST_F(Transcript, TracesGoOutUnderUciOnlyAfterDebugOn) {
    const std::string book = "/usr/share/games/gnuchess/book.bin";
    const bool have_book = access(book.c_str(), R_OK) == 0;
    send({"uci", "setoption name BookName value " + book});
    sync();
    // The lines of a book move from the start and of a search, with those after the best moves.
    auto two_moves = [&] {
        Lines seen;
        for (const std::string& position : {std::string("startpos"), std::string("fen ") + KIWIPETE}) {
            send({"position " + position, "go wtime 5000 btime 5000"});
            EXPECT_FALSE(bestmove(10000, &seen).empty());
            for (const std::string& line : sync()) seen.push_back(line);
        }
        return seen;
    };
    auto said = [](const Lines& lines, const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return starts_with(l, INFO_STRING) && l.find(text) != std::string::npos;
        });
    };
    for (const char* debug : {"", "debug on", "debug off"}) {
        if (debug[0]) send({debug});
        const Lines seen = two_moves();
        const bool on = std::strcmp(debug, "debug on") == 0;
        EXPECT_EQ(said(seen, ""), on) << debug;
        EXPECT_EQ(said(seen, "cut_H="), on) << debug;
        EXPECT_EQ(said(seen, "n.pv="), on) << debug;
        EXPECT_EQ(said(seen, " setting time"), on) << debug;
        if (have_book) {
            EXPECT_EQ(said(seen, " score="), on) << debug;
        }
    }
    send({"protover 2", "force", std::string("setboard ") + KIWIPETE, "sd 4", "go"});
    Lines seen;
    ASSERT_TRUE(engine.expect_prefix("move ", nullptr, 10000, &seen));
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const std::string& l) { return starts_with(l, "# Hcut="); }));
}

// fastchess sends "isready" as soon as it has read "bestmove", and keeps no part of a line that
// came in the same read: a line written in pieces, or one after "bestmove", reached it without
// its "info string". So every line is written whole, and "bestmove" ends what a search prints.
TEST_F(Transcript, LinesArriveWholeWhateverTheTiming) {
    send({"uci", "debug on", "setoption name OwnBook value false"});
    sync();
    const int torn_at_start = engine.torn_reads();  // the start-up self-test writes in pieces
    for (int round = 0; round < 40; ++round) {
        send({round % 2 ? std::string("position fen ") + KIWIPETE : "position startpos moves e2e4",
              "go depth " + std::to_string(1 + round % 4)});
        const bool during = round % 3 == 0;
        if (during) send({"isready"});  // straight after "go", answered while the search runs
        Lines seen, after;
        EXPECT_FALSE(bestmove(10000, &seen).empty()) << round;
        send({"isready"});
        long owed = 1 + during - std::count(seen.begin(), seen.end(), "readyok");
        for (; owed > 0; --owed) ASSERT_TRUE(engine.expect_line("readyok", 10000, &after)) << round;
        for (const std::string& line : after) EXPECT_EQ(line, "readyok") << "after bestmove, round " << round;
    }
    EXPECT_EQ(engine.torn_reads(), torn_at_start);
}

// xboard shows a mate in N moves from a score of 100000 + N, and a bound from the thinking line's
// last character; a bare "++" or "--" line it does not take for thinking.
TEST_P(StyledTranscript, XboardMateScoresCountMovesFrom100000) {
    const auto score_of = [&](const std::string& fen, const char* side) {
        send({"protover 2", style_option(false), "post", "force", "setboard " + fen, "sd 4", "go"});
        Lines seen;
        EXPECT_TRUE(engine.expect_prefix("move ", nullptr, 10000, &seen)) << side;
        std::string last;
        for (const std::string& l : seen)
            if (!l.empty() && std::isdigit(static_cast<unsigned char>(l[0]))) last = tokens(l)[1];
        sync();
        return last;
    };
    EXPECT_EQ(score_of("k7/8/1K6/8/8/8/8/7R w - - 0 1", "mating"), "100001");  // Rh8 mates
    EXPECT_EQ(score_of("k7/8/1K6/8/8/8/8/7R b - - 0 1", "mated"), "-100001");  // Kb8, then Rh8 mates
    EXPECT_EQ(score_of("k7/8/2K5/8/8/8/8/7R w - - 0 1", "in two"), "100002");  // Kb6 Kb8, then Rh8
}

// A root move that beats the best in its null window is shown at once as a lower bound; when
// the full window then refutes it, the move played is still the one of the last exact score.
// Openings where, at these depths, such a move once stayed the best.
TEST_P(StyledTranscript, TheMovePlayedIsTheOneOfTheLastExactScore) {
    const char* const openings[] = {
        "rnbqkbnr/ppppp3/7p/5p2/6p1/N2P4/PPPBPPPP/RQ2KBNR w KQkq - 0 1",
        "rnbqkb1r/ppp1p1pp/3p4/P4p2/6nP/5N2/1PPPPPP1/RNBQKB1R w KQkq - 0 1",
        "rnbqkbnr/ppp1p1pp/3p4/5p2/1P1P1B2/7N/P1P1PPPP/RN1QKB1R w KQ - 0 1",
        "rn1qkbnr/pbpp1pp1/1p6/4p2p/8/P1N3PP/1PPPPP2/R1BQKBNR w KQkq - 0 1",
        "1nbqkbnr/r1pppp1p/pp4p1/8/2P3P1/3P1N2/PP2PP1P/RNBQKB1R w KQk - 0 1",
        "r1bqkbnr/p1pppp1p/np6/8/6p1/2NPBN2/PPP1PPPP/R2QKB1R w KQkq - 0 1",
    };
    send({"uci", style_option(true), "setoption name OwnBook value false"});
    for (const char* fen : openings) {
        send({"ucinewgame", "position fen " + std::string(fen),
              "go depth " + std::to_string(style_depth(GetParam(), 8))});
        Lines seen;
        const std::string played = bestmove(60000, &seen);
        std::string exact;
        for (const std::string& line : seen) {
            const auto t = tokens(line);
            const auto pv = std::find(t.begin(), t.end(), "pv");
            const bool bound = std::find_if(t.begin(), t.end(), [](const std::string& w) {
                                   return w == "lowerbound" || w == "upperbound";
                               }) != t.end();
            if (pv != t.end() && pv + 1 != t.end() && !bound) exact = pv[1];
        }
        EXPECT_EQ(played, exact) << fen;
    }
}

// A tablebase folder without tables is said to have none.
TEST_F(Transcript, AFolderWithoutTablebasesIsReportedAsSuch) {
    send({"protover 2", "option Tablebase folder=/nonexistent", "force", std::string("setboard ") + KIWIPETE, "sd 1",
          "go"});
    Lines seen;
    ASSERT_TRUE(engine.expect_prefix("move ", nullptr, 10000, &seen));
    auto has = [&](const char* text) {
        return std::any_of(seen.begin(), seen.end(),
                           [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_FALSE(has("Egbbs loaded")) << engine.transcript();
    EXPECT_TRUE(has("# no endgame ")) << engine.transcript();
}

// No time left, or less than none: the engine plans nothing and moves at once.
TEST_F(Transcript, AnEmptyClockGivesAQuickMove) {
    send({"uci", "debug on"});
    for (const char* go : {"go wtime 0 btime 1000", "go wtime -20 btime 1000 winc 100"}) {
        send({std::string("position fen ") + KIWIPETE});
        Lines seen;
        const long ms = timed_answer(go, "bestmove ", &seen);
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::string& l) {
            return l.find(" setting time tmBase=0 tmExtra=0,") != std::string::npos;
        })) << go;
        EXPECT_LE(ms, 2000) << go;
        sync();
    }
}

TEST_F(Transcript, MoveOverheadComesOffTheBudget) {
    send({"uci", "debug on", "setoption name Move Overhead value 5001"});
    EXPECT_TRUE(engine.expect_line("info string Move Overhead 5001 is outside 0..5000: taking 5000"));
    send({"setoption name Move Overhead value 500", std::string("position fen ") + KIWIPETE});
    Lines seen;
    timed_answer("go movetime 1000", "bestmove ", &seen);
    // 1000 ms less the margin of a sixteenth and the 500 ms overhead.
    EXPECT_NE(std::find(seen.begin(), seen.end(), "info string  setting time tmBase=438 tmExtra=0, tmUs=1000"),
              seen.end());
}

}  // namespace

// The nodes a UCI search reports in its closing line.
long searched_nodes(EngineProcess& engine, const std::string& position, const std::string& go) {
    Lines seen;
    engine.send(position);
    engine.send(go);
    EXPECT_TRUE(engine.expect_prefix("bestmove ", nullptr, 60000, &seen));
    for (auto line = seen.rbegin(); line != seen.rend(); ++line) {
        auto t = tokens(*line);
        if (t.size() >= 5 && t[0] == "info" && t[1] == "time" && t[3] == "nodes") return std::stol(t[4]);
    }
    return -1;
}

// After "ucinewgame" a search is the one a freshly started engine makes, node for node, also
// when the game before it searched with helper threads.
TEST_P(StyledTranscript, UcinewgameSearchesAsAFreshEngine) {
    const std::string opening = "position startpos moves e2e4 e7e5 g1f3";
    send({"uci", style_option(true), "setoption name OwnBook value false"});
    const long fresh = searched_nodes(engine, opening, "go depth 8");
    ASSERT_GT(fresh, 0);
    searched_nodes(engine, opening + " b8c6 f1b5 a7a6", "go depth 8");
    EXPECT_NE(searched_nodes(engine, opening, "go depth 8"), fresh) << "the tables changed nothing";
    send({"ucinewgame", "isready"});
    EXPECT_EQ(searched_nodes(engine, opening, "go depth 8"), fresh);

    send({"setoption name Threads value 3"});
    searched_nodes(engine, opening + " b8c6", "go depth 8");
    send({"setoption name Threads value 1", "ucinewgame"});
    EXPECT_EQ(searched_nodes(engine, opening, "go depth 8"), fresh);
}

// The options interfaces set, each shown by what the engine then does.
class OptionTranscript : public Transcript {
protected:
    struct PvInfo {
        int depth, multipv, score;
        std::string first_move;
    };

    // The numbered thinking lines of a UCI search, up to its "bestmove"; the move in `best`.
    std::vector<PvInfo> multipv_search(const Lines& commands, std::string& best) {
        Lines seen;
        send(commands);
        best = bestmove(30000, &seen);
        std::vector<PvInfo> out;
        for (const std::string& line : seen) {
            auto t = tokens(line);
            auto at = [&](const char* word) { return std::find(t.begin(), t.end(), word) - t.begin(); };
            const size_t pv = at("pv"), multipv = at("multipv"), score = at("score");
            if (t.empty() || t[0] != "info" || pv + 1 >= t.size() || multipv + 1 >= t.size()) continue;
            // A mate ranks above every centipawn score, the sooner the higher.
            int value = std::stoi(t[score + 2]);
            if (t[score + 1] == "mate") value = value > 0 ? 100000 - value : -100000 - value;
            out.push_back({std::stoi(t[2]), std::stoi(t[multipv + 1]), value, t[pv + 1]});
        }
        return out;
    }

    // Every depth reported `lines` lines numbered 1.., with distinct first moves, best first.
    void expect_lines(const std::vector<PvInfo>& infos, size_t lines, int depths) {
        std::vector<std::vector<PvInfo>> by_depth(depths + 1);
        for (const PvInfo& info : infos)
            if (info.depth <= depths) by_depth[info.depth].push_back(info);
        for (int d = 1; d <= depths; ++d) {
            const auto& got = by_depth[d];
            ASSERT_EQ(got.size(), lines) << "depth " << d;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].multipv, int(i + 1)) << "depth " << d;
                for (size_t j = 0; j < i; ++j) EXPECT_NE(got[i].first_move, got[j].first_move) << "depth " << d;
                if (i > 0) {
                    EXPECT_LE(got[i].score, got[i - 1].score) << "depth " << d;
                }
            }
        }
    }

    // The table size the next think allocates.
    std::string table_size_after(const Lines& commands) {
        send(commands);
        send({"force", "sd 1", "go"});
        std::string line;
        engine
            .read_until([](const std::string& l) { return l.find(" Kbytes main hash memory") != std::string::npos; },
                        &line, 10000);
        engine.expect_prefix("move ");
        auto t = tokens(line);
        auto at = std::find(t.begin(), t.end(), "Kbytes");
        return at == t.begin() || at == t.end() ? "" : *(at - 1);
    }
};

using StyledOptionTranscript = BothStyles<OptionTranscript>;

TEST_P(StyledOptionTranscript, MultiPvReportsTheBestLinesOfEveryDepth) {
    const std::string position = "position startpos moves e2e4";
    std::string best;
    auto infos = multipv_search({"uci", style_option(true), "setoption name OwnBook value false",
                                 "setoption name MultiPV value 3", position, "go depth 6"},
                                best);
    expect_lines(infos, 3, 6);
    auto top = std::find_if(infos.rbegin(), infos.rend(), [](const PvInfo& i) { return i.multipv == 1; });
    ASSERT_NE(top, infos.rend());
    EXPECT_EQ(best, top->first_move) << "bestmove is line 1";
    expect_legal(position, best);

    // Restricted to two moves there are two lines, of those moves.
    infos = multipv_search({position, "go depth 5 searchmoves a7a6 h7h6"}, best);
    expect_lines(infos, 2, 5);
    for (const PvInfo& info : infos) EXPECT_TRUE(info.first_move == "a7a6" || info.first_move == "h7h6");

    // With helper threads only the engine thread reports, and the lines are still whole.
    infos = multipv_search({"setoption name Threads value 3", position, "go depth 6"}, best);
    expect_lines(infos, 3, 6);
    expect_legal(position, best);
    send({"setoption name Threads value 1"});

    // Never more lines than moves.
    infos = multipv_search({"setoption name MultiPV value 64", "position fen k7/8/8/8/8/8/8/7K w - - 0 1",
                            "go depth 3"},
                           best);
    expect_lines(infos, 3, 3);

    // One line is the plain report, without numbers.
    Lines seen;
    send({"setoption name MultiPV value 1", position, "go depth 5"});
    expect_legal(position, bestmove(30000, &seen));
    EXPECT_TRUE(std::none_of(seen.begin(), seen.end(),
                             [](const std::string& l) { return l.find(" multipv ") != std::string::npos; }));
}

TEST_P(StyledOptionTranscript, XboardAnalysisWithSeveralLines) {
    // Thinking lines: depth, score, time, nodes, the line in algebraic notation.
    std::vector<std::vector<std::string>> lines;
    auto until_depth = [&](const char* depth) {
        return engine.read_until(
            [&](const std::string& l) {
                auto t = tokens(l);
                if (t.size() < 5 || !std::all_of(t[0].begin(), t[0].end(), ::isdigit)) return false;
                lines.push_back(t);
                return t[0] == depth;
            },
            nullptr, 20000);
    };
    send({"protover 2", style_option(false), "new", "post", "analyze"});
    ASSERT_TRUE(until_depth("3"));
    // The change restarts the analysis with two lines at every depth.
    send({"option MultiPV=2"});
    ASSERT_TRUE(until_depth("1"));
    lines.clear();
    ASSERT_TRUE(until_depth("5"));
    send({"exit"});
    for (int d = 2; d <= 4; ++d) {
        std::vector<std::vector<std::string>> at;
        for (const auto& t : lines)
            if (t[0] == std::to_string(d)) at.push_back(t);
        ASSERT_EQ(at.size(), 2u) << "depth " << d;
        EXPECT_NE(at[0][4], at[1][4]);
        EXPECT_GE(std::stoi(at[0][1]), std::stoi(at[1][1]));
    }
}

// A cleared table makes the same search again as large as the first one.
TEST_F(OptionTranscript, ClearHashEmptiesTheTables) {
    auto nodes = [&] {
        Lines seen;
        send({"position fen r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 1", "go depth 7"});
        bestmove(30000, &seen);
        long last = -1;
        for (const std::string& line : seen) {
            auto t = tokens(line);
            auto at = std::find(t.begin(), t.end(), "nodes");
            if (t[0] == "info" && at != t.end() && std::find(t.begin(), t.end(), "pv") != t.end())
                last = std::stol(*(at + 1));
        }
        return last;
    };
    send({"uci", "setoption name OwnBook value false"});
    const long first = nodes();
    const long warm = nodes();
    send({"setoption name Clear Hash"});
    const long cleared = nodes();
    EXPECT_NE(warm, first);
    EXPECT_EQ(cleared, first);
}

TEST_F(OptionTranscript, MemorySizesTheTranspositionTable) {
    send({"protover 2", "new"});
    sync();
    // The pawn hash, the evaluation cache and the tablebase cache (6 MB) come out of the
    // budget first; the table takes all that is left, 8 MB at the least.
    EXPECT_EQ(table_size_after({"memory 200"}), std::to_string(194 * 1024));
    EXPECT_EQ(table_size_after({"memory 16"}), std::to_string(10 * 1024));
    EXPECT_EQ(table_size_after({"memory 2"}), "8192");
    // The last word counts, whichever way it came.
    EXPECT_EQ(table_size_after({"memory 64", "option Hash=64"}), "65536");
    EXPECT_EQ(table_size_after({"option Hash=64", "memory 64"}), std::to_string(58 * 1024));
}

// "Hash" takes the size asked for, held to its bounds, and says what it did with a value it
// could not take as it stands; OpenBench's presets are taken as they come.
TEST_F(OptionTranscript, HashTakesTheSizeAskedFor) {
    send({"uci"});
    sync();
    struct Case {
        std::string value;
        std::string note;  // "" for none
        long kilobytes;
    } cases[] = {{"100", "", 102400},
                 {"7", "info string Hash 7 is outside 8..33554432: taking 8", 8192},
                 {"8", "", 8192},
                 {"64", "", 65536},
                 {"abc", "info string Hash takes a number, not 'abc': keeping 64", 65536}};
    for (const Case& c : cases) {
        send({"setoption name Hash value " + c.value});
        Lines seen = sync();
        EXPECT_EQ(std::count(seen.begin(), seen.end(), c.note), c.note.empty() ? 0 : 1) << c.value;
        const std::string size = "info string " + std::to_string(c.kilobytes) + " Kbytes main hash memory (" +
                                 std::to_string(c.kilobytes * 64) + " entries)";
        EXPECT_EQ(std::count(seen.begin(), seen.end(), size), 1) << c.value;
    }
    EXPECT_EQ(answer({"setoption name Hsah value 64"}), Lines{"info string no option named 'Hsah'"});
    for (int threads : {1, 4}) {
        const std::string position = "position fen " + std::string(KIWIPETE);
        send({"setoption name Threads value " + std::to_string(threads), position, "go depth 5"});
        expect_legal(position, bestmove(30000));
        Lines out = answer({"uci"});
        EXPECT_NE(std::find_if(out.begin(), out.end(),
                               [&](const std::string& l) {
                                   return starts_with(l, "option name Threads type spin default " +
                                                             std::to_string(threads) + " ");
                               }),
                  out.end());
    }
}

// Where the system refuses the memory, the table takes what it is given and says so.
TEST_F(OptionTranscript, HashTakesLessWhereMemoryIsRefused) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers need more address space than the limit leaves";
#endif
    send({"quit"});
    ASSERT_EQ(engine.wait_exit(5000), 0);
    ASSERT_TRUE(engine.start("/bin/sh", {"-c", "ulimit -v 600000 && exec \"$0\"", VELKOR_BINARY}, VELKOR_BUILD_DIR));
    send({"uci", "setoption name Hash value 2048"});
    const std::string refused = "info string 2048 MB of hash memory are more than this machine gives: taking ";
    Lines seen = sync();
    auto note = std::find_if(seen.begin(), seen.end(), [&](const std::string& l) { return starts_with(l, refused); });
    ASSERT_NE(note, seen.end());
    EXPECT_LT(std::stol(note->substr(refused.size())), 600);
    const std::string position = "position fen " + std::string(KIWIPETE);
    send({position, "go depth 5"});
    expect_legal(position, bestmove(30000));
}

// A build without the Gaviota library says so and goes on without probes.

// The Syzygy tables under UCI: a folder list with a missing folder in it, the root's score in the
// tablebase band, the hits counted, and helper threads probing beside the engine thread.
TEST_P(StyledOptionTranscript, SyzygyPathUnderUci) {
    const std::string tables = std::string(VELKOR_SOURCE_DIR) + "/tests/data/syzygy";
    send({"uci", style_option(true), "setoption name OwnBook value false",
          "setoption name SyzygyPath value /no/such/folder:" + tables});
    const Lines said = sync();
    EXPECT_NE(std::find(said.begin(), said.end(), "info string no Syzygy folder /no/such/folder"), said.end());
    auto search = [&](const std::string& position, const std::string& go, std::string& info_time) {
        Lines seen;
        send({position, go});
        const std::string best = bestmove(30000, &seen);
        expect_legal(position, best);
        for (const std::string& line : seen)
            if (starts_with(line, "info time")) info_time = line;
        return seen;
    };
    std::string info_time;
    const Lines kqkr = search("position fen 8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1", "go depth 8", info_time);
#ifdef VELKOR_HAVE_FATHOM
    const std::string win = "score cp " + std::to_string(TB_WIN - 1) + " ";
    EXPECT_TRUE(std::any_of(kqkr.begin(), kqkr.end(),
                            [&](const std::string& l) { return l.find(win) != std::string::npos; }));
    EXPECT_GT(std::stol(tokens(info_time).back()), 0) << info_time;
    send({"setoption name Threads value 2"});
    search("position fen 8/8/8/3k4/4r3/8/1P6/KQ6 w - - 0 1", "go depth 9", info_time);
    EXPECT_GT(std::stol(tokens(info_time).back()), 0) << info_time;
#else
    (void)kqkr;
#endif
    // Without the folders the same search probes nothing.
    send({"setoption name SyzygyPath value "});
    search("position fen 8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1", "go depth 6", info_time);
    EXPECT_EQ(tokens(info_time).back(), "0") << info_time;
}

TEST_F(OptionTranscript, EgtpathSwitchesProbingOn) {
    if (access("/usr/share/gaviotatb/gtb4/kqk.gtb.cp4", R_OK) != 0) return skip_missing("no Gaviota tables");
    auto hits = [&] {
        std::string line;
        send({"position fen 8/8/8/3k4/8/3K4/8/Q7 w - - 0 1", "go depth 4"});
        engine.expect_prefix("info time", &line, 10000);
        bestmove();
        auto t = tokens(line);
        return std::stol(t.back());
    };
    send({"uci", "setoption name OwnBook value false"});
    EXPECT_EQ(hits(), 0);
    send({"egtpath gaviota /usr/share/gaviotatb"});
#ifdef VELKOR_HAVE_GAVIOTA
    EXPECT_GT(hits(), 0);
#else
    EXPECT_EQ(hits(), 0);
    EXPECT_NE(engine.transcript().find("< info string no endgame bitbases: this build has no tablebase probe\n"),
              std::string::npos);
#endif
}

INSTANTIATE_TEST_SUITE_P(, StyledTranscript, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());
INSTANTIATE_TEST_SUITE_P(, StyledOptionTranscript, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());
