#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/position.h"
#include "frame/flags.h"

namespace {
StartupSettings defaults() {
    StartupSettings s{};
    std::snprintf(s.book_file, sizeof s.book_file, "%s", "test.pbk");
    std::snprintf(s.egbb_dir, sizeof s.egbb_dir, "%s", ".");
    s.use_book = 1;
    s.max_hash = 32;
    s.max_pawn_hash = 1000000;
    return s;
}

bool parse(std::vector<std::string> args, StartupSettings& s) {
    args.insert(args.begin(), "velkor");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    return parse_command_line(int(argv.size()), argv.data(), s);
}

TEST(Flags, GoodFlagsSetTheirValues) {
    StartupSettings s = defaults();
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
    ASSERT_TRUE(parse({"-t", "8/8/8/8/8/8/8/K1k5 w - - 0 1", "5"}, s));
    EXPECT_TRUE(s.profile);
    EXPECT_STREQ(s.profile_fen, "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    EXPECT_EQ(s.profile_seconds, 5);
    s = defaults();
    ASSERT_TRUE(parse({"-t8/8/8/8/8/8/8/K1k5 w - - 0 1", "99999999999"}, s));
    EXPECT_EQ(s.profile_seconds * 1000, 2147483000L);  // the milliseconds fit 32 bits
}

TEST(Flags, BenchIsAWordAmongTheFlags) {
    StartupSettings s = defaults();
    ASSERT_TRUE(parse({"-ht", "64", "bench"}, s));
    EXPECT_TRUE(s.bench);
    EXPECT_EQ(s.bench_style, STYLE_CLASSIC);
    EXPECT_EQ(s.max_hash, 64);
    s = defaults();
    EXPECT_FALSE(parse({"benchmark"}, s));
    // A search style's name may follow it, in any case, or "network": the Modern search with the network.
    const struct {
        std::vector<std::string> words;
        int style;
        int evaluation;
    } cases[] = {
        {{"bench", "modern"}, STYLE_MODERN, EVALUATION_CLASSIC},
        {{"bench", "Modern", "-ht", "8"}, STYLE_MODERN, EVALUATION_CLASSIC},
        {{"bench", "classic"}, STYLE_CLASSIC, EVALUATION_CLASSIC},
        {{"bench", "-ht", "8"}, STYLE_CLASSIC, EVALUATION_CLASSIC},
        {{"bench", "Network"}, STYLE_MODERN, EVALUATION_NETWORK},
    };
    for (const auto& c : cases) {
        s = defaults();
        ASSERT_TRUE(parse(c.words, s)) << c.words[1];
        EXPECT_TRUE(s.bench);
        EXPECT_EQ(s.bench_style, c.style) << c.words[1];
        EXPECT_EQ(s.bench_evaluation, c.evaluation) << c.words[1];
    }
    s = defaults();
    EXPECT_FALSE(parse({"bench", "fast"}, s));
    EXPECT_FALSE(parse({"modern"}, s));
}

TEST(Flags, EvalTakesTheFenThatFollows) {
    StartupSettings s = defaults();
    ASSERT_TRUE(parse({"eval", "8/8/8/8/8/8/8/K1k5", "w", "-", "-", "0", "1"}, s));
    EXPECT_TRUE(s.eval);
    EXPECT_STREQ(s.eval_fen, "8/8/8/8/8/8/8/K1k5 w - - 0 1");
    s = defaults();
    ASSERT_TRUE(parse({"eval", "8/8/8/8/8/8/8/K1k5 b - - 0 1", "-hp", "4096"}, s));
    EXPECT_STREQ(s.eval_fen, "8/8/8/8/8/8/8/K1k5 b - - 0 1");
    EXPECT_EQ(s.max_pawn_hash, 4096);
    s = defaults();
    EXPECT_FALSE(parse({"eval"}, s));
    EXPECT_TRUE(parse({"eval", std::string(FEN_MAX, '8')}, s));
    EXPECT_FALSE(parse({"eval", std::string(FEN_MAX + 1, '8')}, s));
    EXPECT_FALSE(parse({"eval", std::string(FEN_MAX - 1, '8'), "w"}, s));
}

TEST(Flags, DatagenTakesWordPairsInAnyOrder) {
    StartupSettings s = defaults();
    ASSERT_TRUE(parse({"datagen", "positions", "1000", "out", "/tmp/d.txt", "-b0"}, s));
    EXPECT_TRUE(s.datagen);
    EXPECT_STREQ(s.datagen_settings.out, "/tmp/d.txt");
    EXPECT_EQ(s.datagen_settings.positions, 1000u);
    EXPECT_EQ(s.datagen_settings.nodes, DATAGEN_DEFAULT_NODES);
    EXPECT_EQ(s.datagen_settings.threads, 1);
    EXPECT_FALSE(s.datagen_settings.seeded);
    EXPECT_EQ(s.use_book, 0);
    s = defaults();
    ASSERT_TRUE(parse({"datagen", "out", "d", "positions", "5", "nodes", "800", "threads", "9", "seed", "42"}, s));
    EXPECT_EQ(s.datagen_settings.nodes, 800u);
    EXPECT_EQ(s.datagen_settings.threads, 9);
    EXPECT_EQ(s.datagen_settings.seed, 42u);
    EXPECT_TRUE(s.datagen_settings.seeded);
    EXPECT_EQ(s.datagen_settings.evaluation, -1);  // as the option stands
    EXPECT_FALSE(s.datagen_settings.eval_file_given);
    s = defaults();
    ASSERT_TRUE(parse({"datagen", "out", "d", "positions", "5", "evaluation", "network", "evalfile", "gen1.vknn"},
                      s));
    EXPECT_EQ(s.datagen_settings.evaluation, EVALUATION_NETWORK);
    EXPECT_TRUE(s.datagen_settings.eval_file_given);
    EXPECT_STREQ(s.datagen_settings.eval_file, "gen1.vknn");
}

TEST(Flags, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"-?"},
        {"-bx"},
        {"-b"},
        {"-b", "-1"},
        {"-hp", "-5"},
        {"-hq5"},
        {"-h"},
        {"-dx"},
        {"-x"},
        {"book.bin"},
        {"-bf"},
        {"-bf", "-b0"},
        {"-bs", "-dir"},
        {"-r"},
        {"-t", "fen"},
        {"-t", "fen", "x"},
        {"-t", "-b0", "5"},
        {"-bf" + std::string(512, 'a')},
        {"-t" + std::string(256, '8'), "5"},
        {"datagen"},
        {"datagen", "out", "d"},
        {"datagen", "positions", "5"},
        {"datagen", "out", "d", "positions", "x5"},
        {"datagen", "out", "d", "positions", "5k"},
        {"datagen", "out", "d", "positions", "5", "nodes", "0"},
        {"datagen", "out", "d", "positions", "5", "threads", "0"},
        {"datagen", "out", "d", "positions", "5", "threads", "257"},
        {"datagen", "out", "d", "positions", "5", "seed"},
        {"datagen", "out", "", "positions", "5"},
        {"datagen", "out", "d", "positions", "5", "evaluation", "best"},
    };
    for (const auto& args : cases) {
        StartupSettings s = defaults();
        EXPECT_FALSE(parse(args, s)) << args[0];
    }
    StartupSettings s = defaults();
    EXPECT_TRUE(parse({"-bf" + std::string(511, 'a'), "-t" + std::string(255, '8'), "1"}, s));
}
}  // namespace
