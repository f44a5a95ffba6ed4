/*
 * Searches a built-in list of positions one after another and adds up the nodes visited, giving a
 * count to compare and a speed. A word from the command line is first turned into a style and an
 * evaluation, which the run then applies to each position. The run borrows state shared with
 * normal play, namely the tablebase flag, the pawn table and the transposition table, so it saves
 * or re-derives their settings and puts them back after the loop.
 */
#include "frame/bench.h"

#include <memory>

#include "base/clock.h"
#include "base/output.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "eval/egbb.h"
#include "eval/pawns.h"
#include "frame/options.h"
#include "search/hash.h"
#include "search/search.h"

namespace {

// Openings, middle games with tactics for both sides, and endgames too rich to reach the
// positions the KPK file or the tablebases decide, so that neither changes the count.
constexpr const char* BENCH_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 10",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 11",
    "4rrk1/pp1n3p/3q2pQ/2p1pb2/2PP4/2P3N1/P2B2PP/4RRK1 b - - 7 19",
    "rq3rk1/ppp2ppp/1bnpb3/3N2B1/3NP3/7P/PPPQ1PP1/2KR3R w - - 7 14",
    "r1bq1r1k/1pp1n1pp/1p1p4/4p2Q/4Pp2/1BNP4/PPP2PPP/3R1RK1 w - - 2 14",
    "r3r1k1/2p2ppp/p1p1bn2/8/1q2P3/2NPQN2/PPP3PP/R4RK1 b - - 2 15",
    "r1bbk1nr/pp3p1p/2n5/1N4p1/2Np1B2/8/PPP2PPP/2KR1B1R w kq - 0 13",
    "r1bq1rk1/ppp1nppp/4n3/3p3Q/3P4/1BP1B3/PP1N2PP/R4RK1 w - - 1 16",
    "4r1k1/r1q2ppp/ppp2n2/4P3/5Rb1/1N1BQ3/PPP3PP/R5K1 w - - 1 17",
    "2rqkb1r/ppp2p2/2npb1p1/1N1Nn2p/2P1PP2/8/PP2B1PP/R1BQK2R b KQ - 0 11",
    "r1bq1r1k/b1p1npp1/p2p3p/1p6/3PP3/1B2NN2/PP3PPP/R2Q1RK1 w - - 1 16",
    "3r1rk1/p5pp/bpp1pp2/8/q1PP1P2/b3P3/P2NQRPP/1R2B1K1 b - - 6 22",
    "r1q2rk1/2p1bppp/2Pp4/p6b/Q1PNp3/4B3/PP1R1PPP/2K4R w - - 2 18",
    "4k2r/1pb2ppp/1p2p3/1R1p4/3P4/2r1PN2/P4PPP/1R4K1 b - - 3 22",
    "3q2k1/pb3p1p/4pbp1/2r5/PpN2N2/1P2P2P/5PP1/Q2R2K1 b - - 4 26",
    "6k1/6p1/6Pp/ppp5/3pn2P/1P3K2/1PP2P2/8 b - - 0 1",
    "3b4/5kp1/1p1p1p1p/pP1PpP1P/P1P1P3/3KN3/8/8 w - - 0 1",
    "8/6pk/1p6/8/PP3p1p/5P2/4KP1q/3Q4 w - - 0 1",
    "7k/3p2pp/4q3/8/4Q3/5Kp1/P6b/8 w - - 0 1",
    "8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1",
    "8/pp2r1k1/2p1p3/3pP2p/1P1P1P1P/P5KR/8/8 w - - 0 1",
    "8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1",
    "6k1/6p1/P6p/r1N5/5p2/7P/1b3PP1/4R1K1 w - - 0 1",
    "1r3k2/4q3/2Pp3b/3Bp3/2Q2p2/1p1P2P1/1P2KP2/3N4 w - - 0 1",
    "6k1/4pp1p/3p2p1/P1pPb3/R7/1r2P1PP/3B1P2/6K1 w - - 0 1",
    "5rk1/q6p/2p3bR/1pPp1rP1/1P1Pp3/P3B1Q1/1K3P2/R7 w - - 93 90",
    "4rrk1/1p1nq3/p7/2p1P1pp/3P2bp/3Q1Bn1/PPPB4/1K2R1NR w - - 40 21",
    "r3k2r/3nnpbp/q2pp1p1/p7/Pp1PPPP1/4BNN1/1P5P/R2Q1RK1 w kq - 0 16",
    "3Qb1k1/1r2ppb1/pN1n2q1/Pp1Pp1Pr/4P2p/4BP2/4B1R1/1R5K b - - 11 40",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "6k1/3b3r/1p1p4/p1n2p2/1PPNpP1q/P3Q1p1/1R1RB1P1/5K2 b - - 0 1",
    "r2r1n2/pp2bk2/2p1p2p/3q4/3PN1QP/2P3R1/P4PP1/5RK1 w - - 0 1",
    "r1bqkb1r/pppp1ppp/2n2n2/4p3/2B1P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 4 4",
    "rnbqkb1r/pp3ppp/4pn2/2pp4/2PP4/2N2N2/PP2PPPP/R1BQKB1R w KQkq - 0 5",
    "r1bqk2r/pp2bppp/2n1pn2/2pp4/3P4/2PBPN2/PP1N1PPP/R1BQK2R w KQkq - 2 7",
    "rnbq1rk1/ppp1ppbp/3p1np1/8/2PPP3/2N2N2/PP2BPPP/R1BQK2R b KQ - 3 6",
    "r2q1rk1/1b1nbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 2 12",
    "2r2rk1/1bqnbppp/p2ppn2/1p6/3NPP2/P1N1B3/1PP1B1PP/R2Q1R1K w - - 1 14",
    "8/8/4kpp1/3p1b2/p6P/2B5/6P1/6K1 b - - 2 44",
};

}  // namespace

