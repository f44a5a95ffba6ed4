// The quiescence search at the leaves of the main search: stand pat, captures, queen
// promotions and pushes to the seventh rank; on its first ply also quiet checks and a
// null-move threat test.
#pragma once

#include "board/position.h"

// Score of p for its side to move; with_checks on the first quiescence ply only.
int quiesce(Position& pos, PlyState& p, int alpha, int beta, bool with_checks);
