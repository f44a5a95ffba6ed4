// Perft speed (leaves per second, make and unmake at every leaf) and the start-up work up to
// the self-test's verdict.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/perft.h"
#include "board/zobrist.h"
#include "support/tables.h"

namespace {

Position& bench_position() {
    // The initializer runs once, so the tables are ready before any benchmark uses the position.
    // The object is shared and lives until exit; each perft benchmark loads its own FEN into it.
    static Position* pos = [] {
        board_tables_ready();
        return new Position{};
    }();
    return *pos;
}

void perft_leaves_per_second(benchmark::State& state, const char* fen, int depth) {
    Position& pos = bench_position();
    set_position(pos, fen);
    uint64_t total = 0;
    for (auto _ : state) {
        // Reset for each run, so after the loop it holds the leaves of the last run alone, while
        // total sums all runs for the rate.
        perft_leaves = 0;
        perft(pos, pos.ply[0], depth);
        total += perft_leaves;
    }
    state.counters["leaves"] = double(perft_leaves);
    state.counters["leaves_per_second"] = benchmark::Counter(double(total), benchmark::Counter::kIsRate);
}

void BM_PerftStart6(benchmark::State& state) { perft_leaves_per_second(state, START_FEN, 6); }
void BM_PerftKiwipete5(benchmark::State& state) {
    perft_leaves_per_second(state, "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", 5);
}

// Table building and the sixteen self-test rows; their lines go to /dev/null.
void BM_StartupToSelftest(benchmark::State& state) {
    Position& pos = bench_position();
    // Text still buffered here belongs to the real output and would otherwise end up in /dev/null.
    std::fflush(stdout);
    int saved = dup(1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    bool ok = true;
    for (auto _ : state) {
        init_attack_tables();
        init_zobrist();
        // The call stands left of &&, so the self-test runs in every iteration even after one has
        // failed.
        ok = run_selftest(pos) && ok;
    }
    // Flush while descriptor 1 still points to /dev/null, or buffered self-test lines would appear
    // on the restored output.
    std::fflush(stdout);
    dup2(saved, 1);
    close(null);
    close(saved);
    if (!ok) state.SkipWithError("the self-test failed");
}

}  // namespace

BENCHMARK(BM_PerftStart6)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_PerftKiwipete5)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_StartupToSelftest)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
