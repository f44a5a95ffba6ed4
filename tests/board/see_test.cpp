// Static exchange evaluation: the values of captures, and a square's gain never above zero.
#include <gtest/gtest.h>

#include "board/see.h"
#include "board_test.h"

namespace {

// Squares are given as text and turned into numbers by square_of. The square cases leave from
// empty, since only the target matters there.
struct SeeCase {
    const char* what;
    const char* fen;
    const char* from;
    const char* to;
    int expected;
};

// Values are from the mover's side, and either side may stop when going on would cost it. A knight
// for a pawn is 325 - 100 = 225; a queen lost for a pawn is 100 - 975 = -875. In the bishop case
// the line runs 325 - 100 + 100 = 325.
const SeeCase see_move_cases[] = {
    {"pawn takes an undefended knight", "4k3/8/8/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 325},
    {"pawn takes a knight defended by a pawn", "4k3/8/2p5/3n4/4P3/8/8/4K3 w - - 0 1", "e4", "d5", 225},
    {"queen takes a pawn defended by a pawn", "4k3/8/2p5/3p4/8/8/3Q4/4K3 w - - 0 1", "d2", "d5", -875},
    {"the king may not retake while a rook guards", "8/8/3k4/R2p4/8/8/3Q4/4K3 w - - 0 1", "d2", "d5", 100},
    {"the king retakes an unguarded square", "8/8/3k4/3p4/8/8/3Q4/4K3 w - - 0 1", "d2", "d5", -875},
    // RxR RxR, then QxR would lose the queen to the x-raying queen on d8: white stops at 0.
    {"x-ray attackers join in order on both sides", "3q2k1/3r4/8/3r4/8/8/3R4/3Q2K1 w - - 0 1", "d2", "d5", 0},
    {"an x-raying queen makes the second capture pay", "3r2k1/8/8/3r4/8/8/3R4/3Q2K1 w - - 0 1", "d2", "d5", 500},
    {"a bishop behind the pawn wins the retaking pawn", "4k3/8/2p5/3n4/4P3/5B2/8/4K3 w - - 0 1", "e4", "d5", 325},
    {"quiet rook move into a pawn's attack", "4k3/8/8/2p5/8/8/8/3RK3 w - - 0 1", "d1", "d4", -500},
    {"quiet move to a safe square", "4k3/8/8/2p5/8/8/8/3RK3 w - - 0 1", "d1", "d3", 0},
    {"black side to move", "4k3/8/8/3p4/4N3/5P2/8/4K3 b - - 0 1", "d5", "e4", 225},
};

TEST(See, MoveExchangeValues) {
    for (const SeeCase& c : see_move_cases) {
        Position& pos = board_at(c.fen);
        // The occupied set is kept for comparison, because working out an exchange must not leave
        // men missing from the board.
        const Bitboard occupied = pos.bb[BB_OCCUPIED];
        EXPECT_EQ(see_move(pos, pos.ply[0], square_of(c.from), square_of(c.to)), c.expected) << c.what;
        EXPECT_EQ(pos.bb[BB_OCCUPIED], occupied) << c.what;
    }
}

// The result is what the man on the square stands to lose to the side to move, as a negative
// number. A pawn taking the defended bishop wins 325 - 100, hence -225. The queen would lose 975
// for 325, so the capture is declined and the value is 0.
const SeeCase see_square_cases[] = {
    {"undefended bishop attacked by a pawn", "4k3/8/8/3b4/4P3/8/8/4K3 w - - 0 1", "", "d5", -325},
    {"defended bishop attacked only by the queen", "4k3/8/2p5/3b4/8/8/3Q4/4K3 w - - 0 1", "", "d5", 0},
    {"defended bishop attacked by a pawn", "4k3/8/2p5/3b4/4P3/8/8/4K3 w - - 0 1", "", "d5", -225},
    {"no attacker of the side to move", "4k3/8/8/3b4/8/8/8/4K3 w - - 0 1", "", "d5", 0},
};

TEST(See, SquareGainIsNeverPositive) {
    for (const SeeCase& c : see_square_cases) {
        Position& pos = board_at(c.fen);
        EXPECT_EQ(see_square(pos, pos.ply[0], square_of(c.to)), c.expected) << c.what;
    }
}

}  // namespace
