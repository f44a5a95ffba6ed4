// Attack tables, built once at start-up, and the slider lookups over them.
#pragma once

#include <bit>
#include <cstdint>

#include "board/types.h"

extern Bitboard bit_mask[64];
extern Bitboard king_attacks[64];
extern Bitboard knight_attacks[64];
extern Bitboard pawn_attacks[2][64];  // [WHITE]: diagonally ahead; [BLACK]: diagonally behind
extern Bitboard between[64][64];      // squares strictly between two squares on a line
extern Bitboard king_zone[64];
extern Bitboard knight_reach2[64];
extern Bitboard rook_mask[64];
extern Bitboard bishop_mask[64];
extern Bitboard rook_pseudo[64];
extern Bitboard bishop_pseudo[64];

// Magic multipliers per square (low half, high half) and 32 minus the mask's population;
// constant tables found once by tools/magics.
extern const uint32_t rook_magic[64][2];
extern const uint32_t bishop_magic[64][2];
extern const uint32_t rook_shift[64];
extern const uint32_t bishop_shift[64];

constexpr int ROOK_TABLE_SIZE = 102400;
constexpr int BISHOP_TABLE_SIZE = 5248;
extern uint32_t rook_offset[64];
extern uint32_t bishop_offset[64];
extern Bitboard rook_table[ROOK_TABLE_SIZE];
extern Bitboard bishop_table[BISHOP_TABLE_SIZE];

void init_attack_tables();

// The slot of a masked occupancy in its square's block: two 32-bit products, no 64-bit one.
inline uint32_t magic_index(Bitboard masked, const uint32_t magic[2], uint32_t shift) {
    return (uint32_t(masked) * magic[0] ^ uint32_t(masked >> 32) * magic[1]) >> shift;
}
inline Bitboard rook_attacks(int sq, Bitboard occ) {
    return rook_table[rook_offset[sq] + magic_index(occ & rook_mask[sq], rook_magic[sq], rook_shift[sq])];
}
inline Bitboard bishop_attacks(int sq, Bitboard occ) {
    return bishop_table[bishop_offset[sq] + magic_index(occ & bishop_mask[sq], bishop_magic[sq], bishop_shift[sq])];
}
inline Bitboard queen_attacks(int sq, Bitboard occ) { return rook_attacks(sq, occ) | bishop_attacks(sq, occ); }

// Ray by ray, for filling the tables and for the magic finder: every square up to and
// including the first occupied one on each ray.
Bitboard slider_ray_attacks(int sq, Bitboard occ, bool rook);
// The relevant occupancy of a slider: its empty-board rays without the edge squares.
Bitboard slider_mask(int sq, bool rook);
// The subset of mask selected by the bits of index, k-th lowest mask square for bit k.
Bitboard mask_subset(Bitboard mask, uint32_t index);

// Square of the lowest set bit of a non-empty set.
inline int lsb(Bitboard x) { return std::countr_zero(x); }
inline int popcount(Bitboard x) { return std::popcount(x); }
