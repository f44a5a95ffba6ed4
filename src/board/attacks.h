// Attack tables, built once at start-up, and the slider lookups over them.
#pragma once

#include <bit>
#include <cstdint>

#include "board/types.h"

extern Bitboard bit_mask[64];
extern Bitboard clear_mask[64];
extern Bitboard king_attacks[64];
extern Bitboard knight_attacks[64];
extern Bitboard pawn_attacks[2][64];  // [WHITE]: diagonally ahead; [BLACK]: diagonally behind
extern Bitboard between[64][64];      // squares strictly between two squares on a line
extern Bitboard king_zone[64];
extern Bitboard knight_reach2[64];
extern uint32_t castle_mask[64];
extern Bitboard rook_mask[64];
extern Bitboard bishop_mask[64];
extern Bitboard rook_pseudo[64];
extern Bitboard bishop_pseudo[64];

void init_attack_tables();

Bitboard rook_attacks(int sq, Bitboard occ);
Bitboard bishop_attacks(int sq, Bitboard occ);
inline Bitboard queen_attacks(int sq, Bitboard occ) { return rook_attacks(sq, occ) | bishop_attacks(sq, occ); }

// Square of the lowest set bit of a non-empty set.
inline int lsb(Bitboard x) { return std::countr_zero(x); }
inline int popcount(Bitboard x) { return std::popcount(x); }
