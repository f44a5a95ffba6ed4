// Moves as coordinate text and short algebraic notation, and playing a move given as text.
#pragma once

#include "board/position.h"

// Coordinate text ("e2e4", "e7e8Q", "0000"), castling in the position's notation; out holds
// at least 6 bytes.
void move_to_text(const Position& pos, Move move, char* out);
// The same for UCI, which writes the promotion letter in lower case ("e7e8q").
void move_to_uci_text(const Position& pos, Move move, char* out);
// A coordinate text in UCI's case, in place.
void text_to_uci_case(char* text);
// True when text, in any case, names the move: its coordinate text, and for castling also the
// king's move, the king taking its own rook and the words O-O and O-O-O. Called in list
// order, the first move named wins: a king step comes before a castling it could be read as.
bool move_named_by(const Position& pos, Move move, const char* text);
// Short algebraic text of a legal move of p; p's complete legal list must be present.
void move_to_san(Position& pos, PlyState& p, Move move, char* out);
// The legal move of p named by text in short algebraic notation, as games are written (check
// marks and annotations after it, "0-0" for "O-O" and a promotion without its '=' allowed), or
// in coordinates; NO_MOVE when none is. Generates p's legal list.
Move move_from_san(Position& pos, PlyState& p, const char* text);
// Plays the root move named by text; 1 on success, 0 when no legal move matches.
int FAdvance(Position& pos, const char* text);
// Plays a legal move of the root, found in its list, and records it in the game; the record
// must have room for it (fewer than GAME_MAX_MOVES moves).
void advance_root(Position& pos, MoveEntry played);
