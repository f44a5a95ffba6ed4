// The data generation: exact counts, sound lines, appending, and one seed on one thread giving
// one file; several threads together under the thread sanitizer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "frame/datagen.h"
#include "frame/engine_fixture.h"

namespace {

constexpr uint64_t TEST_NODES = 400;

// A file that cannot be opened gives an empty list, not an error, so callers must check the number
// of lines.
std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Makes an empty file of its own and removes it at the end of the scope, also when an ASSERT
// leaves the test early. Do not copy it: the first copy destroyed would delete the file for both.
struct TempFile {
    std::string path;
    TempFile() {
        // An array and not a pointer to a literal, because mkstemp writes the real name over the
        // X's.
        char name[] = "/tmp/velkor_datagen_XXXXXX";
        close(mkstemp(name));
        path = name;
    }
    ~TempFile() { std::remove(path.c_str()); }
};

DatagenSettings settings_for(const std::string& path, uint64_t positions, int threads, uint64_t seed) {
    DatagenSettings s{};
    std::snprintf(s.out, sizeof s.out, "%s", path.c_str());
    s.positions = positions;
    s.nodes = TEST_NODES;
    s.threads = threads;
    s.seed = seed;
    s.seeded = true;
    return s;
}

// "FEN | score | result": a position the engine accepts, not in check, a score short of any
// mate, a result from the three.
void expect_sound(const std::vector<std::string>& lines) {
    // A position apart from the engine's, so setting up each line leaves the engine's board alone.
    auto pos = std::make_unique<Position>();
    const std::set<std::string> results = {"0.0", "0.5", "1.0"};
    for (const std::string& line : lines) {
        // The first and the last separator. Requiring b > a means there are two, and so three
        // fields.
        const size_t a = line.find(" | "), b = line.rfind(" | ");
        ASSERT_TRUE(a != std::string::npos && b > a) << line;
        ASSERT_TRUE(set_position(*pos, line.substr(0, a).c_str())) << line;
        EXPECT_FALSE(pos->ply[0].check) << line;
        // With separators at 50 and 55 the score is the 55 - 50 - 3 = 2 characters from 53.
        std::istringstream score_text(line.substr(a + 3, b - a - 3));
        int score = 0;
        ASSERT_TRUE(score_text >> score) << line;
        EXPECT_LT(std::abs(score), TB_WIN_BOUND) << line;
        EXPECT_TRUE(results.count(line.substr(b + 3))) << line;
    }
}

TEST(Datagen, OneSeedOnOneThreadRepeatsItselfAndTheFileIsAppendedTo) {
    started_engine();
    StdoutCapture capture;
    TempFile file, other;
    ASSERT_TRUE(run_datagen(settings_for(file.path, 120, 1, 5)));
    // The same settings and file again: the run must add its 120 lines after the first 120, not
    // replace them.
    ASSERT_TRUE(run_datagen(settings_for(file.path, 120, 1, 5)));
    ASSERT_TRUE(run_datagen(settings_for(other.path, 120, 1, 6)));
    const std::vector<std::string> lines = read_lines(file.path);
    ASSERT_EQ(lines.size(), 240u);
    EXPECT_TRUE(std::equal(lines.begin(), lines.begin() + 120, lines.begin() + 120));
    // Another seed must give other lines, or the equality above would prove nothing about the
    // seed.
    EXPECT_NE(read_lines(other.path), std::vector<std::string>(lines.begin(), lines.begin() + 120));
    expect_sound(lines);
}

TEST(Datagen, ThreadsTogetherWriteTheExactCount) {
    started_engine();
    StdoutCapture capture;
    TempFile file;
    // 200 does not divide by 3, so equal shares would miss the total: 3 * 66 = 198 and 3 * 67 =
    // 201.
    ASSERT_TRUE(run_datagen(settings_for(file.path, 200, 3, 9)));
    const std::vector<std::string> lines = read_lines(file.path);
    EXPECT_EQ(lines.size(), 200u);
    expect_sound(lines);
}

TEST(Datagen, AFileThatCannotBeOpenedIsRefused) {
    started_engine();
    EXPECT_FALSE(run_datagen(settings_for("/nonexistent/folder/data.txt", 10, 1, 1)));
}

// The word pairs come in any order; a missing pair, a key it does not know or a value it cannot
// take refuses the line.
TEST(Datagen, TakesItsWordPairsInAnyOrder) {
    // The line is taken by value because strtok writes into it. The words point into that copy,
    // which dies on return, so the settings must hold their own text.
    const auto read = [](std::string line, DatagenSettings& d) {
        std::vector<char*> words;
        for (char* w = std::strtok(line.data(), " "); w; w = std::strtok(nullptr, " ")) words.push_back(w);
        return read_datagen_words(words.data(), int(words.size()), d);
    };
    // One object serves all the reads and starts without values here, so the defaults checked
    // below must be filled in by the read itself.
    DatagenSettings d;
    ASSERT_TRUE(read("datagen positions 1000 out /tmp/d.txt", d));
    EXPECT_STREQ(d.out, "/tmp/d.txt");
    EXPECT_EQ(d.positions, 1000u);
    EXPECT_EQ(d.nodes, DATAGEN_DEFAULT_NODES);
    EXPECT_EQ(d.threads, 1);
    EXPECT_FALSE(d.seeded);
    EXPECT_EQ(d.evaluation, -1);  // as the option stands
    ASSERT_TRUE(read("datagen out d positions 5 nodes 800 threads 9 seed 42", d));
    EXPECT_EQ(d.nodes, 800u);
    EXPECT_EQ(d.threads, 9);
    EXPECT_EQ(d.seed, 42u);
    EXPECT_TRUE(d.seeded);
    EXPECT_FALSE(d.eval_file_given);
    ASSERT_TRUE(read("datagen out d positions 5 evaluation network evalfile gen1.vknn", d));
    EXPECT_EQ(d.evaluation, EVALUATION_NETWORK);
    EXPECT_TRUE(d.eval_file_given);
    EXPECT_STREQ(d.eval_file, "gen1.vknn");
    // Numbers must be whole words: "5k" is refused, not read as 5. 257 threads are too many where
    // 9 were accepted, and "seed" at the end has no value.
    for (const char* bad :
         {"datagen", "datagen out d", "datagen positions 5", "datagen out d positions x5",
          "datagen out d positions 5k", "datagen out d positions 5 nodes 0", "datagen out d positions 5 threads 0",
          "datagen out d positions 5 threads 257", "datagen out d positions 5 seed",
          "datagen out d positions 5 evaluation best", "datagen out d positions 5 colour white"})
        EXPECT_FALSE(read(bad, d)) << bad;
}

}  // namespace
