// The front ends in-process: interface lines in, the internal lines handed to the engine and
// the lines printed out. No engine thread runs; the sink records what would go to it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/output.h"
#include "board/position.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "protocol/input.h"
#include "protocol/xboard.h"
#include "search/threads.h"

namespace {

// One list shared by the whole file, because the sink is a plain function and cannot reach a
// fixture member. `SetUp` empties it, so a test sees only the lines sent since its last setup, in
// sending order.
std::vector<std::string> sent;
// Stores a copy of the text as a `std::string`, so a recorded line stays the same whatever the
// sender does with its buffer afterwards.
void record(const char* line) { sent.emplace_back(line); }

// The line the engine must receive whenever an interface asks for the normal starting position: by
// "new", "position startpos" or "ucinewgame".
const std::string START = "setboard rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";
// The position after 1. e4, with Black to move. It serves where the side to move matters, such as
// choosing which of the two clocks is the engine's own.
const std::string BLACK_FEN = "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1";

// One row of a table test, checked by `run` or, in the `Go` test, by a loop of its own. The
// comparison is exact, so a line too many fails a row just as a missing one does.
struct Case {
    const char* what;
    // Fed in order to a single front end, so an earlier line can set up the state a later one
    // needs, as "force" before a move.
    std::vector<std::string> input;
    // The whole traffic to the engine in order, including lines caused by setup commands such as
    // "force" (which sends "abort"). An empty list asserts that nothing was sent.
    std::vector<std::string> sent;
    std::string printed;  // exactly what is printed, line by line
};

// Drives the front end by direct calls on the test's own thread. With `record` as the sink, a line
// for the engine ends in `sent` and is never acted on, so results do not depend on a search.
class FrontEnd : public testing::Test {
protected:
    // GoogleTest calls this before each test, and the table loops call it again before each row.
    // Clearing `sent` comes last, so that nothing recorded earlier counts against the lines under
    // test.
    void SetUp() override {
        option_list_fill();
        frontend_init();
        frontend_sink = record;
        sent.clear();
    }

    // Feeds the lines; returns what was printed. `quit` tells whether a line ended the loop.
    std::string feed(const std::vector<std::string>& lines, bool* quit = nullptr) {
        // Capture starts and ends within one call, so the result holds only what these lines
        // printed. GoogleTest allows one capture of standard output at a time, so `feed` must not
        // be called while another is open.
        testing::internal::CaptureStdout();
        // Feeding goes on after a line that ends the loop, and `*quit` is only ever set to true
        // here. The caller must therefore start it at false.
        for (const std::string& line : lines)
            if (!input_line(line.c_str()) && quit) *quit = true;
        return testing::internal::GetCapturedStdout();
    }

    // Runs each row on a freshly set up front end, so that force mode, clocks or limits from one
    // row cannot alter the next. The checks are EXPECT and not ASSERT: a failing row is named by
    // its `what` and the rows after it still run.
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SetUp();
            std::string printed = feed(c.input);
            EXPECT_EQ(sent, c.sent) << c.what;
            EXPECT_EQ(printed, c.printed) << c.what;
        }
    }
};

// "cores" sets the thread count for the next search, a count out of range at its nearest bound
// with a line saying so, as "setoption" does.
TEST_F(FrontEnd, CoresSetsTheThreadsOption) {
    // The upper bound is asked of the search at run time, so the expected messages hold whatever
    // maximum it reports.
    const std::string range = "1.." + std::to_string(search_threads_max());
    const struct {
        const char* line;
        int threads;
        std::string said;
    } cases[] = {{"cores 4", 4, ""},
                 {"cores 0", 1, "# Threads 0 is outside " + range + ": taking 1\n"},
                 {"cores -3", 1, "# Threads -3 is outside " + range + ": taking 1\n"},
                 {"cores 100000", search_threads_max(),
                  "# Threads 100000 is outside " + range + ": taking " + std::to_string(search_threads_max()) + "\n"},
                 {"cores 1", 1, ""}};
    // The rows share one front end with no setup between them. The last, "cores 1", leaves the
    // option at a single thread, the default that the option list tests expect.
    for (const auto& c : cases) {
        EXPECT_EQ(feed({c.line}), c.said) << c.line;
        EXPECT_EQ(option_spin(opt_threads), c.threads) << c.line;
    }
    // The count is kept in the option alone: none of the five lines, clamped or not, sends the
    // engine anything.
    EXPECT_TRUE(sent.empty());
}

// Two forms of error show here. A wrong number of parameters repeats the whole line, while an
// unknown command names just its first word: "frobnicate 3" gives "frobnicate". The ignored rows
// must stay silent, since an error line for a normal part of the protocol would mislead the
// interface.
TEST_F(FrontEnd, InputLoopErrorsAndIgnoredLines) {
    std::string long_result = "result";
    // Gives 601 words and 6 + 600 * 2 = 1206 characters. The last row uses the same string to
    // build its expected message, which is cut to `OUTPUT_LINE_MAX` characters before the newline
    // is added.
    for (int i = 0; i < 600; ++i) long_result += " w";
    run({
        {"empty line", {""}, {}, ""},
        {"spaces", {"    "}, {}, ""},
        {"quit with a word", {"quit now"}, {}, "Error (too many parameters): quit now\n"},
        {"short setboard", {"setboard 8/8/8/8 w - -"}, {}, "Error (too few parameters): setboard 8/8/8/8 w - -\n"},
        {"unknown word", {"frobnicate 3"}, {}, "Error (Unknown command): frobnicate\n"},
        {"case matters", {"NEW"}, {}, "Error (Unknown command): NEW\n"},
        {"ignored rows", {"accepted ping", "rejected sigint", "variant", "random", "# comment", "xboard"}, {}, ""},
        {"variants",
         {"variant fischerandom", "variant normal", "variant crazyhouse x"},
         {},
         "Error (unsupported variant): crazyhouse\n"},
        {"unimplemented",
         {"playother", "pause"},
         {},
         "Error (Unimplemented): playother\nError (Unimplemented): pause\n"},
        {"a short word is no move", {"e2 34"}, {}, "Error (Unknown command): e2\n"},
        {"a tab is part of a word", {"new\t"}, {}, "Error (Unknown command): new\t\n"},
        {"words past the table are cut, the count stays over the row's bound; the line is cut to its size",
         {long_result},
         {},
         ("Error (too many parameters): " + long_result).substr(0, OUTPUT_LINE_MAX) + "\n"},
    });
}

