// Random openings, for games that make training data: a start (the standard position, a
// Chess960 one or a line of a book), random legal plies from it, and a short search that keeps
// only positions a game can start from and that neither side has won yet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/random.h"
#include "board/position.h"

constexpr int CHESS960_STARTS = 960;

// The FEN of the Chess960 start with White's back rank `white` and Black's `black` (each
// 0..959 in Scharnagl's numbering, 518 the standard one), its castling rights named by the
// rooks' files ("HAha"); out holds FEN_MAX + 1 bytes.
void chess960_fen(int white, int black, char* out);

// The positions of a book file, as FEN: the first four fields of every EPD line with its
// "hmvc" and "fmvn" (or the two counters after the fields), or the position at the end of
// every game of a PGN file (one whose first character is '['). Lines and games the board
// refuses are left out; chess960 reads castling rights as Chess960 writes them. False when the
// file cannot be read.
bool read_opening_book(const char* path, bool chess960, std::vector<std::string>& fens);

// Plays `plies` random legal moves at the board's root; false when the game ends before.
bool play_random_plies(Position& board, Random& rng, int plies);

// Whether a game may start at the board's position: the side to move is not in check and has
// a legal move, and a search of `depth` in the search style scores it within `margin`
// centipawns. The search runs on the board, which must be a position of its own; a command that
// stops it makes the answer false, with the board's stop_pending set.
bool opening_is_balanced(Position& board, int depth, int margin, int32_t style);
