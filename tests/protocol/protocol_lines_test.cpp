// The grammar the driver holds the engine's lines to, and how it follows a session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_lines.h"

namespace {

// Both checks judge only the shape of the text, since they are given no position: "h2h1n" passes
// without anyone knowing whose pawn it is. The protocols differ in two points. UCI takes a
// promotion letter only in lower case and has no castling words, while xboard takes "a7a8q" and
// "a7a8Q" alike and adds O-O and O-O-O.
TEST(ProtocolLines, MoveTexts) {
    // "e1h1" has to pass because a king taking its own rook is how UCI writes Chess960 castling.
    for (const char* m : {"e2e4", "a7a8q", "h2h1n", "e1h1"}) EXPECT_TRUE(uci_move_text(m)) << m;
    // Each text breaks one rule: letter case, too short or too long, a file past h, a rank below
    // 1, a castling word, or a king as the promoted piece. "0000" is no move text here either, so
    // the lines that may carry it, such as "bestmove 0000" in the table below, need their own
    // allowance for it.
    for (const char* m : {"a7a8Q", "E2E4", "e2e", "e2e4qq", "i2i4", "e0e1", "O-O", "0000", "e7e8k"})
        EXPECT_FALSE(uci_move_text(m)) << m;
    for (const char* m : {"e2e4", "a7a8q", "a7a8Q", "O-O", "O-O-O"}) EXPECT_TRUE(xboard_move_text(m)) << m;
    // Castling needs capital letters O, neither small ones nor zeros, and squares are joined
    // without a hyphen.
    for (const char* m : {"o-o", "0-0", "Nf3", "e2-e4", "e7e8K"}) EXPECT_FALSE(xboard_move_text(m)) << m;
}

// Each line is judged alone, with no memory of what came before. Fitting here is therefore not
// enough in a session: "uciok" passes in this table, yet the session test below faults it once the
// engine has gone back to xboard.
TEST(ProtocolLines, EachProtocolsEngineLines) {
    // Many rows come in near pairs that differ in one detail, so a failure points at a single
    // rule. A spin default must lie in its range (32 fits 8 to 1024, 2048 does not), and a combo
    // default must be one of its var values, which may contain spaces. The null move "0000" is
    // accepted in currline but refused in a pv.
    struct {
        Protocol protocol;
        const char* line;
        bool fits;
    } cases[] = {
        {Protocol::Uci, "id name Velkor 0.4 ZK", true},
        {Protocol::Uci, "uciok", true},
        {Protocol::Uci, "bestmove e7e8q ponder d8e8", true},
        {Protocol::Uci, "bestmove 0000", true},
        {Protocol::Uci, "bestmove e7e8Q", false},
        {Protocol::Uci, "bestmove e2e4 ponder", false},
        {Protocol::Uci, "option name Hash type spin default 32 min 8 max 1024", true},
        {Protocol::Uci, "option name Use Scorpio bitbases type check default false", true},
        {Protocol::Uci, "option name BookName type string default my book.bin", true},
        {Protocol::Uci, "option name Hash type spin default 2048 min 8 max 1024", false},
        {Protocol::Uci, "option name OwnBook type check default yes", false},
        {Protocol::Uci, "option name Search type combo default Classic var Classic var Modern", true},
        {Protocol::Uci, "option name Style type combo default Very Solid var Risky var Very Solid", true},
        {Protocol::Uci, "option name Search type combo default Fast var Classic var Modern", false},
        {Protocol::Uci, "option name Search type combo default Classic var Classic var", false},
        {Protocol::Uci, "option name Search type combo default Classic", false},
        {Protocol::Uci, "info depth 9 seldepth 14 score cp 35 lowerbound time 10 nodes 9000 pv e2e4 e7e5", true},
        {Protocol::Uci, "info depth 3 seldepth 5 score cp 35  time 10 nodes 90 pv e2e4", true},
        {Protocol::Uci, "info depth 5 multipv 2 score mate -2 nodes 100 pv g2g1q", true},
        {Protocol::Uci, "info currmove e2e4 currmovenumber 1", true},
        {Protocol::Uci, "info currline e2e4 0000 g1f3 ", true},
        {Protocol::Uci, "info depth 3 pv e2e4 0000", false},
        {Protocol::Uci, "info time 1000 nodes 5 nps 5 hashfull 0 tbhits 0", true},
        {Protocol::Uci, "info string any text at all: 1-0 {White mates}", true},
        {Protocol::Uci, "info depth 4 pv e7e8Q", false},
        {Protocol::Uci, "info depth", false},
        {Protocol::Uci, "info speed 3", false},
        {Protocol::Uci, "info", false},
        {Protocol::Uci, "# a diagnostic", false},
        {Protocol::Uci, "1-0 {White mates}", false},
        {Protocol::Uci, "Error (Unknown command): frob", false},
        {Protocol::Uci, "Illegal move: e2e5", false},
        {Protocol::Uci, "32768 Kbytes main hash memory (2097152 entries)", false},
        {Protocol::Xboard, "feature ping=1", true},
        {Protocol::Xboard, "feature myname=\"Velkor 0.4 ZK\"", true},
        {Protocol::Xboard, "move e7e8Q", true},
        {Protocol::Xboard, "move O-O", true},
        {Protocol::Xboard, "move e7e8=Q", false},
        {Protocol::Xboard, "1. ... e2e4", false},
        {Protocol::Xboard, "1-0 {White mates}", true},
        {Protocol::Xboard, "1/2-1/2 {Draw by repetition}", true},
        {Protocol::Xboard, "1-0 White mates", false},
        {Protocol::Xboard, "Illegal move: z9z9", true},
        {Protocol::Xboard, "Error (too many parameters): quit now", true},
        {Protocol::Xboard, "Error: no kind", false},
        {Protocol::Xboard, "tellusererror no opening book", true},
        {Protocol::Xboard, "9 35 120 80000 Nf3 Nf6 c4", true},
        {Protocol::Xboard, "9 35 120 80000 Nf3 Nf6 c4!", true},
        {Protocol::Xboard, "9 100002 120 80000 Qh5 Ke7 Qf7#", true},
        {Protocol::Xboard, "++", false},
        {Protocol::Xboard, "--", false},
        {Protocol::Xboard, "cut_H=18110 cut_killer=5 cut_capt=3", false},
        {Protocol::Uci, "cut_H=18110 cut_killer=5 cut_capt=3", false},
        {Protocol::Xboard, "Hint: e7e5", true},
        {Protocol::Xboard, "stat01: 30 1364 64 0 20 Ra8", true},
        {Protocol::Xboard, "stat01: 30 1364 64 0 20", true},
        {Protocol::Xboard, "stat01: 30 1364 -1 0 20 Ra8", false},
        {Protocol::Xboard, "offer draw", true},
        {Protocol::Xboard, "# 32768 Kbytes main hash memory", true},
        {Protocol::Xboard, "32768 Kbytes main hash memory (2097152 entries)", false},
        {Protocol::Xboard, "#no space", false},
        {Protocol::Xboard, "bestmove e2e4", false},
        {Protocol::Xboard, "", false},
    };
    for (const auto& c : cases) {
        // An empty reason means the line fits; otherwise the text says what is wrong and is
        // printed if the expectation fails.
        std::string why = protocol_line_fault(c.protocol, c.line);
        // Comparing for equality catches a grammar that is too loose as well as one that is too
        // strict.
        EXPECT_EQ(why.empty(), c.fits) << protocol_name(c.protocol) << ": \"" << c.line << "\" " << why;
    }
}

// Faults of a whole session, in the order lines are sent and printed.
std::vector<std::string> faults(const std::vector<std::pair<bool, std::string>>& session) {
    // A fresh check for every call keeps one session's state out of the next.
    ProtocolLineCheck check;
    std::vector<std::string> found;
    for (const auto& [sent, line] : session) {
        // Lines sent to the engine are never faults themselves; they only change which printed
        // lines are expected next.
        if (sent) {
            // Every printed line must go through fault() exactly once and in order, because the
            // call also moves the session on: a first "readyok" uses up the pending "isready", so
            // a second one is reported.
            check.sent(line);
        } else if (!check.fault(line).empty()) {
            // Only the text is kept, so for a repeated line the result shows how often it was
            // faulted, not which occurrence.
            found.push_back(line);
        }
    }
    return found;
}

// Each expected list holds the faulted lines in printing order. A wrong answer does not use up the
// question: after "ping 3", "pong 4" is faulted and "pong 3" still passes. The empty line that
// closes a "bk" answer belongs to it, so only what follows is faulted, including a second empty
// line.
TEST(ProtocolLines, ASessionSwitchesAtTheEnginesGreeting) {
    const bool in = true, out = false;
    // Before the engine's "id" a line of either protocol may come; after it only UCI's.
    EXPECT_EQ(faults({{in, "uci"},
                      {out, "# Velkor"},
                      {out, "info string done"},
                      {out, "bestmove e2e4"},
                      {out, "id name Velkor"},
                      {out, "# late"},
                      {out, "uciok"}}),
              (std::vector<std::string>{"# late"}));
    // Each question gets one answer in either protocol, and no answer comes unasked.
    EXPECT_EQ(faults({{in, "isready"},
                      {out, "readyok"},
                      {out, "readyok"},
                      {in, "ping 3"},
                      {out, "pong 4"},
                      {out, "pong 3"}}),
              (std::vector<std::string>{"readyok", "pong 4"}));
    // The console's counts are expected once the console asked for them.
    EXPECT_EQ(faults({{out, "1\t0.0 \t         20          0k"},
                      {in, "perft 1"},
                      {out, "1\t0.0 \t         20          0k"},
                      {in, "showbook"},
                      {out, " e2e4 \tcount=       5\t n=       0\t sum=       0\t 0.0"},
                      {out, "1 moves"},
                      {in, "bench"},
                      {out, "Position 1/40: 3 nodes, best move e2e4"},
                      {out, "16879106 nodes 9000 nps"}}),
              (std::vector<std::string>{"1\t0.0 \t         20          0k"}));
    // An xboard "bk" is answered by lines led by a space or a tab, up to one empty line.
    EXPECT_EQ(faults({{out, " e4 75.0%"},
                      {in, "bk"},
                      {out, " e4 75.0%"},
                      {out, "\td4 25.0%"},
                      {out, ""},
                      {out, " e4 75.0%"},
                      {out, ""}}),
              (std::vector<std::string>{" e4 75.0%", " e4 75.0%", ""}));
    // Back to xboard: the last UCI search may still report until the features come.
    EXPECT_EQ(faults({{in, "uci"},
                      {out, "id name V"},
                      {in, "protover 2"},
                      {out, "info string late"},
                      {out, "feature done=1"},
                      {out, "uciok"}}),
              (std::vector<std::string>{"uciok"}));
}

// The driver reports a checked program's stray line, also one no test reads, and leaves an
// unchecked program alone.
TEST(ProtocolLines, TheDriverReportsEveryLine) {
    // Declared ahead of both processes because their callbacks hold it by reference, so it must
    // outlive them.
    std::vector<std::string> reports;
    {
        EngineProcess sh;
        // Set before start() so that even the first line printed finds the callback in place.
        sh.on_protocol_fault([&](const std::string& r) { reports.push_back(r); });
        // No "id" is printed, so lines of either protocol fit: the feature line and "# fine" pass,
        // while "hello" and "bye" belong to neither.
        ASSERT_TRUE(sh.start("/bin/sh", {"-c", "echo 'feature done=1'; echo 'hello'; echo '# fine'; echo 'bye'"}));
        std::string line;
        // Just one of the four lines is read; the other three stay unread on purpose.
        ASSERT_TRUE(sh.read_line(line, 2000));
        EXPECT_EQ(sh.wait_exit(2000), 0);
    }
    // An ASSERT, since the lines below index the list and must not run on a shorter one.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("\"hello\""), std::string::npos) << reports[0];
    // "bye" is the last line and was never read by the test, so its report shows that checking
    // does not depend on reading.
    EXPECT_NE(reports[1].find("\"bye\""), std::string::npos) << reports[1];

    // Without this the two reports from the first process would fail the emptiness check at the
    // end.
    reports.clear();
    EngineProcess quiet{LineCheck::None};
    quiet.on_protocol_fault([&](const std::string& r) { reports.push_back(r); });
    // The same "hello" that was reported above, so the only difference that matters is
    // LineCheck::None.
    ASSERT_TRUE(quiet.start("/bin/sh", {"-c", "echo hello"}));
    EXPECT_EQ(quiet.wait_exit(2000), 0);
    quiet.kill_now();
    EXPECT_TRUE(reports.empty());
}

}  // namespace
