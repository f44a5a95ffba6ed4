// The endgame recognizers row by row, the quiet-position test, and the KBNK mating score.
#include "endgame_support.h"

namespace {

constexpr int L = EVAL_LOWER, U = EVAL_UPPER, X = EVAL_EXACT, H = EVAL_HEURISTIC;

// Each row also runs colour-flipped, so both registrations of a row are checked.
TEST_F(EndgameTest, RecognizerRows) {
    const Expected cases[] = {
        {"8/8/8/3k4/8/3K4/8/8 w - - 0 1", X, 0, true},
        {"8/8/8/3k4/8/3K4/8/2B5 w - - 0 1", X, 0, true},
        {"8/8/8/3k4/8/3K4/8/2BB4 w - - 0 1", 0, 0, false},  // two bishops: no result
        {"8/8/8/3k4/8/3K4/8/2N5 b - - 0 1", X, 0, true},
        {"8/8/8/3k4/8/3K4/8/2NN4 w - - 0 1", X, 0, false},
        {"8/8/8/3k4/8/3K4/8/1NNN4 w - - 0 1", 0, 0, false},
        // Several pawns: only the corner draw is known.
        {"1k6/8/8/8/P7/P7/8/K7 w - - 0 1", X, 0, false},
        {"1k6/8/8/8/P7/1P6/8/K7 w - - 0 1", 0, 0, false},
        {"8/6k1/8/8/7P/7P/8/K7 w - - 0 1", X, 0, false},
        {"8/8/8/8/7P/7P/5k2/K7 w - - 0 1", 0, 0, false},
        // Bishop and rook pawn: the corner holds, whichever colour the bishop has.
        {"k7/8/8/8/P7/8/8/K3B3 w - - 0 1", X, 0, true},
        {"k7/8/8/8/P7/8/8/K4B2 w - - 0 1", X, 0, true},
        {"7k/8/8/8/7P/8/8/K4B2 b - - 0 1", X, 0, true},
        {"k7/8/8/8/P7/8/8/K2BB3 w - - 0 1", 0, 0, false},
        // Pawn against bishop.
        {"k7/8/8/8/P7/K7/8/7b w - - 0 1", X, 0, true},
        {"4k3/8/8/8/4P3/4K3/8/7b w - - 0 1", X, 0, true},
        {"k7/8/8/8/4P3/4K3/8/b7 w - - 0 1", X, 0, false},
        {"k7/8/8/8/4P3/4K3/8/7b w - - 0 1", H, 23, false},
        {"k7/8/8/8/4P3/4K3/8/7b b - - 0 1", H, -23, false},
        {"k7/8/8/8/4P3/3PK3/8/7b w - - 0 1", 0, 0, false},
        // Pawn against knight.
        {"k7/8/8/8/P7/K7/8/7n w - - 0 1", X, 0, true},
        {"k7/8/8/8/4P3/4K3/8/7n w - - 0 1", H, 23, false},
        {"k7/8/8/8/4P3/4K3/8/6nn w - - 0 1", 0, 0, false},
        // Bishops, rooks, queens alone.
        {"8/2b5/8/3k4/8/3K4/8/2B5 w - - 0 1", X, 0, false},
        {"8/2b5/8/3k4/8/3K4/8/2BB4 w - - 0 1", H, 0, false},
        {"8/2b5/8/3k4/8/3K4/8/1BBB4 w - - 0 1", 0, 0, false},
        {"8/2r5/8/3k4/8/3K4/8/2R5 w - - 0 1", X, 0, false},
        {"8/2rr4/8/3k4/8/3K4/8/2R5 w - - 0 1", 0, 0, false},
        {"8/2q5/8/3k4/8/3K4/8/2Q5 w - - 0 1", H, 0, false},
        // Bishop and pawn against bishop: the king ahead on the other colour, else halved for
        // bishops of opposite colours.
        {"7b/4k3/8/8/4P3/3B4/2K5/8 w - - 0 1", X, 0, false},
        {"7b/8/4k3/8/4P3/3B4/2K5/8 w - - 0 1", H, 10, false},
        {"6b1/8/4k3/8/4P3/3B4/2K5/8 b - - 0 1", H, -20, false},
        // Queen against a pawn one step from promotion, not two.
        {"7Q/8/8/8/4K3/8/p7/1k6 w - - 0 1", H, 165, false},
        {"7Q/8/8/8/4K3/p7/8/1k6 w - - 0 1", 0, 0, false},
        // Queen against rook: 490 when the queen's side is to move and in check.
        {"r6k/8/8/8/8/3Q4/8/K7 w - - 0 1", H, 448, false},
        {"1r5k/8/8/8/8/3Q4/8/K7 w - - 0 1", H, 456, false},
        {"1r5k/8/8/8/8/3Q4/8/K7 b - - 0 1", H, -456, false},
        {"1r5k/8/8/8/8/8/8/K6Q b - - 0 1", H, -456, false},  // the rook's side in check
        // Rook and pawn against rook: a rank cut, a file cut, and no file cut for a rook pawn.
        {"r7/8/8/8/4P3/7R/8/2K1k3 w - - 0 1", H, 109, false},
        {"8/7k/4P3/3K1R2/8/8/8/r7 w - - 0 1", H, 255, false},
        {"8/7k/4P3/3K4/5R2/8/8/r7 w - - 0 1", H, 191, false},
        {"8/7k/P7/1KR5/8/8/8/r7 w - - 0 1", H, 75, false},
    };
    for (const Expected& e : cases) expect_recognized(e);
}

TEST_F(EndgameTest, CapturesAndQuietPositions) {
    struct Case {
        const char* fen;
        bool white, black;  // captures_exist for each colour
    };
    const Case cases[] = {
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, false},
        {"4k3/8/3p4/8/4N3/8/8/4K3 w - - 0 1", true, false},   // knight
        {"4k3/8/8/8/8/2b5/8/B3K3 w - - 0 1", true, true},     // bishops face each other
        {"4k3/8/8/8/8/2p5/1P6/B3K3 w - - 0 1", true, true},   // a pawn takes; the bishop is blocked
        {"4k2r/8/8/8/8/8/1P6/B3K3 w - - 0 1", false, false},  // nothing in reach
        {"4k3/8/8/8/8/8/5K2/r2Q4 w - - 0 1", true, true},     // rook and queen along the rank
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", true, true},      // king takes the pawn; the pawn can promote
        {"4k3/8/8/8/8/1n6/3p4/4K3 w - - 0 1", false, true},   // the pawn is defended
        {"4k3/8/8/8/8/8/p7/N3K3 w - - 0 1", false, false},    // the pawn is blocked
        {"4k3/P7/8/8/8/8/8/4K3 w - - 0 1", true, false},      // pawn before the last rank, square free
        {"n3k3/P7/8/8/8/8/8/4K3 w - - 0 1", false, false},    // the square in front is taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const PlyState& p = set(c.fen);
        EXPECT_EQ(captures_exist(*pos, WHITE), c.white);
        EXPECT_EQ(captures_exist(*pos, BLACK), c.black);
        EXPECT_EQ(position_is_quiet(*pos, p), !c.white && !c.black);
    }
    EXPECT_FALSE(position_is_quiet(*pos, set("4k3/8/8/8/8/8/8/r3K3 w - - 0 1")));  // in check
}

