// The evaluation of one position told term by term, as the "eval" command prints it.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"

// Evaluates the position at p as `evaluate` would, filling the trace; returns that score. Under
// the network the trace holds the network's score even where a rule decided.
int eval_breakdown(Position& pos, PlyState& p, EvalTrace& trace);
// The trace's score for White, after every step; equal to evaluate's score seen from White.
int breakdown_white_score(const EvalTrace& trace);
// The table as diagnostic lines, every score from White's side; under the network its score,
// the rule that decided instead if any, and the final score.
void print_breakdown(const EvalTrace& trace);
