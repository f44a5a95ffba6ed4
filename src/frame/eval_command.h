// The "eval" command: the evaluation of the game's position, or of a FEN, term by term.
#pragma once

#include "board/position.h"

// Prints the breakdown of the position at the root, or of the position of fen (the game stays
// as it is; a FEN it refuses is an error line). During a search (`searching`) the position is
// set up apart and evaluated with tables of its own, so the search sees nothing of it.
void print_evaluation(Position& pos, bool searching, const char* fen = nullptr);
