// Reading a position from FEN text and writing it back.
#pragma once

#include "board/position.h"

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Parses text into the board and the root record; computes keys, material, pins and check.
// The castling field is read as Chess960 allows when pos.castle_notation marks such a game.
void read_fen(Position& pos, PlyState& root, const char* text);
// Sets the position and resets the game record; false (position untouched) for a text it refuses:
// a malformed board or side field, or a position the board routines cannot handle.
bool set_position(Position& pos, const char* text);
// The position at p, the deepest ply made, as FEN into out (FEN_MAX + 1 bytes); the castling
// rights are named the way the start FEN named them.
void write_fen(const Position& pos, const PlyState& p, char* out);
