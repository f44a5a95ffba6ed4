// The attack tables, built once at start-up: the leapers' attacks, the lines between squares,
// king zones, and the magic lookup tables of the sliders.
#include "board/attacks.h"

#include <cstdlib>
#include <initializer_list>

// Builds the tables behind the attack lookups from square geometry and the fixed magic numbers.
// init_attack_tables must run before the first lookup or position read, since until then the
// arrays hold zeros. It makes the slider masks first, has fill_slider_table walk the rays for
// every occupancy of each mask, and then fills the leaper, line and king-zone tables. The ray
// walkers use none of these tables, so they also work before the build.
Bitboard bit_mask[64];
Bitboard king_attacks[64];
Bitboard knight_attacks[64];
Bitboard pawn_attacks[2][64];
Bitboard between[64][64];
Bitboard king_zone[64];
Bitboard knight_reach2[64];
Bitboard rook_mask[64];
Bitboard bishop_mask[64];
Bitboard rook_pseudo[64];
Bitboard bishop_pseudo[64];
uint32_t rook_offset[64];
uint32_t bishop_offset[64];
Bitboard rook_table[ROOK_TABLE_SIZE];
Bitboard bishop_table[BISHOP_TABLE_SIZE];

namespace {

constexpr int ROOK_DIRS[4][2] = {{0, 1}, {0, -1}, {1, 0}, {-1, 0}};
constexpr int BISHOP_DIRS[4][2] = {{1, 1}, {-1, 1}, {1, -1}, {-1, -1}};

bool on_board(int file, int rank) { return file >= 0 && file < 8 && rank >= 0 && rank < 8; }

void fill_slider_table(bool rook, const Bitboard* mask, const uint32_t (*magic)[2], const uint32_t* shift,
                       uint32_t* offset, Bitboard* table, Bitboard* pseudo) {
    uint32_t counter = 0;
    for (int sq = 0; sq < 64; ++sq) {
        offset[sq] = counter;
        // Each square owns a block of 2^(32 - shift) slots starting at offset[sq]. A shift of 20
        // gives 4096 slots, one for each subset of a 12-square mask.
        uint32_t size = 1u << (32 - shift[sq]);
        for (uint32_t j = 0; j < size; ++j) {
            Bitboard occ = mask_subset(mask[sq], j);
            // Stored through the same magic_index that the lookups use, so writing and reading
            // agree. Two subsets may share a slot only if their attacks are equal; otherwise the
            // later would silently replace the earlier.
            table[counter + magic_index(occ, magic[sq], shift[sq])] = slider_ray_attacks(sq, occ, rook);
        }
        // An empty occupancy gives index 0 under any multiplier, so the block's first slot holds
        // the attacks on an empty board.
        pseudo[sq] = table[counter];
        counter += size;
    }
}

}  // namespace

Bitboard slider_ray_attacks(int sq, Bitboard occ, bool rook) {
    const int(*dirs)[2] = rook ? ROOK_DIRS : BISHOP_DIRS;
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        int f = file_of(sq) + dirs[d][0], r = rank_of(sq) + dirs[d][1];
        for (; on_board(f, r); f += dirs[d][0], r += dirs[d][1]) {
            Bitboard b = Bitboard(1) << make_square(f, r);
            result |= b;
            // The blocker is already in the set, whatever its colour, so a caller that wants moves
            // must remove its own men.
            if (occ & b) break;
        }
    }
    return result;
}

// A rook on a1 gets a2 to a7 and b1 to g1, 12 squares. A man on a8 or h1 cannot shorten the ray,
// so leaving those squares out keeps the tables small.
Bitboard slider_mask(int sq, bool rook) {
    const int(*dirs)[2] = rook ? ROOK_DIRS : BISHOP_DIRS;
    Bitboard result = 0;
    for (int d = 0; d < 4; ++d) {
        // A square belongs to the mask while the ray goes on beyond it.
        int f = file_of(sq) + dirs[d][0], r = rank_of(sq) + dirs[d][1];
        for (; on_board(f + dirs[d][0], r + dirs[d][1]); f += dirs[d][0], r += dirs[d][1])
            result |= Bitboard(1) << make_square(f, r);
    }
    return result;
}