// A draw that holds only in a quiet position becomes an estimate when a capture is at hand.
TEST_F(EndgameTest, EvaluationDowngradesNonFinalResults) {
    struct Case {
        const char* fen;
        int kind;
    };
    const Case cases[] = {
        {"1k6/8/8/8/P7/P7/8/K7 w - - 0 1", X},
        {"1k6/P7/8/8/8/P7/8/K7 b - - 0 1", H},  // the king can take on a7
        {"k7/8/8/8/P7/8/8/K3B3 b - - 0 1", X},  // final: kept
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", U},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        const PlyState& p = set(c.fen);
        evaluate(*pos, pos->ply[0]);
        EXPECT_EQ(p.eval_kind, c.kind);
    }
}

TEST_F(EndgameTest, KbnkDrivesTheKingToTheBishopsCorner) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {"7k/8/5K2/3N4/2B5/8/8/8 w - - 0 1", 800 - 4 - 4 - 60},  // light bishop, the dark corner
        {"7k/8/5K2/3N4/3B4/8/8/8 w - - 0 1", 800 - 4 - 4},       // dark bishop, its own corner
        {"8/8/8/3k4/8/3K4/8/B5N1 w - - 0 1", 800 - 4 - 4 - 30},
    };
    for (const Case& c : cases)
        for (const std::string& fen : {std::string(c.fen), mirror_fen(c.fen)}) {
            SCOPED_TRACE(fen);
            set(fen);
            EXPECT_EQ(kbnk_eval(*pos, fen == c.fen ? WHITE : BLACK), c.score);
        }
}

}  // namespace
