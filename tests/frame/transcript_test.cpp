// The real binary started from the command line: banner, settings file and flags, usage
// errors, the exit status, and "eval" and the profile run on the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/engine_process.h"

namespace {
namespace fs = std::filesystem;

// White mates with h1h8: the rook takes the back rank while the king on b6 covers a7 and b7.
const char* const MATE_IN_ONE = "k7/8/1K6/8/8/8/8/7R w - - 0 1";

// A copy of the engine in a folder of its own, so that its settings file is the test's.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name together keep tests running at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("velkor_frame_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A leftover folder with the same name would make copy_file fail, since it does not
        // overwrite by default.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        fs::copy_file(VELKOR_BINARY, dir_ / "velkor");
        fs::permissions(dir_ / "velkor", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // following start(). A second call replaces the earlier text.
    void settings(const std::string& text) { std::ofstream(dir_ / "velkor.ini") << text; }
    bool start(const std::vector<std::string>& args = {}) {
        return engine_.start((dir_ / "velkor").string(), args, dir_.string());
    }
    // Every line up to the end of output, and the exit status.
    std::vector<std::string> run_to_exit(int& status) {
        std::vector<std::string> lines;
        std::string line;
        while (engine_.read_line(line, 20000)) lines.push_back(line);
        // The status is fetched only once read_line has returned false, so the caller has the
        // output even when the status is wrong.
        status = engine_.wait_exit();
        return lines;
    }
    // Leaves the rest of the answer to "uci" unread, so a test can go on checking other options
    // without sending "uci" again. The " type" after the name stops a longer option name from
    // matching. EXPECT is used because gtest's ASSERT macros cannot stand in a function that
    // returns a value.
    std::string uci_option(const std::string& name) {
        engine_.send("uci");
        std::string line;
        EXPECT_TRUE(engine_.expect_prefix("option name " + name + " type", &line)) << engine_.transcript();
        return line;
    }

    fs::path dir_;
    EngineProcess engine_;
};

TEST_F(Engine, StartsWithBannerSettingsAndSelfTestThenEndsWithItsInput) {
    ASSERT_TRUE(start());
    const std::vector<std::string> banner = {
        "# ",
        "# Velkor 0.4 ZK",
    };
    std::string line;
    for (const auto& expected : banner) {
        ASSERT_TRUE(engine_.read_line(line));
        EXPECT_EQ(line, expected);
    }
    // The engine and this test come from the same compiler.
    ASSERT_TRUE(engine_.read_line(line));
    EXPECT_EQ(line.rfind("# compiler: ", 0), 0u) << line;
    EXPECT_NE(line.find(__VERSION__), std::string::npos) << line;
    ASSERT_TRUE(engine_.read_line(line));  // the notice
    const std::vector<std::string> rest = {
        "# Velkor is derived from Pellmar (or not)",
        "# ",
        "# Please use a Winboard or UCI interface.  Please see the file",
        "# \"README.md\" (or the manual page velkor(6)) for details.",
        "# Before you do anything, type \"protover 2\" and press the enter key.",
        "# >perft n",
        "# >showbook",
        "# ",
        "# UseBook: Yes",
    };
    for (const auto& expected : rest) {
        ASSERT_TRUE(engine_.read_line(line));
        EXPECT_EQ(line, expected);
    }
    EXPECT_TRUE(engine_.expect_line("#  setting time control with cmodes=1 tmbase=2000 tmincr=0"));
    ASSERT_TRUE(engine_.expect_prefix("# perft time", &line)) << engine_.transcript();
    EXPECT_NE(line.find("perft OK"), std::string::npos) << line;
    EXPECT_EQ(uci_option("Hash"), "option name Hash type spin default 32 min 8 max 33554432");
    engine_.close_input();
    int status;
    run_to_exit(status);
    EXPECT_EQ(status, 0);
}

TEST_F(Engine, QuitEndsWithStatusZero) {
    ASSERT_TRUE(start());
    ASSERT_TRUE(engine_.send("quit"));
    int status;
    run_to_exit(status);
    EXPECT_EQ(status, 0);
}

TEST_F(Engine, SettingsFileBesideTheExecutableAndFlagsOverIt) {
    settings("[Settings]\nUseBook = 0\nMaxHash=64\nBookFile=mine.bin\negbbdir=/egbb\n");
    ASSERT_TRUE(start());
    EXPECT_TRUE(engine_.expect_line("# UseBook: No")) << engine_.transcript();
    EXPECT_EQ(uci_option("Hash"), "option name Hash type spin default 64 min 8 max 33554432");
    EXPECT_TRUE(engine_.expect_line("option name OwnBook type check default false"));
    EXPECT_TRUE(engine_.expect_line("option name BookName type string default mine.bin"));
    EXPECT_TRUE(engine_.expect_line("option name egbb_dir type string default /egbb"));
    engine_.kill_now();

    ASSERT_TRUE(start({"-b", "1", "-ht40000000", "-bfother.bin"}));
    EXPECT_TRUE(engine_.expect_line("# UseBook: Yes")) << engine_.transcript();
    EXPECT_TRUE(engine_.expect_line("# Hash 40000000 is outside 8..33554432: taking 33554432"))
        << engine_.transcript();
    EXPECT_EQ(uci_option("Hash"), "option name Hash type spin default 33554432 min 8 max 33554432");
    EXPECT_TRUE(engine_.expect_line("option name BookName type string default other.bin"));
}

// Sizes out of range, from the file or the flags, take the nearest bound and say so.
TEST_F(Engine, SizesOutOfRangeAreClampedWithALine) {
    settings("[Settings]\nMaxHash=4\nMaxPawnHash=0\n");
    ASSERT_TRUE(start());
    EXPECT_TRUE(engine_.expect_line("# Hash 4 is outside 8..33554432: taking 8")) << engine_.transcript();
    EXPECT_TRUE(engine_.expect_line("# MaxPawnHash 0 is outside 1..268435456: taking 1")) << engine_.transcript();
    EXPECT_EQ(uci_option("Hash"), "option name Hash type spin default 8 min 8 max 33554432");
    engine_.kill_now();

    ASSERT_TRUE(start({"-ht", "2"}));
    EXPECT_TRUE(engine_.expect_line("# Hash 2 is outside 8..33554432: taking 8")) << engine_.transcript();
}

TEST_F(Engine, GoodFlagsAreAccepted) {
    // Mixes values attached to the flag (-b0), values given as the next argument (-hp 50000) and a
    // slash in place of the dash (/ht).
    ASSERT_TRUE(start({"-b0", "-dcanything", "-df", "-p", "-r0", "-hp", "50000", "/ht", "16", "-bs", "egbb"}));
    EXPECT_TRUE(engine_.expect_line("# UseBook: No")) << engine_.transcript();
    EXPECT_EQ(uci_option("Hash"), "option name Hash type spin default 16 min 8 max 33554432");
    EXPECT_TRUE(engine_.expect_line("option name egbb_dir type string default egbb"));
}

// A bad flag names itself before the usage text; -? asks for the text and is no error.
TEST_F(Engine, UsageErrorsPrintTheUsageAndEndWithStatusTwo) {
    const std::vector<std::vector<std::string>> cases = {
        {"-?"}, {"-bx"}, {"-b"}, {"-hp", "-5"}, {"-dq"}, {"-hz9"}, {"-bf" + std::string(600, 'f')},
    };
    for (const auto& args : cases) {
        ASSERT_TRUE(start(args));
        int status;
        std::vector<std::string> lines = run_to_exit(status);
        const bool asked = args[0] == "-?";
        EXPECT_EQ(status, asked ? 0 : 2) << args[0];
        ASSERT_GE(lines.size(), 16u);
        EXPECT_EQ(lines[lines.size() - 15], "# Usage: " + (dir_ / "velkor").string() + " [flags] [commands]")
            << args[0];
        // The argument as long as a diagnostic may be.
        EXPECT_EQ(lines[lines.size() - 16] == ("# bad flag or value: " + args[0]).substr(0, 257), !asked) << args[0];
        EXPECT_EQ(lines.back(),
                  "#   \"CMD\"     | Run any engine command; the commands run in turn, each to its end, then the "
                  "engine ends");
        EXPECT_EQ(lines[lines.size() - 2],
                  "#   datagen out F positions N [nodes K] [threads T] [seed S] | Append N positions of self-play "
                  "to F, and end");
        EXPECT_EQ(lines[lines.size() - 3],
                  "#   eval FEN  | Print the evaluation of the position term by term, and end");
        EXPECT_EQ(lines[lines.size() - 4],
                  "#   bench network | The same in the Modern search style with the network, with a count of its "
                  "own");
        EXPECT_EQ(lines[lines.size() - 5],
                  "#   bench modern | The same in the Modern search style, with a node count of its own");
        EXPECT_EQ(lines[lines.size() - 6],
                  "#   bench     | Search the bench positions, print the node count and rate, and end");
        EXPECT_EQ(lines[lines.size() - 7], "#   -t<F> <N> | Profile a position for N seconds, F is the FEN string");
    }
}

// Every way of ending and its status: 0 when the run ended as asked, 1 when a command of the
// command line failed, 3 when start-up failed; each failure says why in a line of its own.
TEST_F(Engine, ExitStatusTellsHowTheRunEnded) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string line;  // the start of a line the run prints
    };
    const std::string no_king = "8/8/8/8/8/8/8/8 w - - 0 1";
    const std::vector<Case> cases = {
        {{"eval", MATE_IN_ONE}, 0, "# eval score: "},
        {{"-t", MATE_IN_ONE, "1"}, 0, "1-0 {White mates}"},
        {{"eval", no_king}, 1, "Error (illegal position): " + no_king},
        {{"-t", no_king, "1"}, 1, "Error (illegal position): " + no_king},
        {{"book.bin"}, 1, "Error (Unknown command): book.bin"},
        // As OpenBench asks for openings.
        {{"genfens 3 seed 1 book None ", "quit"}, 0, "info string genfens "},
        {{"genfens 3 seed 1 book missing.epd", "quit"}, 1, "Error (cannot read book): missing.epd"},
        // In turn, each to its end: the search's move is out before "quit".
        {{"uci", "position fen " + std::string(MATE_IN_ONE), "go depth 3", "quit", "eval"}, 0, "bestmove h1h8"},
        // The first failure ends the run.
        {{"position startpos moves e2e5", "eval"}, 1, "Illegal move: e2e5"},
        {{"-ht", "16", "uci", "go sideways", "eval"},
         1,
         "info string Error ('go' parameter not recognized): sideways"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(start(c.args));
        int status;
        std::vector<std::string> lines = run_to_exit(status);
        EXPECT_EQ(status, c.status) << c.args[0];
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(c.line, 0) == 0; }))
            << c.args[0] << ": " << testing::PrintToString(lines);
        // Nothing runs after the failing command.
        if (c.status) {
            EXPECT_EQ(lines.back().find("eval score"), std::string::npos) << c.args[0];
        }
    }
    // A settings file that is there but cannot be read.
    fs::create_directories(dir_ / "velkor.ini");
    ASSERT_TRUE(start({"bench"}));
    int status;
    std::vector<std::string> lines = run_to_exit(status);
    EXPECT_EQ(status, 3);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# cannot read the settings file " + (dir_ / "velkor.ini").string());
}

