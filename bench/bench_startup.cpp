// Start-up of the real engine: from the spawn until it answers the first line it reads.
// The target is well under 100 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <unistd.h>

#include "../tests/support/engine_process.h"

namespace {
std::string engine_path() {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string path(exe, n > 0 ? size_t(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + "velkor";
}

void BM_StartupToFirstAnswer(benchmark::State& state) {
    const std::string path = engine_path();
    for (auto _ : state) {
        EngineProcess engine;
        if (!engine.start(path) || !engine.send("ping 1") || !engine.expect_line("pong 1")) {
            state.SkipWithError("the engine did not answer");
            break;
        }
        engine.kill_now();
    }
}
BENCHMARK(BM_StartupToFirstAnswer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);
}  // namespace

BENCHMARK_MAIN();
