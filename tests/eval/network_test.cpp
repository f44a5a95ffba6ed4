// The network: sums that follow moves equal sums computed afresh, and the score is the same
// for a position and its colour-flipped mirror.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/network.h"
#include "eval_fixture.h"

namespace {

class NetworkTest : public EvalTest {
protected:
    void SetUp() override { pos->sc.evaluation = EVALUATION_NETWORK; }
    void TearDown() override { pos->sc.evaluation = EVALUATION_CLASSIC; }

    // The sums at ply k as the search keeps them against the sums of the board computed afresh.
    void expect_sums_fresh(int k, const std::string& where) {
        const Network& net = *active_network;
        std::vector<int16_t> fresh(2 * net.hidden);
        net_full_sums(net, *pos, fresh.data());
        const int16_t* kept = net_sums(*pos, pos->ply[k]);
        ASSERT_EQ(std::memcmp(kept, fresh.data(), fresh.size() * sizeof(int16_t)), 0)
            << where << " at ply " << k << ": " << write_fen(*pos, pos->ply[k]);
    }

    // Random games from each start, special moves preferred, null moves among them; the sums are
    // looked at only now and then, so that they follow several moves at once, and the line is
    // taken back part of the way now and then, so that later moves start from older records.
    void random_lines(const std::vector<const char*>& starts, unsigned seed) {
        std::mt19937 rng(seed);
        for (int game = 0; game < 40; ++game) {
            set(starts[game % starts.size()]);
            net_refresh(*pos, pos->ply[0]);
            const uint64_t refreshes = eval_tables->net.refreshes;
            std::vector<Move> made;
            for (int step = 0; step < 200 && made.size() < 120; ++step) {
                const int n = int(made.size());
                PlyState& p = pos->ply[n];
                if (n > 0 && rng() % 10 == 0) {
                    for (int back = int(rng() % 6); back > 0 && !made.empty(); --back) {
                        const int k = int(made.size()) - 1;
                        if (made[k] == NO_MOVE)
                            unmake_null(*pos, pos->ply[k]);
                        else
                            unmake_move(*pos, pos->ply[k], made[k]);
                        made.pop_back();
                    }
                    continue;
                }
                Move move = NO_MOVE;
                if (p.check || rng() % 8 != 0) {
                    MoveEntry* end = generate_all(*pos, p);
                    if (end == p.move_list) break;
                    std::vector<Move> special;
                    for (MoveEntry* m = p.move_list; m < end; ++m)
                        if (is_capture(m->move) || is_promotion(m->move) || is_castle(m->move))
                            special.push_back(m->move);
                    move = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                         : p.move_list[rng() % (end - p.move_list)].move;
                    make_move(*pos, p, move);
                } else {
                    make_null(*pos, p);
                }
                net_push(*pos, p, move);
                made.push_back(move);
                if (rng() % 3 == 0) expect_sums_fresh(n + 1, starts[game % starts.size()]);
                if (testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(eval_tables->net.refreshes, refreshes) << "a record was computed afresh inside the line";
        }
    }
};

TEST_F(NetworkTest, SumsThatFollowMovesEqualSumsComputedAfresh) {
    random_lines(
        {
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        },
        35);
}

// Castling where king and rook squares overlap: rooks beside the king, a king that stays.
TEST_F(NetworkTest, SumsFollowChess960Castling) {
    pos->castle_notation = CASTLE_AS_ROOK_CAPTURE;
    random_lines(
        {
            "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1",
            "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
            "1rk2r2/8/8/8/8/8/8/1RK2R2 w FBfb - 0 1",
            "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
            "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1",
        },
        960);
    pos->castle_notation = CASTLE_AS_KING_MOVE;
}

TEST_F(NetworkTest, APositionAndItsMirrorScoreTheSame) {
    for (const char* fen : {
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "6k1/5ppp/8/8/3Q4/8/5PPP/3R2K1 b - - 0 1",
         }) {
        const int score = eval(fen);
        EXPECT_EQ(eval(mirror_fen(fen)), score) << fen;
    }
}

}  // namespace
