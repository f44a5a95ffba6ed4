// Reading a position from FEN text.
#pragma once

#include "board/position.h"

inline constexpr const char* START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Parses text into the board and the root record; computes keys, material, pins and check.
void read_fen(Position& pos, PlyState& root, const char* text);
// Sets the position and resets the game record; false (position untouched) for a text it refuses:
// a malformed board or side field, or a position the board routines cannot handle.
bool set_position(Position& pos, const char* text);
