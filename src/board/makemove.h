// Make and unmake with incremental keys, null moves and the repetition test.
#pragma once

#include "board/position.h"

// Plays a legal move of p into the next ply record.
void make_move(Position& pos, PlyState& p, Move move);
// Takes the same move back; only the shared board and the key history change.
void unmake_move(Position& pos, PlyState& p, Move move);
void make_null(Position& pos, PlyState& p);
void unmake_null(Position& pos, PlyState& p);
bool is_repetition(const Position& pos, const PlyState& p);
// Adds to p.check the enemy sliders that give check and records the pins of p's side to move.
void find_pins_and_checks(Position& pos, PlyState& p);
