// The "eval" command: the evaluation of the game's position, term by term.
#pragma once

#include "board/position.h"

// Prints the breakdown of the position at the root; during a search (`searching`) the root is
// set up apart and evaluated with tables of its own, so the search sees nothing of it.
void print_evaluation(Position& pos, bool searching);
