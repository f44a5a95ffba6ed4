// Milliseconds from "?", UCI "stop" or a deferring command to the end of a running search,
// measured on the real binary. Goal: under 50 ms.
#include <benchmark/benchmark.h>

#include "support/stop_latency.h"

static void BM_StopLatency(benchmark::State& state) {
    const StopWay& way = stop_ways()[size_t(state.range(0))];
    state.SetLabel(way.name);
    long worst = 0;
    for (auto _ : state) {
        const long ms = stop_latency_ms(VELKOR_BINARY, VELKOR_BUILD_DIR, way);
        if (ms < 0) {
            state.SkipWithError("no answer");
            return;
        }
        worst = std::max(worst, ms);
        state.SetIterationTime(double(ms) / 1000.0);
    }
    state.counters["worst_ms"] = double(worst);
}
BENCHMARK(BM_StopLatency)->DenseRange(0, 2)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
