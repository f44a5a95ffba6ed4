// A running search stops when the interface asks it to: "?" and UCI "stop" answer with a move,
// and a deferring command runs as soon as the search has unwound. (bench_stop measures how fast.)
#include <gtest/gtest.h>

#include "support/stop_latency.h"

class StopSearch : public testing::TestWithParam<int> {};

// With eight threads the helpers must stop as promptly as the engine thread, in either style.
TEST_P(StopSearch, EveryWayOfStoppingEndsTheSearchPromptly) {
    for (int threads : {1, 8})
        for (const StopWay& way : stop_ways()) {
            const long ms = stop_latency_ms(VELKOR_BINARY, VELKOR_BUILD_DIR, way, threads, 300, GetParam());
            EXPECT_GE(ms, 0) << way.name << ", threads " << threads << ": no answer";
            // Far above the engine's polling interval, so a loaded machine cannot make this flake.
            EXPECT_LT(ms, 3000) << way.name << ", threads " << threads;
        }
}

INSTANTIATE_TEST_SUITE_P(, StopSearch, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());
