// A limited strength: how deep and how far a think at a chosen Elo searches, and its choice
// among the best lines it found, by score and chance.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "search/search.h"

constexpr int ELO_MIN = 1000;
constexpr int ELO_MAX = 2880;  // the full engine, whose search the limit then leaves alone

// What a think at an Elo may search: iterations at most, nodes about, and how many of the
// root's best lines it searches to choose among; the choice takes the lines within margin
// centipawns of the best, likelier the better they score by weights of temperature.
struct LevelLimits {
    int32_t depth;   // 0: no limit
    uint64_t nodes;  // 0: no limit
    int32_t lines;
    int32_t margin;
    int32_t temperature;
};
LevelLimits level_limits(int elo);

// A root move of the lines an iteration searched in full: its score and its expected reply.
struct LevelLine {
    Move move;
    Move reply;
    int32_t score;
};
struct LevelLines {
    int32_t count;
    LevelLine line[MULTI_PV_MAX];
};

// The index of the chosen line among lines (best first, count > 0), drawn with the random
// word; a mate found is always played.
int level_choose(const LevelLines& lines, const LevelLimits& limits, uint64_t random);

// A well-mixed 64-bit word of x (splitmix64's finaliser): the same x, the same word.
uint64_t level_mix(uint64_t x);
