// Perft counting and the start-up self-test of the move generator.
#pragma once

#include <cstdint>

#include "board/position.h"

extern uint64_t perft_leaves;

// Adds the leaves of depth plies below p to perft_leaves.
void perft(Position& pos, PlyState& p, int depth);
// Runs the built-in table of test positions; true when every count matches.
bool run_selftest(Position& pos);
// The FEN of the self-test's row i, null past the last row.
const char* selftest_fen(int i);
