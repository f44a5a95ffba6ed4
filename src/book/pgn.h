// Games in PGN, read one at a time: the tags a reader of positions needs, each move's text with
// the comment after it, and the game replayed on a board by the engine's own move rules.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board/position.h"

struct PgnMove {
    std::string text;     // as written, "Nf3" or "exd8=Q+"
    std::string comment;  // the comments that follow it, joined by a space
};

struct PgnGame {
    std::string fen;           // the FEN tag; empty for the standard start
    std::string result = "*";  // the Result tag: "1-0", "0-1", "1/2-1/2" or "*"
    std::string variant;       // the Variant tag, empty for standard chess
    std::vector<PgnMove> moves;
};

// Reads the next game of file into game; false at the end of the file. Variations, NAGs, move
// numbers and escaped lines are left out, and so are the comments before the first move.
bool pgn_read_game(std::FILE* file, PgnGame& game);

// Whether the game is one of Chess960 by its Variant tag.
bool pgn_is_chess960(const PgnGame& game);

// Sets board to the game's start (the FEN tag, read as Chess960 when the game is one); false
// when the tag is refused.
bool pgn_set_start(Position& board, const PgnGame& game);

// The game's move at index i, read at the board's position (advance_root plays it); NO_MOVE
// when it is not legal there or the game record is full.
Move pgn_move(Position& board, const PgnGame& game, size_t i);