// Only a bare "quit" among these lines makes `input_line` return false. The unknown word "foo" is
// in the first group because an error must not end the loop either.
TEST_F(FrontEnd, QuitEndsTheLoopAndNothingElseDoes) {
    // Must be set here, since `feed` writes to it only when a line ends the loop.
    bool quit = false;
    feed({"new", "uci", "force", "foo"}, &quit);
    EXPECT_FALSE(quit);
    feed({"quit"}, &quit);
    EXPECT_TRUE(quit);
}

// The loop over standard input, fed from a file.
class InputLoop : public FrontEnd {
protected:
    // Puts the bytes in a file, makes that file standard input and runs the real loop until it
    // returns, at "quit" or at the end of the file. Returns what was printed; the lines sent are
    // in `sent`. Standard input stays on the file afterwards, and the next call redirects it
    // again.
    std::string run_loop(const std::string& bytes) {
        // Each test may run in a process of its own beside the others.
        std::string path = testing::TempDir() + "velkor_input_" + std::to_string(getpid()) + ".txt";
        // Binary mode here and in the reopening keeps carriage returns and other control bytes
        // exactly as the test wrote them.
        std::FILE* file = std::fopen(path.c_str(), "wb");
        // Written by length and not as a C string, because the input may hold a zero byte in its
        // middle.
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        EXPECT_TRUE(std::freopen(path.c_str(), "rb", stdin));
        // Begins only after the redirection and ends after the loop, so the result is the loop's
        // own output. This is a capture separate from the one in `feed`, and the two must not
        // overlap.
        testing::internal::CaptureStdout();
        input_loop();
        // Removes the name while standard input still has the file open, which POSIX allows; the
        // data goes when the stream is closed or reopened.
        std::remove(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
};

// Sends one stream of awkward lines through the loop: a very long but legal one, one over the
// limit, and lines with a carriage return, a zero byte, unprintable bytes and no final newline.
// Each must be handled by itself, with the lines after it still read.
TEST_F(InputLoop, LinesAreReadWholeOrDropped) {
    std::string moves;
    // Makes 3000 moves of five characters with their space, 15000 in all. Odd indexes give g8f6,
    // so the last move, index 2999, is g8f6, which is checked below.
    for (int i = 0; i < 3000; ++i) moves += i % 2 ? " g8f6" : " g1f3";
    // One character over the limit, the shortest line that must be dropped.
    std::string too_long(FE_MAX_LINE + 1, 'a');
    // The length 12 is needed for "ping 2", a zero byte, "tail" and the newline (6 + 1 + 4 + 1);
    // without it the string would end at the zero byte. The engine is expected to get "ping 2"
    // with the tail lost, "ping 1" without its carriage return, and "ping 3" although no newline
    // follows it.
    std::string printed = run_loop("position startpos moves" + moves + "\n" + too_long + "\nping 1\r\n" +
                                   std::string("ping 2\0tail\n", 12) + "\x01\xff ping\nping 3");
    // A dropped line is reported by its first 64 characters and an ellipsis, not in full. The
    // order of the two errors also shows that reading resumed at the right place after the long
    // line.
    EXPECT_EQ(printed,
              "Error (line too long): " + std::string(64, 'a') + "...\n" + "Error (Unknown command): \x01\xff\n");
    // The 3000 moves go in full lines, the last one ending with the last move.
    ASSERT_GE(sent.size(), 5u);
    // Counts moves by counting spaces, as each move follows exactly one: "moves g1f3 g8f6" has two
    // of each. That works whether a line starts with "moves" or "moremoves".
    size_t moves_sent = 0;
    // Skips the "setboard" line at index 0 and the three pings at the end. Written as `i + 3 <
    // size` so that the unsigned size is never subtracted from.
    for (size_t i = 1; i + 3 < sent.size(); ++i)
        moves_sent += size_t(std::count(sent[i].begin(), sent[i].end(), ' '));
    EXPECT_EQ(moves_sent, 3000u);
    // The fourth line from the end is the last one with moves. Ending in a whole move shows that
    // the split falls between moves and not inside one.
    EXPECT_TRUE(sent[sent.size() - 4].ends_with(" g8f6"));
    EXPECT_EQ(std::vector<std::string>(sent.end() - 3, sent.end()),
              (std::vector<std::string>{"ping 1", "ping 2", "ping 3"}));
}

// The "ping 2" after "quit" is already in the file, so its absence from `sent` shows that the loop
// stopped at "quit" and not at the end of input.
TEST_F(InputLoop, QuitStopsReading) {
    run_loop("ping 1\nquit\nping 2\n");
    EXPECT_EQ(sent, std::vector<std::string>{"ping 1"});
}

// A move typed without a command word. In play mode it becomes "think" with the engine's clock,
// the opponent's clock and the move. Clocks arrive in hundredths of a second and leave in
// milliseconds, so "time 6000" becomes 60000; with none given both read 2000. A clock below zero
// is raised, to 1 for the engine and 0 for the opponent.
TEST_F(FrontEnd, BareMovesByMode) {
    // The mode decides what follows the same move: "think" in play mode, "move" in force mode, and
    // "analyze" with the move in analyse mode. A move is told by its shape and not by its
    // legality, so z9z9 is passed on.
    run({
        {"play mode: think with both clocks", {"time 6000", "otim 5000", "e2e4"}, {"think 60000 50000 e2e4"}, ""},
        {"only the second and fourth characters count", {"z9z9"}, {"think 2000 2000 z9z9"}, ""},
        {"a clock at or below zero never reads as the endless -1",
         {"time -1", "otim -7", "e7e8q"},
         {"think 1 0 e7e8q"},
         ""},
        {"force mode records", {"force", "e2e4"}, {"abort", "move e2e4"}, ""},
        {"analyse mode restarts on the move", {"analyze", "e2e4", "exit"}, {"analyze", "analyze e2e4", "abort"}, ""},
        {"new leaves force mode and analyses again in analyse mode",
         {"force", "analyze", "new"},
         {"abort", "analyze", START, "sd 0", "prepare", "analyze"},
         ""},
        {"the castling words are moves", {"force", "O-O", "o-o-o"}, {"abort", "move O-O", "move o-o-o"}, ""},
    });
}

// "variant fischerandom" makes the game Chess960 until "new" or "variant normal".
TEST_F(FrontEnd, VariantSwitchesChess960) {
    // The variant is kept as an option and not as a line to the engine, so the test reads the
    // option directly.
    feed({"variant fischerandom"});
    EXPECT_TRUE(option_check(opt_chess960));
    feed({"new"});
    EXPECT_FALSE(option_check(opt_chess960));
    // Ends with the option off, so Chess960 does not carry over into a later test.
    feed({"variant fischerandom", "variant normal"});
    EXPECT_FALSE(option_check(opt_chess960));
}

// Times leave in milliseconds: a "level" base of 2:30 is 150 seconds, so 150000, and an increment
// of 0.1 seconds is 100. A base that cannot be read refuses the whole line, while a bad increment
// just counts as 0. A base of 99999999 minutes is far past 32 bits once multiplied by 60000, and
// stops at 2147483647.
TEST_F(FrontEnd, XboardTranslations) {
    run({
        {"level in minutes", {"level 40 5 0"}, {"level 40 300000 0"}, ""},
        {"level in minutes and seconds", {"level 0 2:30 5"}, {"level 0 150000 5000"}, ""},
        {"level without minutes", {"level 0 :45 0"}, {"level 0 45000 0"}, ""},
        {"an increment in tenths of a second", {"level 0 0:10 0.1"}, {"level 0 10000 100"}, ""},
        {"an increment that is no number", {"level 0 1 x"}, {"level 0 60000 0"}, ""},
        {"bad minutes", {"level 40 5x 0"}, {}, "Error (bad 'minutes' value): level 40 5x 0\n"},
        {"sign in minutes", {"level 40 -5 0"}, {}, "Error (bad 'minutes' value): level 40 -5 0\n"},
        {"bad seconds", {"level 40 5:3x 0"}, {}, "Error (bad 'seconds' value): level 40 5:3x 0\n"},
        {"a negative moves count would divide by zero", {"level -1 5 0"}, {"level 0 300000 0"}, ""},
        {"huge base stays in 32 bits", {"level 0 99999999 0"}, {"level 0 2147483647 0"}, ""},
        {"sd at least 1", {"sd 0", "sd 7"}, {"sd 1", "sd 7"}, ""},
        {"st in seconds", {"st 10", "st -3", "st junk"}, {"st 10000", "st 0", "st 0"}, ""},
        {"perft depth", {"perft", "perft 0", "perft 3"}, {"perft 4", "perft 1", "perft 3"}, ""},
        {"rating numbers", {"rating 2100 x"}, {"rating 2100 0"}, ""},
        {"renamed commands",
         {"hard", "easy", "?", ".", "force", "exit"},
         {"ponder", "noponder", "movenow", "status", "abort", "abort"},
         ""},
        {"same-word commands",
         {"draw", "hint", "bk", "remove", "post", "nopost", "computer", "showbook", "eval", "isready", "stop"},
         {"draw", "hint", "bk", "remove", "post", "nopost", "computer", "showbook", "eval", "isready", "abort"},
         ""},
        {"whole lines forwarded",
         {"result 1-0 {White mates}", "name  Deep  Thought", "ics -"},
         {"result 1-0 {White mates}", "name  Deep  Thought", "ics -"},
         ""},
        {"setboard and the analyse tail",
         {"analyze", "setboard " + BLACK_FEN},
         {"analyze", "setboard " + BLACK_FEN, "analyze"},
         ""},
        {"ping goes through the engine, behind what came before it",
         {"e2e4", "ping 7"},
         {"think 2000 2000 e2e4", "ping 7"},
         ""},
        {"protover 1 lists nothing", {"protover 1"}, {}, ""},
        {"an overlong FEN is refused whole",
         {"setboard " + std::string(300, '8') + " w - - 0 1"},
         {},
         "Error (FEN too long): setboard\n"},
    });
}

// The list is compared as one text, so order counts as well as content; "feature done=0" must come
// first and "feature done=1" last, as they tell xboard to wait for the rest. The option rows show
// current values, so the test relies on other tests leaving the options at their defaults.
TEST_F(FrontEnd, Protover2Features) {
    EXPECT_EQ(feed({"protover 2"}),
              "feature done=0\nfeature ping=1\nfeature setboard=1\nfeature sigint=0\nfeature sigterm=0\n"
              "feature colors=0\nfeature name=1\nfeature draw=1\nfeature time=1\nfeature reuse=1\n"
              "feature analyze=1\nfeature ics=1\nfeature variants=\"normal,fischerandom\"\nfeature smp=1\n"
              "feature memory=1\nfeature egt=\"syzygy,gaviota\"\n"
              "feature myname=\"Velkor 0.4 ZK\"\n"
              "feature option=\"Hash -spin 32 8 33554432\"\n"
              "feature option=\"Threads -spin 1 1 " +
                  std::to_string(search_threads_max()) +
                  "\"\n"
                  "feature option=\"MultiPV -spin 1 1 64\"\n"
                  "feature option=\"OwnBook -check 1\"\nfeature option=\"BookFile -file test.pbk\"\n"
                  "feature option=\"Tablebase folder -path \"\n"
                  "feature option=\"Syzygy folders -path \"\n"
                  "feature option=\"Move Overhead -spin 30 0 5000\"\n"
                  "feature option=\"Search -combo *Classic /// Modern\"\n"
                  "feature option=\"Evaluation -combo *Classic /// Network\"\n"
                  "feature option=\"EvalFile -file \"\n"
                  "feature option=\"Limit Strength -check 0\"\nfeature option=\"Elo -spin 2000 " +
                  std::to_string(ELO_MIN) + " " + std::to_string(ELO_MAX) + "\"\nfeature done=1\n");
    EXPECT_EQ(protocol_state, PROTOCOL_XBOARD2);
    // A later "protover" replaces the version chosen before it; the state does not stay at 2.
    feed({"protover 1"});
    EXPECT_EQ(protocol_state, PROTOCOL_XBOARD1);
}

// Edit mode gathers pieces silently, and "." turns them into a single "setboard". Placements are
// White's until "c" or "black" switches colour. Castling rights are derived: White's king on e1
// with rooks on a1 and h1 gives KQ, and Black's king on e8 with a rook on h8 but the other on a7
// gives only k. The side to move is carried over from the game, so one move or one "undo" from the
// start makes it Black.
TEST_F(FrontEnd, EditModeBuildsItsFen) {
    run({
        {"pieces, colour switch and side",
         {"edit", "pa4", "c", "ke8", "."},
         {"setboard 4k3/8/8/8/P7/8/8/8 w - - 0 1"},
         ""},
        {"castling rights from kings and rooks at home",
         {"edit", "ke1", "rh1", "ra1", "pe2", "black", "ke8", "rh8", "ra7", "."},
         {"setboard 4k2r/r7/8/8/8/8/4P3/R3K2R w KQk - 0 1"},
         ""},
        {"x empties a cell; black to move after a move",
         {"force", "e2e4", "edit", "qd1", "xd1", "kh1", "."},
         {"abort", "move e2e4", "setboard 8/8/8/8/8/8/8/7K b - - 0 1"},
         ""},
        {"bad placements",
         {"edit", "pa9", "pi1", "pa", "ya1", "Pa4"},
         {},
         "Error (Unknown command): pa9\nError (Unknown command): pi1\nError (Unknown command): pa\n"
         "Error (Unknown command): ya1\nError (Unknown command): Pa4\n"},
        {"no placement outside edit mode", {"pa4", "c", "white"}, {}, "Error (Unknown command): pa4\n"},
        {"undo toggles the side", {"undo", "edit", "ke1", "."}, {"undo", "setboard 8/8/8/8/8/8/8/4K3 b - - 0 1"}, ""},
    });
}

// "uci" must stop whatever the engine is doing, hence the "abort", and then list the options. Like
// the xboard list, this one shows defaults only if the options have not been changed before.
TEST_F(FrontEnd, UciIdentificationAndOptions) {
    std::string printed = feed({"uci"});
    EXPECT_EQ(sent, (std::vector<std::string>{"abort"}));
    EXPECT_EQ(protocol_state, PROTOCOL_UCI);
    // Takes what comes before the first "option", so the two id lines must open the answer with
    // nothing ahead of them.
    EXPECT_EQ(printed.substr(0, printed.find("option")), "id name Velkor 0.4 ZK\nid author Tolbrand\n");
    // Looks for a run of neighbouring lines as one text, which fixes their order too. The leading
    // newline ties the match to the start of a line. The run stops before the book's name, and the
    // options between this run and the next are not checked.
    EXPECT_NE(printed.find("\noption name Hash type spin default 32 min 8 max 33554432\n"
                           "option name OwnBook type check default true\n"
                           "option name UCI_ShowCurrLine type check default false\n"
                           "option name UCI_ShowRefutations type check default false\n"
                           "option name UCI_LimitStrength type check default false\n"
                           "option name UCI_Elo type spin default 2000 min " +
                           std::to_string(ELO_MIN) + " max " + std::to_string(ELO_MAX) +
                           "\n"
                           "option name UCI_AnalyseMode type check default false\n"
                           "option name BookName type string default"),
              std::string::npos)
        << printed;
    // The second run ends with "uciok", so it also shows that no option is listed after EvalFile.
    // On failure the whole answer is printed, since a failed search by itself does not tell which
    // line differs.
    EXPECT_NE(printed.find("\noption name Use Scorpio bitbases type check default false\n"
                           "option name Ponder type check default false\n"
                           "option name UCI_Chess960 type check default false\n"
                           "option name Threads type spin default 1 min 1 max " +
                           std::to_string(search_threads_max()) +
                           "\n"
                           "option name Move Overhead type spin default 30 min 0 max 5000\n"
                           "option name MultiPV type spin default 1 min 1 max 64\n"
                           "option name Clear Hash type button\n"
                           "option name SyzygyPath type string default \n"
                           "option name SyzygyProbeDepth type spin default 1 min 1 max 100\n"
                           "option name Syzygy50MoveRule type check default true\n"
                           "option name SyzygyProbeLimit type spin default 7 min 0 max 7\n"
                           "option name Search type combo default Classic var Classic var Modern\n"
                           "option name Evaluation type combo default Classic var Classic var Network\n"
                           "option name EvalFile type string default \nuciok\n"),
              std::string::npos)
        << printed;
}

// One front end takes all these lines, so the checks build on one another: a "keeping" message
// names the value set just before it.
TEST_F(FrontEnd, Setoption) {
    EXPECT_EQ(feed({"setoption name Hash value 128"}), "# changing option 'Hash'\n");
    EXPECT_EQ(option_spin(opt_hash), 128);
    // Names match in any letter case, but the message repeats the name as it was typed.
    EXPECT_EQ(feed({"setoption name hash value 4096"}), "# changing option 'hash'\n");
    EXPECT_EQ(option_spin(opt_hash), 4096);
    // The two kinds of bad number differ: one out of range takes the nearest bound, here 7
    // becoming 8, while a word that is no number leaves the old value.
    EXPECT_EQ(feed({"setoption name Hash value 7"}),
              "# changing option 'Hash'\n# Hash 7 is outside 8..33554432: taking 8\n");
    EXPECT_EQ(option_spin(opt_hash), 8);
    EXPECT_EQ(feed({"setoption name Hash value many"}),
              "# changing option 'Hash'\n# Hash takes a number, not 'many': keeping 8\n");
    EXPECT_EQ(option_spin(opt_hash), 8);
    feed({"setoption name Hash value 128"});
    feed({"setoption name use scorpio bitbases value TRUE"});
    EXPECT_TRUE(option_check(opt_use_bitbases));
    feed({"setoption name Use Scorpio bitbases value false"});
    EXPECT_FALSE(option_check(opt_use_bitbases));

    // A string takes the rest of the line, spaces and all but the last; other kinds one word.
    char book[OPTION_STRING_MAX + 1];
    // The second row keeps the double space inside the name but loses the two at the end. The
    // third, with nothing after "value", must empty the string and not keep the previous row's
    // name.
    for (const auto& [line, value] : std::vector<std::pair<std::string, std::string>>{
             {"setoption name BookName value my book.bin", "my book.bin"},
             {"setoption name BookName value /path/my  book.bin  ", "/path/my  book.bin"},
             {"setoption name BookName value", ""}}) {
        feed({line});
        option_string(opt_book_name, book);
        // `value` is a `std::string`, so this compares text. Between two plain character arrays,
        // as for the tablebase folder below, EXPECT_STREQ is needed, since EXPECT_EQ would compare
        // addresses.
        EXPECT_EQ(book, value) << line;
    }
    feed({"setoption name egbb_dir value /my tables"});
    option_string(opt_egbb_dir, book);
    EXPECT_STREQ(book, "/my tables");
    // Numbers and switches take one word and ignore the rest, so these give 64 and false without
    // an error.
    feed({"setoption name Hash value 64 more", "setoption name OwnBook value false true"});
    EXPECT_EQ(option_spin(opt_hash), 64);
    EXPECT_FALSE(option_check(opt_own_book));
    // Puts back the 128 that is checked again below, after the lines that must not change it.
    feed({"setoption name Hash value 128", "setoption name OwnBook value true"});
    // A combo's choice may hold spaces, so it takes the rest of the line too.
    EXPECT_EQ(feed({"setoption name search value MODERN"}), "# changing option 'search'\n");
    EXPECT_EQ(option_combo(opt_search), STYLE_MODERN);
    // The whole tail "Classic now" is compared with the choices, so it matches neither. Taking
    // just the first word would have switched the style to Classic.
    EXPECT_EQ(feed({"setoption name Search value Classic now"}),
              "# changing option 'Search'\n# Search takes Classic or Modern, not 'Classic now': keeping Modern\n");
    EXPECT_EQ(option_combo(opt_search), STYLE_MODERN);
    feed({"setoption name Search value Classic"});
    EXPECT_EQ(option_combo(opt_search), STYLE_CLASSIC);

    // An unknown name is reported, but a line without the word "name" is dropped silently and
    // leaves Hash at 128.
    EXPECT_EQ(feed({"setoption name NoSuchOption value 3", "setoption label Hash value 64"}),
              "# no option named 'NoSuchOption'\n");
    EXPECT_EQ(option_spin(opt_hash), 128);
    // Checked before the hash is cleared: up to here the options were changed on the input side
    // without a line to the engine.
    EXPECT_TRUE(sent.empty());

    // Clearing is the engine thread's work, never done from the input thread; the button and
    // the older form with more words do the same.
    EXPECT_EQ(feed({"setoption name Clear Hash", "setoption name clear hash value", "setoption name CLEAR HASH x"}),
              "# clearing hash\n# clearing hash\n# clearing hash\n");
    EXPECT_EQ(sent, (std::vector<std::string>{"clearhash", "clearhash", "clearhash"}));
    // Returns the two options to the values that the feature list test expects, in case it runs
    // later in the same process.
    option_set_spin(opt_hash, 32);
    option_set_string(opt_book_name, "test.pbk");
}

// The rows of xboard's settings dialog are the engine's options under other names, and
// "egtpath" and "memory" are more ways to set them.
TEST_F(FrontEnd, XboardSettings) {
    // Copies an option's text out as a `std::string`, so that the checks below can compare it with
    // EXPECT_EQ.
    auto text = [](const EngineOption& o) {
        char out[OPTION_STRING_MAX + 1];
        option_string(o, out);
        return std::string(out);
    };
    // The dialog sends "option NAME=VALUE". The value is all that follows the equals sign, so
    // spaces in a path survive. The message gives the option's own name: the row "BookFile" is
    // reported as "BookName".
    EXPECT_EQ(feed({"option Hash=64", "option Threads=2", "option MultiPV=3", "option OwnBook=0",
                    "option BookFile=/books/my book.bin", "option Move Overhead=100", "option Search=Modern"}),
              "# changing option 'Hash'\n# changing option 'Threads'\n# changing option 'MultiPV'\n"
              "# changing option 'OwnBook'\n# changing option 'BookName'\n# changing option 'Move Overhead'\n"
              "# changing option 'Search'\n");
    EXPECT_EQ(option_combo(opt_search), STYLE_MODERN);
    EXPECT_EQ(option_spin(opt_hash), 64);
    EXPECT_EQ(option_spin(opt_threads), 2);
    EXPECT_EQ(option_spin(opt_move_overhead), 100);
    EXPECT_EQ(option_spin(opt_multi_pv), 3);
    EXPECT_FALSE(option_check(opt_own_book));
    EXPECT_EQ(text(opt_book_name), "/books/my book.bin");
    // A value out of range takes the nearer bound, as under UCI.
    feed({"option OwnBook=1", "option MultiPV=65", "option Hash=7"});
    EXPECT_TRUE(option_check(opt_own_book));
    EXPECT_EQ(option_spin(opt_multi_pv), 64);
    EXPECT_EQ(option_spin(opt_hash), 8);
    // Sets values that differ from the defaults, so that the feature list below can be told from
    // one that always prints defaults.
    feed({"option MultiPV=3", "option Hash=64"});
    // The new values show in the next feature list.
    std::string features = feed({"protover 2"});
    // With Hash 64, Threads 2 and MultiPV 3 the list must show these where it otherwise has 32, 1
    // and 1, while the bounds stay. This lets xboard's dialog open with the settings in force.
    EXPECT_NE(features.find("feature option=\"Hash -spin 64 8 33554432\"\nfeature option=\"Threads -spin 2 1 " +
                            std::to_string(search_threads_max()) +
                            "\"\nfeature option=\"MultiPV -spin 3 1 64\"\n"
                            "feature option=\"OwnBook -check 1\"\nfeature option=\"BookFile -file /books/my "
                            "book.bin\"\n"),
              std::string::npos)
        << features;

    // A tablebase folder switches probing on, from the dialog or from "egtpath"; an empty one, off.
    feed({"option Tablebase folder=/usr/share/gaviotatb"});
    EXPECT_EQ(text(opt_egbb_dir), "/usr/share/gaviotatb");
    EXPECT_TRUE(option_check(opt_use_bitbases));
    feed({"option Tablebase folder="});
    EXPECT_FALSE(option_check(opt_use_bitbases));
    feed({"egtpath gaviota /tables/with space"});
    EXPECT_EQ(text(opt_egbb_dir), "/tables/with space");
    EXPECT_TRUE(option_check(opt_use_bitbases));
    // An unknown kind of tablebase gets a message and must leave the folder set before it alone.
    EXPECT_EQ(feed({"egtpath nalimov /elsewhere"}), "# no tablebases of the kind nalimov\n");
    EXPECT_EQ(text(opt_egbb_dir), "/tables/with space");
    // Syzygy folders have an option of their own, with no switch beside it.
    feed({"egtpath syzygy /syzygy/345:/syzygy/6 men"});
    EXPECT_EQ(text(opt_syzygy_path), "/syzygy/345:/syzygy/6 men");
    // The two kinds of tablebase keep separate folders, so setting one must not overwrite the
    // other.
    EXPECT_EQ(text(opt_egbb_dir), "/tables/with space");
    feed({"option Syzygy folders=/syzygy"});
    EXPECT_EQ(text(opt_syzygy_path), "/syzygy");
    feed({"option Syzygy folders="});

    // An option without an equals sign counts as one with an empty value. For a number that is no
    // value at all, so Hash keeps its 64.
    EXPECT_EQ(feed({"option Nothing=1", "option Hash"}),
              "Error (unknown option): Nothing\n# changing option 'Hash'\n# Hash takes a number, not '': keeping "
              "64\n");
    EXPECT_EQ(option_spin(opt_hash), 64);

    // "memory" leaves the transposition table what the other tables do not take, within its
    // bounds, and only a new size marks the option changed.
    EXPECT_EQ(feed({"memory 200"}), "# memory 200 MB: " + std::to_string(200 - other_tables_megabytes()) +
                                        " MB for the transposition table\n");
    // The interface gives a total for the whole program. The other tables' share is asked for at
    // run time, so the test holds whatever size they have.
    EXPECT_EQ(option_spin(opt_hash), 200 - other_tables_megabytes());
    // Reading the mark also clears it. This call discards the one left by the first "memory 200",
    // so that the check after the second shows whether an unchanged size sets it again.
    option_take_changed(opt_hash);
    feed({"memory 200"});
    EXPECT_FALSE(option_take_changed(opt_hash));
    // The share left of 4 MB is below the option's minimum, so Hash becomes 8, and it is 8 after
    // the unreadable "x" too. The cast to int gives the three pairs one type, which a braced list
    // in a range loop needs.
    for (const auto& [line, hash] : {std::pair{"memory 4", 8}, std::pair{"memory x", 8},
                                     std::pair{"memory 100000", 100000 - int(other_tables_megabytes())}}) {
        feed({line});
        EXPECT_EQ(option_spin(opt_hash), hash) << line;
    }
    EXPECT_TRUE(sent.empty());

    // The options are global, so changes made here would reach later tests in the same process.
    // All four kinds of value are reset for each option, whatever its kind, by writing the fields
    // directly.
    for (int i = 0; i < option_list_size; ++i) {
        EngineOption& o = *option_list[i];
        o.spin_value = o.spin_default;
        o.check_value = o.check_default;
        o.combo_value = o.combo_default;
        std::snprintf(o.string_value, sizeof o.string_value, "%s", o.string_default);
    }
    // Set after the loop, which has just overwritten the book's name; the feature list test
    // expects this one.
    option_set_string(opt_book_name, "test.pbk");
}

TEST_F(FrontEnd, Position) {
    // Lines of the channel's size: 255 moves (with the command word, 256 words) of a long list
    // fit one line only when they are short; these need 1023 characters for 204.
    std::string many = "position startpos moves";
    // The expected traffic for the long list, built beside the input: the starting position first,
    // then the moves split over several lines.
    std::vector<std::string> many_sent{START};
    std::string chunk = "moves";
    // The knights go out and back in a cycle of four moves, so 700 moves stay legal from the
    // starting position.
    for (int i = 0; i < 700; ++i) {
        const char* move = i % 4 == 0 ? "g1f3" : i % 4 == 1 ? "g8f6" : i % 4 == 2 ? "f3g1" : "f6g8";
        many += std::string(" ") + move;
        // Closes a line before moves 202, 404 and 606 are added, giving three lines of 202 moves
        // and a last one of 94. A full line is at most 9 + 202 * 5 = 1019 characters. The first
        // begins with "moves" and the others with "moremoves", which marks them as a continuation.
        if (i > 0 && i % 202 == 0) {
            many_sent.push_back(chunk);
            chunk = "moremoves";
        }
        chunk += std::string(" ") + move;
    }
    // The loop stores a line only when the next one begins, so the last 94 moves are still waiting
    // here.
    many_sent.push_back(chunk);
    // A position that cannot be used sends nothing at all: playing its moves on whatever board the
    // engine had before would give a wrong game. Without "startpos" or "fen", the moves do go to
    // the current board, with no "setboard" ahead of them.
    run({
        {"start position and moves", {"position startpos moves e2e4 e7e5"}, {START, "moves e2e4 e7e5"}, ""},
        {"keywords in any case", {"position STARTPOS MOVES e2e4"}, {START, "moves e2e4"}, ""},
        {"fen and moves", {"position fen " + BLACK_FEN + " moves e7e5"}, {"setboard " + BLACK_FEN, "moves e7e5"}, ""},
        {"moves on the current position", {"position moves e2e4"}, {"moves e2e4"}, ""},
        {"nothing but the word", {"position"}, {}, ""},
        {"four-field fen",
         {"position fen 8/8/8/8/8/8/8/K6k w - -"},
         {},
         "Error (not enought data after 'fen'): position\n"},
        {"a short fen never takes the moves keyword as a field",
         {"position fen 8/8/8/8/8/8/8/K6k w - - moves a1a2 h1h2"},
         {},
         "Error (not enought data after 'fen'): position\n"},
        {"an overlong fen sends nothing, not even the moves",
         {"position fen " + std::string(300, 'p') + " w - - 0 1 moves e2e4"},
         {},
         "Error (FEN too long): position\n"},
        {"more moves than the word table holds", {many}, many_sent, ""},
    });
    // A fresh front end, so that the side seen below comes only from these two lines.
    SetUp();
    // Black is to move in the FEN, and two moves later Black is to move again, which `fe_side`
    // holds as 0. From the starting position two moves lead back to White, held as 1. The side
    // must follow both the FEN and the moves, since "go" picks the engine's clock by it.
    feed({"position fen " + BLACK_FEN + " moves e7e5 g1f3"});
    EXPECT_EQ(fe_side, 0);
    feed({"position startpos moves e2e4 e7e5"});
    EXPECT_EQ(fe_side, 1);
}

// Limits under UCI belong to one "go", so the next must lift them: after "nodes 500" come "nodes
// 0" and a bare "searchmoves", and after a depth limit a single "sd 0". A limit set by xboard's
// "sd" stays. Pondering is sent as "analyze", and "ponderhit" turns it into a "think" with the
// stored clocks, but only while a ponder is pending.
TEST_F(FrontEnd, Go) {
    const std::string uci = "uci";
    // Puts "uci" first, so that "go" is read by UCI's rules. The list is taken by value because it
    // is changed and returned.
    auto with_uci = [](std::vector<std::string> lines) {
        lines.insert(lines.begin(), "uci");
        return lines;
    };
    // The counterpart for the expected lines: "uci" itself sends "abort", which must then open the
    // list.
    auto after_uci = [](std::vector<std::string> lines) {
        lines.insert(lines.begin(), "abort");
        return lines;
    };
    // "level" carries the moves in the control, the engine's time and its increment, then the
    // moves still to go when they are given. With 30 to go and later 2, the control is still 30
    // long, so "level 30 6000 0 2". A rise to 40 starts a new control. After "go movetime" the
    // length is forgotten, so 2 to go then gives "level 2 6000 0 2".
    std::vector<Case> cases = {
        {"clocks of White", with_uci({"position startpos", "go wtime 60000 btime 40000 winc 1000 binc 2000"}),
         after_uci({START, "level 0 60000 1000", "think 60000 40000"}), ""},
        {"clocks of Black",
         with_uci({"position fen " + BLACK_FEN, "go wtime 60000 btime 40000 winc 1000 binc 2000 movestogo 20"}),
         after_uci({"setboard " + BLACK_FEN, "level 20 40000 2000 20", "think 40000 60000"}), ""},
        {"a control's length is the moves to go at its first move",
         with_uci({"go wtime 9000 btime 9000 movestogo 30", "go wtime 6000 btime 6000 movestogo 2",
                   "go wtime 9000 btime 9000 movestogo 40", "go movetime 100", "go wtime 6000 btime 6000 movestogo 2",
                   "go wtime 6000 btime 6000"}),
         after_uci({"level 30 9000 0 30", "think 9000 9000", "level 30 6000 0 2", "think 6000 6000",
                    "level 40 9000 0 40", "think 9000 9000", "st 100", "think 100 9000", "level 2 6000 0 2",
                    "think 6000 6000", "level 0 6000 0", "think 6000 6000"}),
         ""},
        {"a depth limit lasts one go",
         with_uci({"go depth 6", "go wtime 5000 btime 5000", "go wtime 5000 btime 5000"}),
         after_uci({"level 0 999000 999000", "sd 6", "think 999000 2000", "level 0 5000 0", "sd 0", "think 5000 5000",
                    "level 0 5000 0", "think 5000 5000"}),
         ""},
        {"xboard's sd stays", {"sd 4", "go", "go"}, {"sd 4", "think 2000 2000", "think 2000 2000"}, ""},
        {"movetime", with_uci({"go movetime 1500"}), after_uci({"st 1500", "think 1500 2000"}), ""},
        {"nodes without clocks", with_uci({"go nodes 5000"}),
         after_uci({"level 0 999000 999000", "nodes 5000", "think 999000 2000"}), ""},
        {"nodes with clocks, mate, searchmoves; then lifted",
         with_uci({"go wtime 1000 btime 900 nodes 500 mate 3 searchmoves e2e4 d2d4", "go wtime 1000 btime 900"}),
         after_uci({"level 0 1000 0", "nodes 500", "mate 3", "searchmoves e2e4 d2d4", "think 1000 900",
                    "level 0 1000 0", "nodes 0", "mate 0", "searchmoves", "think 1000 900"}),
         ""},
        {"infinite", with_uci({"go infinite searchmoves e2e4"}), after_uci({"searchmoves e2e4", "analyze"}), ""},
        {"ponder, then the hit", with_uci({"go ponder wtime 30000 btime 20000", "ponderhit"}),
         after_uci({"level 0 30000 0", "analyze", "think 30000 20000 XXXX"}), ""},
        {"a hit without pondering does nothing",
         with_uci({"ponderhit", "go ponder wtime 30000 btime 20000", "ponderhit", "ponderhit", "go infinite",
                   "ponderhit", "go ponder", "stop", "ponderhit"}),
         after_uci({"level 0 30000 0", "analyze", "think 30000 20000 XXXX", "analyze", "st 1000", "analyze",
                    "abort"}),
         ""},
        {"no clock: a short fixed time", with_uci({"go"}), after_uci({"st 1000", "think 1000 2000"}), ""},
        {"the engine's clock at zero or below: no time to plan with",
         with_uci({"go wtime 0 btime 500", "go wtime -1 btime 500 winc 100"}),
         after_uci({"level 0 0 0", "think 1 500", "level 0 0 100", "think 1 500"}), ""},
        {"only the opponent's clock", with_uci({"go btime 500"}), after_uci({"st 1000", "think 1000 500"}), ""},
        {"unknown word starts nothing", with_uci({"go wtime 100 frob"}), after_uci({}),
         "info string Error ('go' parameter not recognized): frob\n"},
        {"a value missing at the end", with_uci({"go btime 100 wtime"}), after_uci({"st 1000", "think 1000 100"}),
         "info string Error (not enought parameter): wtime\n"},
        {"a negative moves-to-go", with_uci({"go wtime 100 btime 100 movestogo -1"}),
         after_uci({"level 0 100 0", "think 100 100"}), ""},
        {"xboard go: force off, the level and the clocks stay as the xboard commands set them",
         {"xboard", "force", "level 40 5 2", "time 6000", "otim 5000", "go"},
         {"abort", "level 40 300000 2000", "think 60000 50000"},
         ""},
        {"xboard go after st keeps the fixed time", {"xboard", "st 2", "go"}, {"st 2000", "think 2000 2000"}, ""},
        {"xboard level without time: both clocks start at its base",
         {"xboard", "level 40 0:30 0", "go"},
         {"level 40 30000 0", "think 30000 30000"},
         ""},
        {"ucinewgame", {"ucinewgame", "stop"}, {START, "sd 0", "clearhash", "abort"}, ""},
    };
    // Does the work of `run` with one difference: the "uci" line prints the long option list,
    // which has a test of its own and would have to be repeated in each row here.
    for (const Case& c : cases) {
        SetUp();
        std::string printed = feed(c.input);
        EXPECT_EQ(sent, c.sent) << c.what;
        size_t uciok = printed.find("uciok\n");
        // Compares only what follows "uciok" and its newline, six characters together. Rows
        // without "uci" have no such line and are compared whole.
        EXPECT_EQ(uciok == std::string::npos ? printed : printed.substr(uciok + 6), c.printed) << c.what;
    }
    // The last checks read the front end's state directly, as the lines sent do not show it. Under
    // xboard, "go" must leave force mode and return to play; under UCI, "go infinite" must end in
    // analyse mode with force on.
    SetUp();
    feed({"protover 2", "force", "go"});
    EXPECT_FALSE(fe_force);
    EXPECT_EQ(fe_mode, FE_MODE_PLAY);
    feed({"uci", "go infinite"});
    EXPECT_TRUE(fe_force);
    EXPECT_EQ(fe_mode, FE_MODE_ANALYSE);
}

}  // namespace
