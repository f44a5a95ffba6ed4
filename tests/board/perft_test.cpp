// Perft against published counts, standard and Chess960, and the start-up self-test.
#include "board/perft.h"

#include "board_test.h"

namespace {

uint64_t leaves(const char* fen, int depth) {
    Position& pos = board_at(fen);
    // perft adds to this global and the result is read from it afterwards, so it must be cleared
    // before each run or the previous case's leaves would be counted too.
    perft_leaves = 0;
    perft(pos, pos.ply[0], depth);
    return perft_leaves;
}

// The expected number counts positions exactly depth plies down, not the nodes on the way there.
struct PerftCase {
    const char* fen;
    int depth;
    uint64_t expected;
};

// Well-known published counts; together they cover castling through attacked squares,
// en-passant pins, promotions with capture and discovered checks.
TEST(Perft, PublishedCounts) {
    // Some of these FENs stop after the en passant field, so the reader has to accept a position
    // without move counters.
    const PerftCase cases[] = {
        {START_FEN, 5, 4865609},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq -", 4, 4085603},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - -", 5, 674624},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", 4, 422333},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", 4, 2103487},
    };
    for (const PerftCase& c : cases) EXPECT_EQ(leaves(c.fen, c.depth), c.expected) << c.fen;
}

// Chess960: the first three are published counts, the rest stockfish's: start positions
// (one in X-FEN), positions some moves in, and castling with a rook beside the king on either
// side, with a king that stays on g1 or c1, and with an enemy rook behind the castling one.
TEST(Perft, Chess960Counts) {
    // Castling letters name the rook's file, upper case for White. Two cases are colour-swapped
    // copies of each other, rRK5 with White to move and Rrk5 with Black to move, and must both
    // give 12489; a difference would point to code that treats the colours unequally.
    const PerftCase cases[] = {
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 4, 326672},
        {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9", 4, 667366},
        {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w GE - 1 9", 4, 273318},
        {"bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1", 4, 201143},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1", 4, 197281},
        {"rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1", 4, 201143},
        {"nqrnbkrb/pppppppp/8/8/8/8/PPPPPPPP/NQRNBKRB w GCgc - 0 1", 4, 198773},
        {"qrkbbnrn/pppppppp/8/8/8/8/PPPPPPPP/QRKBBNRN w GBgb - 0 1", 4, 164507},
        {"n1qbrkbr/ppp1ppp1/n7/3p3p/1B1P1P2/P6P/1PP1P1PR/NNQBRK2 w Ehe - 0 8", 4, 317378},
        {"q2rkrbn/pp1pp1pp/1np5/5p2/1PP5/3P2P1/P2RPPP1/QBN1KRBN b Ffd - 0 5", 4, 544436},
        {"rbbnq1r1/ppp1kBpp/3ppp2/8/6PP/2P1P3/PP1P1P2/R1BNQKRN b GA - 0 6", 4, 428627},
        {"brk1rb1q/1p1ppppp/2p1nn2/p7/1P3PP1/2P5/P2PP2P/BRKNRBNQ w EBeb - 1 5", 4, 650319},
        {"bnqnr2b/ppppkpr1/6p1/1P5p/5B2/Q4P2/P1PPP1PP/1N1NRKRB b GE - 0 6", 4, 125564},
        {"brqnn1kr/pppp1p1p/8/4b1p1/1PP1p2P/4P2R/P2P1PP1/BRQNNBK1 w Bhb - 0 7", 4, 1063278},
        {"2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1", 4, 272716},
        {"2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 b ECec - 0 1", 4, 272716},
        {"4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w EGeg - 0 1", 4, 272716},
        {"2rkr3/8/8/8/8/8/8/2RKR3 w ECec - 0 1", 4, 135047},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", 4, 242097},
        {"1rk2r2/8/8/8/8/8/8/1RK2R2 w FBfb - 0 1", 4, 210648},
        {"rkr5/pppppppp/8/8/8/8/PPPPPPPP/RKR5 w CAca - 0 1", 4, 237384},
        {"4k3/8/8/8/8/8/8/rR1K4 w B - 0 1", 4, 18483},
        {"4k3/8/8/8/8/8/8/5KRr w G - 0 1", 4, 12355},
        {"4k3/8/8/8/8/8/8/rRK5 w B - 0 1", 4, 12489},
        {"Rrk5/8/8/8/8/8/8/4K3 b b - 0 1", 4, 12489},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1", 4, 693197},
    };
    // Must be alive before the first FEN is loaded and until the last count is done, as castling
    // is read and played under it.
    Chess960Board chess960;
    for (const PerftCase& c : cases) EXPECT_EQ(leaves(c.fen, c.depth), c.expected) << c.fen;
}

TEST(Perft, SelftestPassesAndPrintsItsRows) {
    testing::internal::CaptureStdout();
    bool ok = run_selftest(test_position());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(ok);
    // A row shows the count on both sides of the FEN; for the start position at depth 1 both are
    // 20.
    EXPECT_NE(out.find("# 1      20 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1     20\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("# 6    2343 8/8/8/8/8/K7/P7/k7 b - - 0 1    2343\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("perft error"), std::string::npos) << out;
    size_t last = out.rfind("# perft time ");
    // The time itself varies, so only the label is looked for. This check also guarantees that the
    // output is longer than nine characters, without which the subtraction below would wrap
    // around.
    ASSERT_NE(last, std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 9), "perft OK\n");
}

}  // namespace
