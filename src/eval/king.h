// King safety and passed pawns: the second half of the term pass, after the piece loops.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"

// Attack weight by the number of pieces bearing on the king; larger counts read the last entry.
constexpr int attack_weight(int attackers) { return attack_weight_table[attackers < 15 ? attackers : 15]; }

// Weak squares, king placement, shelter and castling prospects, and the kings' safe moves.
void eval_kings(const Position& pos, const PlyState& p, EvalContext& ec);
// Passed pawns: connection, free path, king distances and the rule of the square.
void eval_passers(const Position& pos, const PlyState& p, EvalContext& ec);
// The attack-table part of king safety, then each side's safety into its middle game.
void eval_king_attacks(EvalContext& ec);
