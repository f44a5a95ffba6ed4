// The static evaluation: the material rules, totals, what is kept in the ply record, the
// final scalings, and mirrored positions scoring the same.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/endgame.h"
#include "eval_fixture.h"

namespace {

class EvaluateTest : public EvalTest {
protected:
    static void SetUpTestSuite() {
        EvalTest::SetUpTestSuite();
        static const bool endgame_ready = [] {
            testing::internal::CaptureStdout();
            initEG();
            testing::internal::GetCapturedStdout();
            return true;
        }();
        (void)endgame_ready;
    }
    static bool same_stats(const EvalStats& a, const EvalStats& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

TEST_F(EvaluateTest, MaterialRulesWithoutPawns) {
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        // Rook: 500 + 150 - edge of the defending king - king distance.
        {"8/8/8/8/4k3/8/4K3/R7 w - - 0 1", ROOK_VALUE + LONE_MAJOR_BONUS - 30 - 2},
        {"8/8/8/8/4k3/8/4K3/R7 b - - 0 1", -(ROOK_VALUE + LONE_MAJOR_BONUS - 30 - 2)},
        {"7R/8/8/8/8/8/2K5/k7 w - - 0 1", ROOK_VALUE + LONE_MAJOR_BONUS - 0 - 2},
        {"8/8/8/8/4k3/8/4K3/Q7 w - - 0 1", QUEEN_VALUE + LONE_MAJOR_BONUS - 30 - 2},
        // Two knights against a bishop: +50 for the knights whoever is to move.
        {"b7/8/8/3k4/8/8/2NN4/4K3 w - - 0 1", MINOR_EDGE},
        {"b7/8/8/3k4/8/8/2NN4/4K3 b - - 0 1", -MINOR_EDGE},
        // Bishop and knight against a minor piece.
        {"8/8/8/3k4/8/8/2BN4/4K2n w - - 0 1", MINOR_EDGE},
        {"8/8/8/3k4/8/8/2BN4/4K2n b - - 0 1", -MINOR_EDGE},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.fen), c.score) << c.fen;
}

TEST_F(EvaluateTest, KingBishopKnightAgainstKingIsNotRoundedToEven) {
    // The defending king on h8 with a light-squared bishop: the table is read at a8.
    const char* fen = "7k/8/8/8/8/8/8/2KB1N2 w - - 0 1";
    set(fen);
    const int expected = kbnk_eval(*pos, WHITE);
    EXPECT_EQ(expected, KBNK_BASE - KBNK_KING_DISTANCE * 7 - 7 - 60);
    EXPECT_EQ(eval(fen), expected);
    EXPECT_EQ(eval("7k/8/8/8/8/8/8/2KB1N2 b - - 0 1"), -expected);
}

TEST_F(EvaluateTest, FullEvaluationTotals) {
    // Totals worked out apart from this code, term by term; a slip in any term, table value,
    // division or the order of the passes moves at least one of them.
    struct Case {
        const char* fen;
        int score;
    };
    const Case cases[] = {
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 96},
        {"r1k3r1/1q5p/1n3p2/p3pP2/1P2pRpP/2N5/bB2K3/R7 b - - 1 1", 1596},
        {"rn1q1knr/1p2pP2/B2p3b/p2p1bpp/1P6/2N5/P1P1QPP1/R1B1K1NR b Q - 2 1", -28},
        {"8/3Q4/8/7k/4bp2/6P1/R3KP2/8 w - - 6 1", 1478},
        {"4k3/2B2Rn1/1P4b1/p6p/7P/P3q1P1/8/2N2R1K b - - 10 1", -410},
        {"rn2kbnr/pbp1pp2/6p1/1N1p2qp/3P4/1PP1B2N/P3PPPP/R2QKB1R b KQkq - 0 1", -118},
        {"7b/p4p2/4k3/1P2PN2/1B4r1/PP5p/4KPP1/2R4q w - - 2 1", -394},
        {"8/2k3B1/p1p5/PpP5/1P3P1p/8/5K2/7b b - - 9 1", 2},
        // The b-pawn outruns the king: the rule of the square.
        {"8/5pk1/6p1/1P6/8/6P1/5PK1/8 w - - 0 1", 942},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.fen), c.score) << c.fen;
}

