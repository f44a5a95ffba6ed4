// Piece placement, mobility and the attack maps of one evaluation.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"

// Bishop pattern squares by colour and bishop square: enemy pawns that trap it, own pawns that block it.
extern Bitboard trapped_bishop[2][64];
extern Bitboard blocked_bishop[2][64];

void piece_tables_init();
// King areas, the piece loops of both colours, the attack maps and the opposite-bishops flag.
void eval_pieces(const Position& pos, const PlyState& p, EvalContext& ec);
// Blocked central pawns and space; they need the finished attack maps, king moves included.
void eval_space(const Position& pos, EvalContext& ec);