// The span views a constant array of static lifetime, so callers may keep it, and its length
// travels with it.
std::span<const char* const> bench_positions() { return BENCH_POSITIONS; }

// Search styles are tried before evaluations, so a word found in both lists names a style. Both
// outputs are written only on success, which lets a caller preset defaults.
bool bench_named(const char* word, int32_t& style, int32_t& evaluation) {
    // The index of the matching choice is used directly as the style, so the option's choices must
    // keep the order of the style constants. Index 0 is a match too, hence the test for >= 0.
    if (const int32_t named = option_combo_choice(opt_search, word); named >= 0) {
        style = named;
        evaluation = EVALUATION_CLASSIC;
        return true;
    }
    // The name of another evaluation is refused here just like an unknown word.
    if (option_combo_choice(opt_evaluation, word) != EVALUATION_NETWORK) return false;
    style = STYLE_MODERN;
    evaluation = EVALUATION_NETWORK;
    return true;
}

uint64_t run_bench(int depth, int32_t style, int32_t evaluation) {
    // Nothing outside the positions may steer the search: no tablebases, tables of fixed
    // sizes, and a fresh record and fresh tables for every position.
    const bool tablebases = egbb_loaded;
    egbb_loaded = false;
    // Read before pawn_alloc below replaces the table, since the old size is needed to restore it.
    const long pawn_bytes = pawn_alloc_size();
    hash_alloc(BENCH_HASH_MEGABYTES);
    pawn_alloc(BENCH_PAWN_HASH_BYTES);
    // The clock starts after the tables are allocated, so that cost stays out of the speed; the
    // clearing before each position is counted.
    const uint32_t start = ticks();
    const int count = int(std::size(BENCH_POSITIONS));
    uint64_t total = 0;
    for (int i = 0; i < count; ++i) {
        auto board = std::make_unique<Position>();
        // A position that is refused adds no nodes and prints no line, but still counts in the
        // "of" number.
        if (!set_position(*board, BENCH_POSITIONS[i])) continue;
        search_forget();
        board->search_mode = SEARCH_PONDER;  // a depth limit and no clock
        board->max_depth = depth;
        board->sc.style = style;
        board->sc.evaluation = evaluation;
        search_prepare(*board);
        search_iterate(*board);
        // Added before the stop test below, so an interrupted bench returns a partial sum that
        // cannot serve as a signature.
        total += board->sc.nodes;
        char best[8] = "0000";
        if (board->ply[0].pv_length > 0) move_to_text(*board, board->ply[0].pv[0].move, best);
        output_xboard_line("Position %d/%d: %llu nodes, best move %s", i + 1, count,
                           static_cast<unsigned long long>(board->sc.nodes), best);
        // A command that waits for the end of a search interrupts the bench.
        if (board->stop_pending) break;
    }
    const uint32_t ms = ticks_since(start);
    // Multiplying first keeps precision: 1000 nodes in 3 ms give 333333, not 333000. A run under
    // one millisecond counts as 1 ms, avoiding division by zero.
    const uint64_t nps = total * 1000 / uint64_t(ms > 0 ? ms : 1);
    // The loop leaves by break, never by return, so an interrupted run restores the shared state
    // too.
    egbb_loaded = tablebases;
    pawn_alloc(pawn_bytes);
    // Sets the option to the value it already has, so the user's setting stays as it was.
    option_set_spin(opt_hash, option_spin(opt_hash));
    output_xboard_line("Total time (ms) : %lld", static_cast<long long>(ms));
    output_xboard_line("%llu nodes %llu nps", static_cast<unsigned long long>(total),
                       static_cast<unsigned long long>(nps));
    return total;
}
