// Start-up of the real engine: from the spawn until it answers the first line it reads.
// The target is well under 100 ms.
#include <benchmark/benchmark.h>

#include "support/engine_process.h"

namespace {
void BM_StartupToFirstAnswer(benchmark::State& state) {
    for (auto _ : state) {
        EngineProcess engine;
        if (!engine.start(VELKOR_BINARY) || !engine.send("ping 1") || !engine.expect_line("pong 1")) {
            state.SkipWithError("the engine did not answer");
            break;
        }
        engine.kill_now();
    }
}
BENCHMARK(BM_StartupToFirstAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}  // namespace

BENCHMARK_MAIN();
