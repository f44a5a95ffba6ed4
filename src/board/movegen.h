// Legal move generation: pins, king safety and en passant are settled while generating,
// so no move is tested after it is made.
#pragma once

#include "board/position.h"

// Captures and queen promotions; the side to move must not be in check.
MoveEntry* gen_captures(Position& pos, PlyState& p, MoveEntry* start);
// Every other move, under-promotions and castling included; not in check.
MoveEntry* gen_quiet(Position& pos, PlyState& p, MoveEntry* start);
// Every legal move when in check; a null start means p.move_list.
MoveEntry* gen_evasions(Position& pos, PlyState& p, MoveEntry* start);
// True when a man of the side other than us attacks sq, with occ as the occupied squares.
bool square_attacked(const Position& pos, int sq, int us, Bitboard occ);

// The complete legal list of p, from p.move_list to the next ply's move_list.
MoveEntry* generate_all(Position& pos, PlyState& p);