TEST_F(Engine, EvalOnTheCommandLinePrintsTheTableAndEnds) {
    ASSERT_TRUE(start({"eval", "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R", "b", "KQkq", "-", "0",
                       "1"}));
    int status;
    std::vector<std::string> lines = run_to_exit(status);
    EXPECT_EQ(status, 0);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "# eval score: 96 for White, -96 for the side to move");
}

TEST_F(Engine, ProfileSearchesOnePositionAndEnds) {
    ASSERT_TRUE(start({"-t", MATE_IN_ONE, "1"}));
    int status;
    std::vector<std::string> lines = run_to_exit(status);
    EXPECT_EQ(status, 0);
    auto has = [&](const std::string& text) { return std::find(lines.begin(), lines.end(), text) != lines.end(); };
    EXPECT_TRUE(has("# Profile for 1 sec"));
    EXPECT_TRUE(has("move h1h8"));
    EXPECT_TRUE(has("1-0 {White mates}"));
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(),
                             [](const std::string& l) { return l.find("perft OK") != std::string::npos; }));
}

// The settings file fixes the seed of a limited strength's choices: each start of the engine
// plays the weakest setting's game over again, move for move.
TEST_F(Engine, ASeedInTheSettingsGivesTheSameGameEveryStart) {
    settings("[settings]\nLevelSeed=5\n");
    auto play = [this] {
        EXPECT_TRUE(start());
        engine_.send("uci");
        engine_.send("setoption name UCI_LimitStrength value true");
        engine_.send("setoption name UCI_Elo value 1000");
        engine_.send("ucinewgame");
        std::string moves, best;
        for (int ply = 0; ply < 16; ++ply) {
            engine_.send("position startpos moves" + moves);
            engine_.send("go wtime 600000 btime 600000");
            if (!engine_.expect_prefix("bestmove ", &best)) break;
            moves.append(" ").append(best, 9, best.find(' ', 9) - 9);
        }
        engine_.close_input();
        engine_.wait_exit();
        return moves;
    };
    const std::string first = play();
    EXPECT_EQ(std::count(first.begin(), first.end(), ' '), 16) << first;
    EXPECT_EQ(play(), first);
}
}  // namespace
