// Perft: counting the leaves of the legal move tree, and the start-up self-test that checks
// the move generator against known counts.
#include "board/perft.h"

#include "base/clock.h"
#include "base/output.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"

// perft only adds to this counter, so a caller sets it to zero before each count.
uint64_t perft_leaves;

namespace {

struct SelftestRow {
    const char* fen;
    int depth;
    int expected;
};

// Expected leaf counts at small depths, the largest 95937. The n1n5 rows have pawns one step from
// promotion, and those with K or k in the rights field bring in castling.
constexpr SelftestRow SELFTEST[] = {
    {"8/1n4N1/2k5/8/8/5K2/1N4n1/8 b - - 0 1", 3, 2816},
    {"K7/b7/1b6/1b6/8/8/8/k6B w - - 0 1", 3, 1416},
    {"K7/8/8/3Q4/4q3/8/8/7k w - - 0 1", 4, 8349},
    {"8/8/8/8/8/K7/P7/k7 b - - 0 1 ", 6, 2343},
    {"8/3k4/3p4/8/3P4/3K4/8/8 w - - 0 1", 5, 23599},
    {"n1n5/1Pk5/8/8/8/8/5Kp1/5N1N w - - 0 1", 3, 7421},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1", 3, 9483},
    {START_FEN, 1, 20},
    {START_FEN, 3, 8902},
    {"8/3K4/2p5/p2b2r1/5k2/8/8/1q6 b - - 1 67", 2, 279},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 2, 2039},
    {"4k3/8/8/8/8/8/8/4K2R w K - 0 1", 4, 7059},
    {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 3, 13744},
    {"3rk2r/p4pRp/4p3/q1pPn3/1pP5/4p2B/PQ2KP1P/2R5 b - - 0 1", 3, 47351},
    {"8/7p/2k1Pp2/pp1p2p1/3P2P1/4P3/P3K2P/8 w - - 0 1 ", 4, 15233},
    {"1n1k1br1/1pqbnQ2/r2N3p/p1p1B1p1/8/P6P/BPP2PP1/3R1RK1 w - - 0 1", 3, 95937},
};

}  // namespace

// Plays even the last move before counting it, so make_move and unmake_move are exercised as well
// as the generator. From the start position at depth 1, 20 moves each reach depth 0 and add one.
// The loop can go on after the recursion because deeper lists are written behind end.
void perft(Position& pos, PlyState& p, int depth) {
    if (depth == 0) {
        ++perft_leaves;
        return;
    }
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        make_move(pos, p, m->move);
        perft(pos, child_of(p), depth - 1);
        unmake_move(pos, p, m->move);
    }
}

// Counts from 0; the null after the last row tells a caller to stop.
const char* selftest_fen(int i) { return i < int(std::size(SELFTEST)) ? SELFTEST[i].fen : nullptr; }

// Overwrites pos with each row in turn, so the caller has to set up its own position again
// afterwards.
bool run_selftest(Position& pos) {
    const uint32_t start = ticks();
    bool ok = true;
    for (const SelftestRow& row : SELFTEST) {
        set_position(pos, row.fen);
        perft_leaves = 0;
        output_text("# %d %7d %s", row.depth, row.expected, row.fen);
        perft(pos, pos.ply[0], row.depth);
        output_text("%7d\n", int(uint32_t(perft_leaves)));
        if (perft_leaves != uint64_t(row.expected)) {
            output_text("# perft error %s depth(%d) expected num_moves(%d) got(%d)\n", row.fen, row.depth,
                        row.expected, int(uint32_t(perft_leaves)));
            // A wrong count does not end the loop, so one run reports every failing row.
            ok = false;
        }
    }
    output_text("# perft time %7.2f %s\n", ticks_since(start) / 1000.0,
                ok ? "perft OK" : "***** error in movegen *****");
    output_flush();
    return ok;
}
