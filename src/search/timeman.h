// Time control and the allotment of thinking time. Times are milliseconds; limits are
// absolute ticks of a 32-bit counter that wraps, so they are compared by signed difference.
#pragma once

#include <cstdint>

#include "base/clock.h"
#include "board/position.h"

// "level": control_moves 0 a whole-game control with increment, else moves per control (1 included);
// moves_to_go, when the interface counts them (UCI), else 0: the game record counts them.
void set_time_control(Position& pos, int control_moves, int base_ms, int increment_ms, int moves_to_go = 0);
// "st": a fixed time per move in milliseconds.
void set_move_time(Position& pos, int ms);
// Base time and reserve from the clock in pos.sc.tm_us, which keeps back the move overhead of
// this move; real_move: a ponder hit on the predicted move.
void allot_time(Position& pos, bool real_move);
// Sets time_up once the search has used its time (or its node budget).
void time_check(Position& pos);
// The reference score of a think before its first report: every score is at or above it, so
// the first report sets the reference, and a score falls only below what the search has found.
constexpr int NO_REFERENCE_SCORE = -INFINITY_SCORE;
// The root's new report score moves the reference and may spend reserve; call before the
// report's output, with the root's best move in ply[0].pv.
void report_time_effects(Position& pos, int score);
// Timed thinks, between iterations: false when the next iteration would not finish in time;
// a fixed time per move always goes on, since the limit ends the search anyway.
bool iteration_time_left(Position& pos);
