// Perft counting and the start-up self-test of the move generator.
#pragma once

#include <cstdint>

#include "board/position.h"

extern uint64_t perft_leaves;

void perft(Position& pos, PlyState& p, int depth);
// Runs the built-in table of test positions; true when every count matches.
bool run_selftest(Position& pos);
// The internal "perft" command: counts depths 1..max_depth, interruptible.
void perft_command(Position& pos, int max_depth);
uint32_t perft_count(Position& pos, PlyState& p);
