// The limits of a chosen strength along its scale, and the choice among the lines searched.
#include <gtest/gtest.h>

#include <array>

#include "search/level.h"

namespace {

LevelLines lines_scored(std::initializer_list<int> scores) {
    LevelLines lines{};
    for (int score : scores) {
        lines.line[lines.count] = {Move(lines.count + 1), NO_MOVE, score};
        ++lines.count;
    }
    return lines;
}

// How often each line is chosen over a run of draws, as the think draws them.
std::array<int, 8> choices(const LevelLines& lines, int elo, int draws = 4000) {
    std::array<int, 8> count{};
    for (int i = 0; i < draws; ++i) ++count[level_choose(lines, level_limits(elo), level_mix(uint64_t(i)))];
    return count;
}

TEST(Level, AStrongerSettingSearchesDeeperAndFartherAndChoosesMoreNarrowly) {
    LevelLimits last = level_limits(ELO_MIN);
    EXPECT_GT(last.margin, 0);
    EXPECT_GT(last.lines, 1);
    for (int elo = ELO_MIN + 100; elo < ELO_MAX; elo += 100) {
        const LevelLimits l = level_limits(elo);
        EXPECT_GE(l.depth, last.depth) << elo;
        EXPECT_GT(l.nodes, last.nodes) << elo;
        EXPECT_LE(l.margin, last.margin) << elo;
        EXPECT_GE(l.lines, 1) << elo;
        EXPECT_GT(l.temperature, 0) << elo;
        last = l;
    }
    // The top of the scale is the full engine: no limit and no chance.
    const LevelLimits full = level_limits(ELO_MAX);
    EXPECT_EQ(full.depth, 0);
    EXPECT_EQ(full.nodes, 0u);
    EXPECT_EQ(full.margin, 0);
    // Below the scale the weakest setting holds.
    EXPECT_EQ(level_limits(ELO_MIN - 500).nodes, level_limits(ELO_MIN).nodes);
}

TEST(Level, ChoosesWithinTheMarginLikelierTheBetterTheScore) {
    const LevelLimits weakest = level_limits(ELO_MIN);
    const LevelLines lines = lines_scored({50, 40, 0, 50 - weakest.margin, 49 - weakest.margin - 1000});
    const std::array<int, 8> count = choices(lines, ELO_MIN);
    EXPECT_GT(count[0], count[1]);
    EXPECT_GT(count[1], count[2]);
    EXPECT_GT(count[2], count[3]);
    EXPECT_GT(count[3], 0);
    EXPECT_EQ(count[4], 0) << "beyond the margin";
    // A narrower margin keeps to the better lines.
    const std::array<int, 8> stronger = choices(lines, 2000);
    EXPECT_GT(stronger[0], count[0]);
    EXPECT_EQ(stronger[3], 0);
}

TEST(Level, AMateFoundAndTheFullEngineAlwaysTakeTheBestLine) {
    const std::array<int, 8> mate = choices(lines_scored({MATE - 3, MATE - 5, MATE - 7}), ELO_MIN, 500);
    EXPECT_EQ(mate[0], 500);
    const std::array<int, 8> full = choices(lines_scored({40, 40, 39}), ELO_MAX, 500);
    EXPECT_EQ(full[0], 500);
    EXPECT_EQ(choices(lines_scored({-100}), ELO_MIN, 100)[0], 100);
}

}  // namespace
