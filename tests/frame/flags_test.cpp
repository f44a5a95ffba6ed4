// The command-line flags: their values, values as the next argument, the profile, "bench"
// and "eval" words, and usage errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "frame/flags.h"

namespace {
// Gives every test the same known start, so a changed field can only come from the parsed
// arguments. The braces initialise the fields not named below before the chosen ones are written.
StartupSettings defaults() {
    StartupSettings s{};
    std::snprintf(s.book_file, sizeof s.book_file, "%s", "test.pbk");
    std::snprintf(s.egbb_dir, sizeof s.egbb_dir, "%s", ".");
    s.use_book = 1;
    s.max_hash = 32;
    s.max_pawn_hash = 1000000;
    return s;
}

// The arguments live on after the call, as a process's do: the settings point into them.
bool parse(const std::vector<std::string>& args, StartupSettings& s) {
    // Each call overwrites this list, so pointers that an earlier parse left in a settings object
    // must not be read after the next one.
    static std::vector<std::string> held;
    held = args;
    // The program's name takes argv[0], so the first real argument stands at index 1.
    held.insert(held.begin(), "velkor");
    std::vector<char*> argv;
    // The pointers are taken only after the insertion, since inserting moves the strings and would
    // leave earlier pointers stale.
    for (auto& a : held) argv.push_back(a.data());
    return parse_command_line(int(argv.size()), argv.data(), s);
}

TEST(Flags, GoodFlagsSetTheirValues) {
    StartupSettings s = defaults();
    // Covers the ways to write a flag: value attached (-b0), value as the next argument (-hp 5000)
    // and a slash in place of the dash (/ht64).
    ASSERT_TRUE(parse({"-b0", "-bfbook.bin", "-bs/egbb", "-hp", "5000", "/ht64", "-r", "0", "-pxyz", "-dfanything",
                       "-dc"},
                      s));
    EXPECT_EQ(s.use_book, 0);
    EXPECT_STREQ(s.book_file, "book.bin");
    EXPECT_STREQ(s.egbb_dir, "/egbb");
    EXPECT_EQ(s.max_pawn_hash, 5000);
    EXPECT_EQ(s.max_hash, 64);
    EXPECT_TRUE(s.low_priority);
    EXPECT_FALSE(s.profile);
}

TEST(Flags, ValuesMayFollowAsTheNextArgumentAndTheLastFlagWins) {
    StartupSettings s = defaults();
    ASSERT_TRUE(parse({"-b", "0", "-b7", "-bf", "first", "-bfsecond", "-ht2048"}, s));
    // -b 0 turns the book off, then -b7 turns it on again: a nonzero number is stored as 1, not as
    // 7.
    EXPECT_EQ(s.use_book, 1);
    EXPECT_STREQ(s.book_file, "second");
    EXPECT_EQ(s.max_hash, 2048);  // the range check is the Hash option's
    // An absolute path starts with '/': as the next argument it is a value, not a flag.
    s = defaults();
    ASSERT_TRUE(parse({"-bf", "/usr/share/games/gnuchess/book.bin", "-bs", "/usr/share/gaviotatb"}, s));
    EXPECT_STREQ(s.book_file, "/usr/share/games/gnuchess/book.bin");
    EXPECT_STREQ(s.egbb_dir, "/usr/share/gaviotatb");
}

TEST(Flags, ProfileTakesAFenAndSeconds) {
    StartupSettings s = defaults();
    // The FEN is one argument with its spaces inside, and the seconds must follow as an argument
    // of their own.
    ASSERT_TRUE(parse({"-t", "8/8/8/8/8/8/8/K1k5 w - - 0 1", "5"}, s));
    EXPECT_TRUE(s.profile);
    EXPECT_STREQ(s.profile_fen, "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(s.profile_seconds, 5);
    s = defaults();
    ASSERT_TRUE(parse({"-t8/8/8/8/8/8/8/K1k5 w - - 0 1", "99999999999"}, s));
    // The huge number is cut to 2147483 seconds, the most whole seconds whose milliseconds stay
    // within 2147483647.
    EXPECT_EQ(s.profile_seconds * 1000, 2147483000L);  // the milliseconds fit 32 bits
}

// Every other argument is a command line, but for the words that "bench" and "eval" take.
TEST(Flags, ArgumentsThatAreNoFlagsAreCommands) {
    const std::string fen = "8/8/8/8/8/8/8/K1k5 w - - 0 1";
    // Each case pairs the arguments with the commands they must become. A command word gathers the
    // words it knows, so "bench Modern" is one command but "bench", "fast" are two. The "-" fields
    // of a FEN and the path /tmp/d.txt stay words though they begin like flags, while -hp and -b0
    // after them are flags again and leave no command.
    const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
        {{"-ht", "64", "bench"}, {"bench"}},
        {{"bench", "Modern", "-ht", "8"}, {"bench Modern"}},
        {{"bench", "Network"}, {"bench Network"}},
        {{"datagen", "positions", "1000", "out", "/tmp/d.txt", "-b0", "quit"},
         {"datagen positions 1000 out /tmp/d.txt", "quit"}},
        {{"bench", "classic", "eval"}, {"bench classic", "eval"}},
        {{"bench", "fast"}, {"bench", "fast"}},
        {{"eval", "8/8/8/8/8/8/8/K1k5", "w", "-", "-", "0", "1", "-hp", "4096"}, {"eval " + fen}},
        {{"eval", fen, "quit"}, {"eval " + fen, "quit"}},
        {{"genfens 4 seed 1 book None ", "quit"}, {"genfens 4 seed 1 book None ", "quit"}},
        {{"uci", "setoption name Hash value 16", "go depth 5"},
         {"uci", "setoption name Hash value 16", "go depth 5"}},
    };
    for (const auto& [args, commands] : cases) {
        StartupSettings s = defaults();
        ASSERT_TRUE(parse(args, s)) << args[0];
        EXPECT_EQ(s.commands, commands) << args[0];
    }
    StartupSettings s = defaults();
    ASSERT_TRUE(parse({"-ht", "64", "bench", "-hp", "4096"}, s));
    EXPECT_EQ(s.max_hash, 64);
    EXPECT_EQ(s.max_pawn_hash, 4096);
    // The limit counts the joined text: FEN_MAX characters pass and one more fails. FEN_MAX - 1
    // characters, a space and "w" make FEN_MAX + 1, so they fail too, and the fault names the
    // command, not the word.
    EXPECT_TRUE(parse({"eval", std::string(FEN_MAX, '8')}, s));
    EXPECT_FALSE(parse({"eval", std::string(FEN_MAX + 1, '8')}, s));
    EXPECT_FALSE(parse({"eval", std::string(FEN_MAX - 1, '8'), "w"}, s));
    EXPECT_STREQ(s.fault, "eval");
}

TEST(Flags, UsageErrors) {
    // The faulty flag must come first in each case, because the loop expects the fault to be
    // args[0]. For "-b", "-1" the fault is thus the flag, not its value. An argument that begins
    // with a dash is not taken as a text value, so "-bf", "-b0" lacks one.
    const std::vector<std::vector<std::string>> cases = {
        {"-bx"},
        {"-b"},
        {"-b", "-1"},
        {"-hp", "-5"},
        {"-hq5"},
        {"-h"},
        {"-dx"},
        {"-x"},
        {"-bf"},
        {"-bf", "-b0"},
        {"-bs", "-dir"},
        {"-r"},
        {"-t", "fen"},
        {"-t", "fen", "x"},
        {"-t", "-b0", "5"},
        {"-bf" + std::string(512, 'a')},
        {"-t" + std::string(256, '8'), "5"},
    };
    for (const auto& args : cases) {
        StartupSettings s = defaults();
        EXPECT_FALSE(parse(args, s)) << args[0];
        EXPECT_STREQ(s.fault, args[0].c_str());
    }
    StartupSettings s = defaults();
    // Asking for help is no error: the parse succeeds, and only the usage field tells the caller.
    ASSERT_TRUE(parse({"-?"}, s));
    EXPECT_TRUE(s.usage);
    s = defaults();
    // The longest texts that fit, 511 and 255 characters; the cases above show that 512 and 256
    // are refused.
    EXPECT_TRUE(parse({"-bf" + std::string(511, 'a'), "-t" + std::string(255, '8'), "1"}, s));
}
}  // namespace
