// Milliseconds from "?", UCI "stop", a deferring command, "isready" or "ponderhit" to its
// answer during a running search, with 1 and 8 search threads, measured on the real binary.
// Goal: under 50 ms (ponderhit: the few tens of milliseconds its clock leaves, and as much).
#include <benchmark/benchmark.h>

#include <string>

#include "support/stop_latency.h"

static void BM_StopLatency(benchmark::State& state) {
    const StopWay& way = stop_ways()[size_t(state.range(0))];
    const int threads = int(state.range(1));
    state.SetLabel(std::string(way.name) + ", threads " + std::to_string(threads));
    long worst = 0;
    for (auto _ : state) {
        const long ms = stop_latency_ms(VELKOR_BINARY, VELKOR_BUILD_DIR, way, threads);
        if (ms < 0) {
            state.SkipWithError("no answer");
            return;
        }
        worst = std::max(worst, ms);
        state.SetIterationTime(double(ms) / 1000.0);
    }
    state.counters["worst_ms"] = double(worst);
}
BENCHMARK(BM_StopLatency)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 8}})
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
