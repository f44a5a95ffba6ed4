// The bench: a fixed set of positions, each searched to a fixed depth from fresh tables. Its
// node count is the search's signature (the same for the same code on every machine and
// run); its speed is the engine's node rate.
#pragma once

#include <cstdint>
#include <span>

#include "board/position.h"

constexpr int BENCH_DEPTH = 9;
// The modern style prunes so much more that it searches deeper for a signature of a like size.
constexpr int BENCH_DEPTH_MODERN = 13;
constexpr int bench_depth(int32_t style) { return style == STYLE_MODERN ? BENCH_DEPTH_MODERN : BENCH_DEPTH; }
constexpr int BENCH_HASH_MEGABYTES = 16;
constexpr long BENCH_PAWN_HASH_BYTES = 1 << 20;

// Searches every bench position to depth on one thread in the search style (each style has a
// signature of its own) and prints a line for each, then the totals ending in
// "<N> nodes <M> nps"; returns N. The game is left as it was; the transposition table is left
// at the bench's size and is rebuilt from "Hash" at the next think.
uint64_t run_bench(int depth = BENCH_DEPTH, int32_t style = STYLE_CLASSIC, int32_t evaluation = EVALUATION_CLASSIC);
// The bench a word after "bench" names: a search style ("modern"), or "network", the Modern
// search with the network; false, leaving both, for any other word.
bool bench_named(const char* word, int32_t& style, int32_t& evaluation);
// The positions the bench searches, for tests that want positions of every kind.
std::span<const char* const> bench_positions();
