// The evaluation's terms one at a time: minor pieces, bishops, rooks, sliders, king attacks,
// passed pawns and the king's castling prospects.
#include <string>

#include "eval/king.h"
#include "eval/pieces.h"
#include "eval_fixture.h"

namespace {

// Runs the term passes in their order, stopping after the named one.
enum class Upto { pieces, kings, passers };

struct TermCase {
    const char* fen;
    int colour;
    int mg, eg, misc;
};

class TermTest : public EvalTest {
protected:
    EvalContext& terms(const std::string& fen, Upto upto) {
        PlyState& p = set(fen);
        eval_context_init(*pos, p, ec);
        ec.pawns = pawn_probe(*pos, p);
        eval_pieces(*pos, p, ec);
        if (upto >= Upto::kings) eval_kings(*pos, p, ec);
        if (upto >= Upto::passers) eval_passers(*pos, p, ec);
        return ec;
    }
    template <size_t N>
    void expect_piece_terms(const TermCase (&cases)[N]) {
        for (const TermCase& c : cases) {
            const SideTerms& t = terms(c.fen, Upto::pieces).side[c.colour];
            EXPECT_EQ(t.mg, c.mg) << c.fen;
            EXPECT_EQ(t.eg, c.eg) << c.fen;
            EXPECT_EQ(t.misc, c.misc) << c.fen;
        }
    }
    EvalContext ec{};
};

TEST_F(TermTest, MinorPieces) {
    const TermCase cases[] = {
        // Knight e5 (table 8) on an outpost worth 7: 4 as no black pawn attacks it, 4 as d4 defends it.
        {"7k/8/8/4N3/3P4/8/8/7K w - - 0 1", WHITE, 8 + 4 + 4, 0, 0},
        {"7k/8/5p2/4N3/3P4/8/8/7K w - - 0 1", WHITE, 8 + 4, 0, 0},
        {"7k/8/8/4N3/8/8/8/7K w - - 0 1", WHITE, 8 + 4, 0, 0},
        // The same outpost from Black's side: knight e4, pawn d5.
        {"7k/8/8/3p4/4n3/8/8/7K w - - 0 1", BLACK, 8 + 4 + 4, 0, 0},
        // A bishop trapped on a7 by b6 and c7 loses 125 unscaled.
        {"7k/B1p5/1p6/8/8/8/8/7K w - - 0 1", WHITE, 0, BISHOP_PRESENCE.eg, TRAPPED_BISHOP},
        {"7k/8/8/8/8/1P6/b1P5/7K w - - 0 1", BLACK, 0, BISHOP_PRESENCE.eg, TRAPPED_BISHOP},
        // A bishop on c1 behind b2 and d2 loses 25 (table -12, no outpost there).
        {"7k/8/8/8/8/8/1P1P4/2B4K w - - 0 1", WHITE, -12, BISHOP_PRESENCE.eg, BLOCKED_BISHOP},
    };
    expect_piece_terms(cases);
}

TEST_F(TermTest, BishopPairAndCastlingRights) {
    // With a castling right the pair earns +24 in the middle game only; without, +49 and +45.
    const SideTerms castle = terms("4k3/8/8/8/8/8/8/2B1KB1R w K - 0 1", Upto::pieces).side[WHITE];
    const SideTerms castled = terms("4k3/8/8/8/8/8/8/2B1KB1R w - - 0 1", Upto::pieces).side[WHITE];
    EXPECT_EQ(castled.mg - castle.mg, BISHOP_PAIR_CASTLED.mg - BISHOP_PAIR_UNCASTLED.mg);
    EXPECT_EQ(castled.eg - castle.eg, BISHOP_PAIR_CASTLED.eg - BISHOP_PAIR_UNCASTLED.eg);
    const SideTerms single = terms("4k3/8/8/8/8/8/8/2B1K2R w - - 0 1", Upto::pieces).side[WHITE];
    EXPECT_EQ(castled.mg - single.mg, -12 + BISHOP_PAIR_CASTLED.mg);
}

TEST_F(TermTest, Rooks) {
    const TermCase cases[] = {
        // Own pawn on the file, none of the enemy: +4 unscaled, not the half-open bonus
        // (table -4, end game +70 against no pieces, +5 for the passer on the file).
        {"4k3/8/8/8/8/8/P7/R3K3 w - - 0 1", WHITE, -4, ROOK_AGAINST_MINORS.eg + ROOK_PASSER_FILE.eg,
         ROOK_OWN_PAWN_ONLY_FILE},
        // Rook a1 shut in by the king on b1, with a pawn on the a-file: -50; without one, no penalty
        // and the open file's +10.
        {"4k3/p7/8/8/8/8/P7/RK6 w - - 0 1", WHITE, -4 + ROOK_TRAPPED_BY_KING.mg, ROOK_AGAINST_MINORS.eg, 0},
        {"4k3/8/8/8/8/8/1P6/RK6 w - - 0 1", WHITE, -4 + ROOK_OPEN_FILE.mg, ROOK_AGAINST_MINORS.eg, 0},
        {"6kr/7p/8/8/8/8/8/4K3 w - - 0 1", BLACK, -4 + ROOK_TRAPPED_BY_KING.mg,
         ROOK_AGAINST_MINORS.eg + ROOK_PASSER_FILE.eg, ROOK_OWN_PAWN_ONLY_FILE},
        // Half-open file (enemy pawn only): +5; seventh rank with the king on the eighth: +10 end game.
        {"4k3/p7/R7/8/8/8/8/4K3 w - - 0 1", WHITE, -2 + ROOK_HALF_OPEN_FILE.mg, ROOK_AGAINST_MINORS.eg, 0},
        {"4k3/R7/8/8/8/8/8/4K3 w - - 0 1", WHITE, 8 + ROOK_OPEN_FILE.mg, ROOK_AGAINST_MINORS.eg + ROOK_ON_SEVENTH.eg,
         0},
        // Against a rook the end-game bonus is 30.
        {"r3k3/8/8/8/8/8/8/R3K3 w - - 0 1", WHITE, -4 + ROOK_OPEN_FILE.mg, ROOK_PRESENCE.eg, 0},
    };
    expect_piece_terms(cases);
}

TEST_F(TermTest, SlidersSeeThroughTheirOwnKind) {
    // Doubled rooks on the a-file: a1 counts a3-a8 and b1-d1 (9), a2 counts a3-a8 and b2-h2 (13).
    EXPECT_EQ(terms("3k4/8/8/8/8/8/R7/R3K3 w - - 0 1", Upto::pieces).side[WHITE].mobility, 13 + 13);
    // Bishop b2 behind its queen on d4 counts e5-h8 (7 squares); the queen counts 25.
    EXPECT_EQ(terms("6k1/8/8/8/3Q4/8/1B6/K7 w - - 0 1", Upto::pieces).side[WHITE].mobility, 7 + 15);
    // Queen a1 behind its rook counts the a-file (19 squares); a queen adds 2 to the men count.
    const SideTerms& q = terms("6k1/8/8/8/8/8/R7/Q6K w - - 0 1", Upto::pieces).side[WHITE];
    EXPECT_EQ(q.mobility, 11 + 13);
    EXPECT_EQ(q.men, 1 + 2 + 1);
}

TEST_F(TermTest, KingAttackersAndUnits) {
    // Knight f6 attacks the area of g8; pawns h6 reach it as one attacker; the rook on the open
    // g-file sees g7 through nothing.
    const SideTerms& w = terms("6k1/8/5N1P/8/8/8/8/K5R1 b - - 0 1", Upto::pieces).side[WHITE];
    EXPECT_EQ(w.attackers, 3);
    EXPECT_EQ(w.units, 1 + 2 + 2);
    // A knight two moves from the king zone adds units but no attacker.
    const SideTerms& far = terms("6k1/8/8/8/3N4/8/8/K7 w - - 0 1", Upto::pieces).side[WHITE];
    EXPECT_EQ(far.attackers, 0);
    EXPECT_EQ(far.units, 2);
}

TEST_F(TermTest, RuleOfTheSquare) {
    // Pawn a5, black king h8, Black to move: t = 3, m = 1, file distance 7 > 4. Path a6-a8 is free
    // (n = 3): u = 13 * 17 / 8 = 27, end game 2u + 4 * dist(a6, h8) - 2 * dist(a6, c1) = 72, and 766.
    EvalContext& before = terms("7k/8/8/P7/8/8/8/2K5 b - - 0 1", Upto::kings);
    const int eg = before.side[WHITE].eg, mg = before.side[WHITE].mg;
    EvalContext& after = terms("7k/8/8/P7/8/8/8/2K5 b - - 0 1", Upto::passers);
    EXPECT_EQ(after.side[WHITE].mg - mg, 27);
    EXPECT_EQ(after.side[WHITE].eg - eg, 72 + UNSTOPPABLE_PASSER - 3 * UNSTOPPABLE_PER_RANK);

    // King e4: four steps from a8 either way, so the pawn runs only with White to move.
    auto passer_eg = [&](const char* fen) {
        const int base = terms(fen, Upto::kings).side[WHITE].eg;
        return terms(fen, Upto::passers).side[WHITE].eg - base;
    };
    EXPECT_EQ(passer_eg("8/8/8/P7/4k3/8/8/2K5 w - - 0 1") - passer_eg("8/8/8/P7/4k3/8/8/2K5 b - - 0 1"),
              UNSTOPPABLE_PASSER - 3 * UNSTOPPABLE_PER_RANK);
    // With a black piece on the board the rule is not applied.
    EXPECT_LT(passer_eg("n7/8/8/P7/8/8/8/2K4k w - - 0 1"), UNSTOPPABLE_PASSER - 3 * UNSTOPPABLE_PER_RANK);
}

TEST_F(TermTest, BlockedPasserGivesTheBlockerFifteen) {
    const int base = terms("4k3/8/8/3n4/3P4/8/8/4K3 w - - 0 1", Upto::kings).side[BLACK].mg;
    EXPECT_EQ(terms("4k3/8/8/3n4/3P4/8/8/4K3 w - - 0 1", Upto::passers).side[BLACK].mg - base, PASSER_BLOCKER.mg);
}

TEST_F(TermTest, ShelterOnlyAgainstPiecesAndAttackTableAlways) {
    // Against a lone queen (975, not above 1100) no shelter term, yet the attack table still costs.
    EvalContext& light = terms("6k1/5ppp/8/7Q/8/8/5PPP/6K1 b - - 0 1", Upto::kings);
    EXPECT_EQ(light.side[BLACK].safety, 0);
    eval_king_attacks(light);
    EXPECT_LT(light.side[BLACK].safety, 0);
    // Against queen and rooks: zone 2 with f7, g7, h7 at home is 18, so 18 * 102 / 128 = 14.
    EXPECT_EQ(terms("6k1/5ppp/8/8/8/8/5PPP/2RQR1K1 b - - 0 1", Upto::kings).side[BLACK].safety, 14);
}

TEST_F(TermTest, CastlingProspectsOfACentralKing) {
    // King e1 with both rights, f1 attacked by the rook on f8, d1 free; one attacker and one weak
    // square (f2) give n = 3. Centre zone -6 - 6n = -24, less 25 + 5 for the king side, less 5
    // for the queen side, whose zone-0 value -24 (less 7 per man on d1, c1, b1) pulls it up:
    // (-24 + 3 * -59) / 4 = -50, and -50 * 102 / 128 = -39; with b1 and c1 taken, -53 and -42.
    EXPECT_EQ(terms("r3kr1q/8/8/8/8/8/PPPPP1PP/R3K2R w KQ - 0 1", Upto::kings).side[WHITE].safety, -39);
    EXPECT_EQ(terms("r3kr1q/8/8/8/8/8/PPPPP1PP/RNB1K2R w KQ - 0 1", Upto::kings).side[WHITE].safety, -42);
}

}  // namespace
