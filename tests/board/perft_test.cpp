#include "board/perft.h"

#include "board_test.h"

namespace {

uint64_t leaves(const char* fen, int depth) {
    Position& pos = board_at(fen);
    perft_leaves = 0;
    perft(pos, pos.ply[0], depth);
    return perft_leaves;
}

struct PerftCase {
    const char* fen;
    int depth;
    uint64_t expected;
};

// Well-known published counts; together they cover castling through attacked squares,
// en-passant pins, promotions with capture and discovered checks.
TEST(Perft, PublishedCounts) {
    const PerftCase cases[] = {
        {START_FEN, 5, 4865609},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4, 4085603},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    };
    for (const PerftCase& c : cases) EXPECT_EQ(leaves(c.fen, c.depth), c.expected) << c.fen;
}

TEST(Perft, SelftestPassesAndPrintsItsRows) {
    testing::internal::CaptureStdout();
    bool ok = run_selftest(test_position());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    EXPECT_NE(out.find("# 1      20 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1     20\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("# 6    2343 8/8/8/8/8/K7/P7/k7 b - - 0 1    2343\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("perft error"), std::string::npos) << out;
    size_t last = out.rfind("# perft time ");
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 9), "perft OK\n");
}

}  // namespace