TEST_F(EvaluateTest, RookAgainstBishopAndKnightTakesTheFullEvaluation) {
    const uint64_t finished = eval_tables->stats.finished;
    const int score = eval("8/8/8/3k4/8/8/2bn4/4K2R w - - 0 1");
    EXPECT_EQ(eval_tables->stats.finished, finished + 1);
    EXPECT_EQ(score % 2, 0);
}

TEST_F(EvaluateTest, LoneMinorAheadWithoutPawnsIsNeverPositive) {
    EXPECT_EQ(eval("8/8/p7/p7/3k4/8/8/3NK3 w - - 0 1"), 0);
    EXPECT_EQ(eval("8/8/p7/p7/3k4/8/8/3NK3 b - - 0 1"), 0);
}

TEST_F(EvaluateTest, SecondCallOnAnUnchangedRecordCountsNothing) {
    PlyState& p = set("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    const int first = evaluate(*pos, p);
    EXPECT_EQ(first, p.eval_score);
    EXPECT_EQ(first % 2, 0);
    const EvalStats before = eval_tables->stats;
    EXPECT_EQ(evaluate(*pos, p), first);
    EXPECT_TRUE(same_stats(before, eval_tables->stats));

    // The same position again with a fresh record: a cache hit, counted as a finished evaluation.
    PlyState& again = set("r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4");
    EXPECT_EQ(evaluate(*pos, again), first);
    EXPECT_EQ(eval_tables->stats.calls, before.calls + 1);
    EXPECT_EQ(eval_tables->stats.cache_hits, before.cache_hits + 1);
    EXPECT_EQ(eval_tables->stats.finished, before.finished + 1);
    EXPECT_EQ(eval_tables->stats.pawn_probes, before.pawn_probes);
    EXPECT_TRUE(again.eval_valid);
}

TEST_F(EvaluateTest, MaterialRuleResultsAreNotKept) {
    PlyState& p = set("8/8/8/8/4k3/8/4K3/R7 w - - 0 1");
    const uint64_t calls = eval_tables->stats.calls, hits = eval_tables->stats.cache_hits;
    EXPECT_EQ(evaluate(*pos, p), 618);
    EXPECT_EQ(evaluate(*pos, p), 618);
    EXPECT_EQ(eval_tables->stats.calls, calls + 2);
    EXPECT_EQ(eval_tables->stats.cache_hits, hits);
}

TEST_F(EvaluateTest, RecognizerResultIsKeptWithItsKind) {
    // King and two knights against king: an exact draw, not final.
    PlyState& p = set("4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1");
    const uint64_t recognized = eval_tables->stats.recognized;
    EXPECT_EQ(evaluate(*pos, p), 0);
    EXPECT_EQ(p.eval_kind, EVAL_EXACT);
    EXPECT_TRUE(p.eval_valid);
    EXPECT_EQ(eval_tables->stats.recognized, recognized + 1);
    // Two rook pawns against the king in the corner: a draw that holds only in a quiet position;
    // in check from a6 it becomes an estimate.
    PlyState& quiet = set("1k6/8/8/8/P7/P7/8/4K3 w - - 0 1");
    EXPECT_EQ(evaluate(*pos, quiet), 0);
    EXPECT_EQ(quiet.eval_kind, EVAL_EXACT);
    PlyState& loose = set("8/1k6/P7/P7/8/8/8/4K3 b - - 0 1");
    EXPECT_EQ(evaluate(*pos, loose), 0);
    EXPECT_EQ(loose.eval_kind, EVAL_HEURISTIC);
}

// Plays checking moves for the side to move at the root and any reply, `checks` times.
int play_checks(Position& pos, int checks) {
    int k = 0;
    for (int i = 0; i < 2 * checks; ++i, ++k) {
        PlyState& p = pos.ply[k];
        MoveEntry* end = generate_all(pos, p);
        bool played = false;
        for (MoveEntry* m = p.move_list; m < end && !played; ++m) {
            make_move(pos, p, m->move);
            if (i % 2 == 1 || pos.ply[k + 1].check)
                played = true;
            else
                unmake_move(pos, p, m->move);
        }
        EXPECT_TRUE(played) << "no move at ply " << k;
    }
    return k;
}

TEST_F(EvaluateTest, CheckSequencesScaleTheScore) {
    for (int checks : {3, 5}) {
        SCOPED_TRACE(checks);
        set("4k3/8/8/8/8/8/p6P/1Q4K1 w - - 0 1");
        const int k = play_checks(*pos, checks);
        const std::string fen = write_fen(*pos, pos->ply[k]);
        const int scaled = evaluate(*pos, pos->ply[k]);

        // At the root the same position is a cache hit and returns the scaled score.
        EXPECT_EQ(eval(fen), scaled);
        // A store to the same slot under another high half evicts it: now the plain score.
        eval_cache_store(pos->ply[0].key ^ (1ULL << 40), 12345);
        const int plain = eval(fen);
        ASSERT_NE(plain, 12345);
        ASSERT_GT(std::abs(plain), 400);
        // The scaled score comes from the unrounded one, which is plain or one more in size.
        const int toward = plain > 0 ? 1 : -1;
        int raw = plain, expect = 0;
        for (int step = 0; step < 2; ++step, raw = plain + toward) {
            expect = (3 * raw) / 4;
            if (checks == 5) expect = (3 * expect) / 4;
            if (expect == scaled) break;
        }
        EXPECT_EQ(scaled, expect) << fen;
    }
}

TEST_F(EvaluateTest, OppositeBishopsHalveTheScore) {
    // Two extra pawns for White; bishops d1 (light) against f7 (light) or e7 (dark).
    const int same = eval("4k3/pp3b2/8/8/8/8/PPPP4/3BK3 w - - 0 1");
    const int opposite = eval("4k3/pp2b3/8/8/8/8/PPPP4/3BK3 w - - 0 1");
    ASSERT_GT(same, 100);
    EXPECT_NEAR(opposite, same / 2, same / 6);
    // Three pawns apart is beyond the rule.
    const int wide = eval("4k3/p3b3/8/8/8/8/PPPP4/3BK3 w - - 0 1");
    EXPECT_GT(wide, same);
}

// Positions of every kind: the perft suite, pawn endings, promoted queens around a king
// (more than fifteen attackers) and positions with castling and en-passant rights.
const char* const symmetry_positions[] = {
    START_FEN,
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
    "6k1/5ppp/8/8/8/8/5PPP/2RQR1K1 b - - 0 1",
    "1QQQQQ2/1Q3Q2/1Q1k1Q2/1Q3Q2/2QQQQ2/8/8/7K b - - 0 1",
    "8/5k2/8/2Pp4/8/4K3/8/8 w - d6 0 1",
    "4k3/8/8/P7/8/8/8/2K5 b - - 0 1",
    "4k3/pp2b3/8/8/8/8/PPPP4/3BK3 w - - 0 1",
    "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
};

TEST_F(EvaluateTest, MirroredPositionsScoreTheSame) {
    for (const char* fen : symmetry_positions) {
        const std::string mirror = mirror_fen(fen);
        EXPECT_EQ(eval(fen), eval(mirror)) << fen << " | " << mirror;
    }
}

TEST_F(EvaluateTest, MirroredPlayoutPositionsScoreTheSame) {
    std::mt19937 rng(20261222);
    int compared = 0;
    for (const char* start : {START_FEN, symmetry_positions[1], symmetry_positions[3], symmetry_positions[5]}) {
        for (int game = 0; game < 12; ++game) {
            set(start);
            std::vector<std::string> seen;
            for (int k = 0; k < 120; ++k) {
                PlyState& p = pos->ply[k];
                MoveEntry* end = generate_all(*pos, p);
                if (end == p.move_list) break;
                seen.push_back(write_fen(*pos, p));
                make_move(*pos, p, p.move_list[rng() % (end - p.move_list)].move);
            }
            for (const std::string& fen : seen) {
                const std::string mirror = mirror_fen(fen);
                EXPECT_EQ(eval(fen), eval(mirror)) << fen << " | " << mirror;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 2000);
}

}  // namespace