Bitboard mask_subset(Bitboard mask, uint32_t index) {
    Bitboard result = 0;
    // Each turn handles the lowest square left in mask and then drops it. Index 5 (binary 101)
    // selects the lowest and the third-lowest square.
    for (int k = 0; mask; ++k, mask &= mask - 1)
        if (index >> k & 1) result |= mask & (0 - mask);
    return result;
}

void init_attack_tables() {
    for (int sq = 0; sq < 64; ++sq) {
        rook_mask[sq] = slider_mask(sq, true);
        bishop_mask[sq] = slider_mask(sq, false);
    }
    fill_slider_table(true, rook_mask, rook_magic, rook_shift, rook_offset, rook_table, rook_pseudo);
    fill_slider_table(false, bishop_mask, bishop_magic, bishop_shift, bishop_offset, bishop_table, bishop_pseudo);

    for (int sq = 0; sq < 64; ++sq) bit_mask[sq] = Bitboard(1) << sq;
    for (auto& row : between)
        for (Bitboard& b : row) b = 0;
    constexpr int KING_STEPS[8] = {1, -1, 8, -8, 7, -7, 9, -9};
    constexpr int KNIGHT_STEPS[8] = {15, 17, 10, 6, -6, -10, -17, -15};
    for (int sq = 0; sq < 64; ++sq) {
        king_attacks[sq] = knight_attacks[sq] = 0;
        for (int i = 0; i < 8; ++i) {
            int t = sq + KING_STEPS[i];
            // The distance test rejects steps that wrap round the board's edge: from h1 (7), +1
            // gives a2 (8), which is 7 files and 1 rank away.
            if (t >= 0 && t < 64 && std::abs(file_of(t) - file_of(sq)) + std::abs(rank_of(t) - rank_of(sq)) <= 2)
                king_attacks[sq] |= bit_mask[t];
            t = sq + KNIGHT_STEPS[i];
            if (t >= 0 && t < 64 && std::abs(file_of(t) - file_of(sq)) + std::abs(rank_of(t) - rank_of(sq)) == 3)
                knight_attacks[sq] |= bit_mask[t];
        }
        for (int to = 0; to < 64; ++to) {
            int df = file_of(to) - file_of(sq), dr = rank_of(to) - rank_of(sq);
            if (to == sq || !(df == 0 || dr == 0 || std::abs(df) == std::abs(dr))) continue;
            int step = (dr > 0 ? 8 : dr < 0 ? -8 : 0) + (df > 0 ? 1 : df < 0 ? -1 : 0);
            // Both squares lie on one line, so the steps are sure to hit `to`. From a1 to c3 the
            // step is 9 and only b2 is added; neighbours and unaligned pairs stay empty.
            for (int s = sq + step; s != to; s += step) between[sq][to] |= bit_mask[s];
        }
        pawn_attacks[WHITE][sq] = pawn_attacks[BLACK][sq] = 0;
        for (int df : {-1, 1}) {
            int f = file_of(sq) + df;
            if (f < 0 || f > 7) continue;
            if (rank_of(sq) < 7) pawn_attacks[WHITE][sq] |= bit_mask[make_square(f, rank_of(sq) + 1)];
            if (rank_of(sq) > 0) pawn_attacks[BLACK][sq] |= bit_mask[make_square(f, rank_of(sq) - 1)];
        }
    }
    for (int sq = 0; sq < 64; ++sq) {
        knight_reach2[sq] = knight_attacks[sq];
        // This needs a loop of its own, because it reads the knight attacks of squares that come
        // later in the order. The start square is included, since a knight can leap back.
        for (Bitboard t = knight_attacks[sq]; t; t &= t - 1) knight_reach2[sq] |= knight_attacks[lsb(t)];
        king_zone[sq] = king_attacks[sq] | bit_mask[sq];
    }
}
