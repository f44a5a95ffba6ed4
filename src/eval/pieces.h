// Piece placement, mobility and the attack maps of one evaluation.
#pragma once

#include "board/position.h"
#include "eval/evaluate.h"

// Bishop pattern squares by colour and bishop square: enemy pawns that trap it, own pawns that block it.
extern Bitboard trapped_bishop[2][64];
extern Bitboard blocked_bishop[2][64];

void piece_tables_init();
// King areas, the piece loops of both colours, the attack maps and the opposite-bishops flag;
// the trace hears of each piece type.
template <class Trace>
void eval_pieces(const Position& pos, const PlyState& p, EvalContext& ec, Trace& trace);
inline void eval_pieces(const Position& pos, const PlyState& p, EvalContext& ec) {
    NoTrace quiet;
    eval_pieces(pos, p, ec, quiet);
}
// Blocked central pawns, then space; space needs the finished attack maps, king moves included.
void eval_blocked_centre(const Position& pos, EvalContext& ec);
void eval_space(EvalContext& ec);
