// Static exchange evaluation: the material outcome of the captures on one square,
// found by swapping least valuable attackers without making any move.
#pragma once

#include "board/position.h"

// Exchange values by piece code: the material values, but a knight counts as a bishop.
constexpr int see_value[16] = {0,
                               0,
                               QUEEN_VALUE,
                               QUEEN_VALUE,
                               ROOK_VALUE,
                               ROOK_VALUE,
                               BISHOP_VALUE,
                               BISHOP_VALUE,
                               BISHOP_VALUE,
                               BISHOP_VALUE,
                               PAWN_VALUE,
                               PAWN_VALUE,
                               PAWN_VALUE,
                               PAWN_VALUE,
                               0,
                               0};

// Value for p's side to move of moving its man on from to to; positive is a gain.
int see_move(Position& pos, PlyState& p, int from, int to);
// 0 when p's side to move wins nothing by starting captures on sq, else minus the gain.
int see_square(Position& pos, PlyState& p, int sq);
