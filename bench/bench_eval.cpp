// Nanoseconds per full evaluation over fixed middle-game and end-game positions, with the pawn
// hash hitting and with it missing; the evaluation cache is bypassed in both.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "board/fen.h"
#include "eval/cache.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "support/tables.h"

namespace {

const char* const positions[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    "r1bq1rk1/pp2ppbp/2np1np1/8/3NP3/2N1BP2/PPPQ2PP/R3KB1R w KQ - 3 9",
    "2r2rk1/1b2qppp/p3pn2/1p6/3P4/P1NB1Q2/1P3PPP/2R2RK1 b - - 1 17",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "8/5pk1/6p1/3R4/1r5P/6P1/5PK1/8 b - - 0 40",
    "6k1/5p2/4p1p1/3pP1P1/3P4/2B2K2/8/3b4 w - - 0 50",
};
constexpr int COUNT = sizeof positions / sizeof positions[0];

// boards[i] and slots[i] belong together: the slot is the pawn hash entry that pawn_probe returned
// for that board, kept so that run can invalidate it without another probe.
struct Setup {
    std::vector<std::unique_ptr<Position>> boards;
    std::vector<PawnEntry*> slots;
    Setup() {
        search_tables_ready(1000000);
        for (const char* fen : positions) {
            auto pos = std::make_unique<Position>();
            set_position(*pos, fen);
            slots.push_back(pawn_probe(*pos, pos->ply[0]));
            boards.push_back(std::move(pos));
        }
    }
};

Setup& setup() {
    // Built on the first call, which run makes before its timed loop, so table building and FEN
    // reading are not measured.
    static Setup s;
    return s;
}

void run(benchmark::State& state, bool pawn_hit) {
    Setup& s = setup();
    int i = 0;
    for (auto _ : state) {
        Position& pos = *s.boards[i];
        PlyState& p = pos.ply[0];
        // The same PlyState comes round again every eight iterations, so the marks of its last
        // evaluation are cleared first.
        p.eval_valid = 0;
        p.eval_busy = 0;
        // Another key in the same cache slot, so the probe misses.
        eval_cache_store(p.key ^ (1ULL << 40), 0);
        // Needed before every evaluation, not once, because an earlier pass over the same position
        // may have filled the entry again.
        if (!pawn_hit) s.slots[i]->valid = 0;
        // Keeps the compiler from dropping a call whose result nothing else uses.
        benchmark::DoNotOptimize(evaluate(pos, p));
        // Steps through the positions in turn, from index 7 back to 0.
        i = i + 1 == COUNT ? 0 : i + 1;
    }
    state.SetLabel("ns per evaluation = time per iteration");
}

void BM_EvaluatePawnHashHit(benchmark::State& state) { run(state, true); }
void BM_EvaluatePawnHashMiss(benchmark::State& state) { run(state, false); }

}  // namespace

BENCHMARK(BM_EvaluatePawnHashHit);
BENCHMARK(BM_EvaluatePawnHashMiss);
BENCHMARK_MAIN();
