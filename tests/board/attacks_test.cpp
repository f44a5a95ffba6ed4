// The attack tables: the magic lookups against a ray walk on every occupancy, the leapers'
// tables, and the bit helpers.
#include "board_test.h"

namespace {

// Squares are numbered 0 to 63 and each must stay in that range for the shift; a repeated square
// changes nothing, as the bits are ORed.
Bitboard squares(std::initializer_list<int> list) {
    Bitboard b = 0;
    for (int sq : list) b |= Bitboard(1) << sq;
    return b;
}

// A square is rank * 8 + file, both from 0: G7 is 6 * 8 + 6 = 54.
constexpr int A1 = 0, B1 = 1, C1 = 2, C2 = 10, D1 = 3, E1 = 4, H2 = 15, B2 = 9, B3 = 17, G3 = 22, A2 = 8, A3 = 16,
              A4 = 24, D4 = 27, F6 = 45, G7 = 54, H8 = 63, A8 = 56;

// Every subset of every mask looks up the same set a ray walk finds, so the dense blocks
// hold no two different attack sets on one slot; squares outside the mask never matter.
TEST(Attacks, MagicLookupMatchesRayWalkOnEverySubset) {
    // Called only for its side effect: the first call builds the tables read below.
    test_position();
    // Running totals of slots, which make each square's expected offset the sum of all blocks
    // before it.
    uint32_t rook_slots = 0, bishop_slots = 0;
    for (int sq = 0; sq < 64; ++sq) {
        EXPECT_EQ(rook_shift[sq], 32u - popcount(rook_mask[sq])) << sq;
        EXPECT_EQ(bishop_shift[sq], 32u - popcount(bishop_mask[sq])) << sq;
        EXPECT_EQ(rook_offset[sq], rook_slots);
        EXPECT_EQ(bishop_offset[sq], bishop_slots);
        for (uint32_t j = 0; j < 1u << popcount(rook_mask[sq]); ++j) {
            Bitboard occ = mask_subset(rook_mask[sq], j);
            // The lookup gets every square outside the mask as occupied, the ray walk only the
            // subset, so equality shows that the outside squares have no influence.
            ASSERT_EQ(rook_attacks(sq, occ | ~rook_mask[sq]), slider_ray_attacks(sq, occ, true)) << sq << " " << j;
        }
        for (uint32_t j = 0; j < 1u << popcount(bishop_mask[sq]); ++j) {
            Bitboard occ = mask_subset(bishop_mask[sq], j);
            ASSERT_EQ(bishop_attacks(sq, occ | ~bishop_mask[sq]), slider_ray_attacks(sq, occ, false))
                << sq << " " << j;
        }
        // The shift leaves as many index bits as the mask has squares: A1's 12 give a shift of 20
        // and a block of 4096 slots.
        rook_slots += 1u << (32 - rook_shift[sq]);
        bishop_slots += 1u << (32 - bishop_shift[sq]);
        EXPECT_EQ(rook_pseudo[sq], rook_attacks(sq, 0));
        EXPECT_EQ(bishop_pseudo[sq], bishop_attacks(sq, 0));
    }
    EXPECT_EQ(rook_slots, uint32_t(ROOK_TABLE_SIZE));
    EXPECT_EQ(bishop_slots, uint32_t(BISHOP_TABLE_SIZE));
    // Other multipliers could pass the checks above, so a few entries are pinned by value.
    EXPECT_EQ(rook_magic[0][0], 0xC88002C0u);
    EXPECT_EQ(rook_magic[28][1], 0x3C9E0037u);
    EXPECT_EQ(bishop_magic[63][0], 0xA4BEBBDCu);
    EXPECT_EQ(bishop_magic[1][1], 0x710358A6u);
}

TEST(Attacks, Tables) {
    test_position();
    EXPECT_EQ(popcount(rook_attacks(A1, 0)), 14);
    EXPECT_EQ(rook_attacks(A1, squares({A4, D1})), squares({A2, A3, A4, B1, C1, D1}));
    EXPECT_EQ(popcount(bishop_attacks(D4, 0)), 13);
    Bitboard blocked = bishop_attacks(D4, squares({F6}));
    // The first blocker belongs to the attack set, since it may be captured; the squares behind it
    // do not.
    EXPECT_TRUE(blocked & squares({F6}));
    EXPECT_FALSE(blocked & squares({G7, H8}));

    EXPECT_EQ(between[A1][H8], squares({9, 18, 27, 36, 45, 54}));
    EXPECT_EQ(between[H8][A1], between[A1][H8]);
    // Squares off a common line, equal squares and neighbours all give the empty set.
    EXPECT_EQ(between[A1][B3], 0u);
    EXPECT_EQ(between[E1][E1], 0u);
    EXPECT_EQ(between[A1][B2], 0u);
    EXPECT_EQ(between[A1][A8], squares({8, 16, 24, 32, 40, 48}));

    // A capture towards the h-file side would be 15 + 9 = 24, which is A4, so the table must not
    // wrap round the edge.
    EXPECT_EQ(pawn_attacks[WHITE][H2], squares({G3}));
    EXPECT_EQ(pawn_attacks[WHITE][A8], 0u);
    EXPECT_EQ(pawn_attacks[BLACK][E1], 0u);
    EXPECT_EQ(pawn_attacks[BLACK][B3], squares({A2, C2}));

    EXPECT_EQ(popcount(king_attacks[A1]), 3);
    EXPECT_EQ(popcount(knight_attacks[A1]), 2);
    EXPECT_EQ(popcount(knight_attacks[D4]), 8);
    EXPECT_EQ(king_zone[A1], squares({A1, B1, A2, B2}));
    // Two jumps can lead back to the start; B3 and C2 are the only first jumps from A1.
    EXPECT_TRUE(knight_reach2[A1] & squares({A1}));
    EXPECT_EQ(knight_reach2[A1], knight_attacks[A1] | knight_attacks[B3] | knight_attacks[C2]);
    // H1 (7) and A8 (56) are left out, because a man on the last square of a ray cannot shorten
    // it.
    EXPECT_EQ(rook_mask[A1], squares({1, 2, 3, 4, 5, 6, 8, 16, 24, 32, 40, 48}));
}

TEST(Attacks, LowestBit) {
    EXPECT_EQ(lsb(1), 0);
    EXPECT_EQ(lsb(Bitboard(1) << 63), 63);
    EXPECT_EQ(lsb(Bitboard(1) << 32), 32);
    // Bits 16 and 63 are set, and the lower one wins.
    EXPECT_EQ(lsb(0x8000000000010000ULL), 16);
}

}  // namespace
