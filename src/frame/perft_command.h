// The internal "perft" command: the board's count, stopped by a waiting command or the clock.
#pragma once

#include <cstdint>

#include "board/position.h"

// Counts depths 1..max_depth, one line each, until a count is interrupted.
void perft_command(Position& pos, int max_depth);
// The leaves p.depth plies below p; 0 once a stop is pending or the time is up. It runs the
// waiting command and checks the clock every 20000 nodes.
uint32_t perft_count(Position& pos, PlyState& p);
