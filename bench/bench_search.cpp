// Search speed on one thread: nodes per second and the time to reach depth 10 on a fixed
// set of positions, each think from an empty transposition table.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/fen.h"
#include "search/hash.h"
#include "search/search.h"
#include "support/tables.h"

#include "quiet_stdout.h"

namespace {

// Each benchmark feeds these positions through one shared Position: search_to_depth sets the
// board, clears the hash table and runs the search, and the nodes it returns are summed into a
// rate. The tables and the hash are set up once, on the first call of bench_position, so that call
// must come before any search.
constexpr const char* BENCH_FENS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
    "r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP3PPP/R2QKB1R w KQ - 0 8",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "6k1/5ppp/4p3/3pP3/1r1P4/1P3PP1/5K1P/R7 b - - 0 30",
};
constexpr int BENCH_DEPTH = 10;

Position& bench_position() {
    // Built on first use and kept until the process ends; later calls return the same object, so
    // whatever one search leaves in it meets the next.
    static Position* pos = [] {
        QuietStdout quiet;
        search_tables_ready(8 << 20);
        hash_alloc(64);
        return new Position{};
    }();
    return *pos;
}

uint64_t search_to_depth(Position& pos, const char* fen) {
    set_position(pos, fen);
    // Without this, a repeated iteration would find its own earlier results in the table and count
    // fewer nodes.
    hash_clear();
    pos.search_mode = SEARCH_TIMED;
    pos.max_depth = BENCH_DEPTH;
    pos.tc = TimeControl{TC_PER_MOVE, 1, 3600 * 1000, 0, 0, 0};
    pos.sc.node_limit = 0;
    pos.sc.mate_limit = 0;
    pos.sc.search_move_count = 0;
    search_prepare(pos);
    search_iterate(pos);
    return pos.sc.nodes;
}

void BM_SearchDepth10(benchmark::State& state) {
    Position& pos = bench_position();
    const char* fen = BENCH_FENS[state.range(0)];
    uint64_t nodes = 0, total = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        nodes = search_to_depth(pos, fen);
        // Summed over the iterations because kIsRate divides by the time of the whole run: 3
        // iterations of 1000 nodes in 2 s give 1500 per second.
        total += nodes;
    }
    state.counters["nodes"] = double(nodes);
    state.counters["nodes_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
// DenseRange includes its upper end, so six positions give the indices 0 to 5.
BENCHMARK(BM_SearchDepth10)->DenseRange(0, int(std::size(BENCH_FENS)) - 1)->Unit(benchmark::kMillisecond);

// All positions in one run: the figure the speed goal is measured by.
void BM_SearchSetDepth10(benchmark::State& state) {
    Position& pos = bench_position();
    uint64_t total = 0;
    for (auto _ : state) {
        QuietStdout quiet;
        for (const char* fen : BENCH_FENS) total += search_to_depth(pos, fen);
    }
    state.counters["nodes_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SearchSetDepth10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
