// The real engine under valgrind's memcheck: start-up, a short search through each protocol and
// the end of the session, with no invalid access, no use of undefined memory and no leak.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/requirements.h"
#include "support/text_file.h"

namespace {
// Memcheck runs the engine some thirty times slower.
constexpr int SLOW_MS = 120000;
// Apart from the engine's own exit statuses, 0 to 3.
constexpr int VALGRIND_ERROR_STATUS = 99;

std::string valgrind_path() {
    for (const char* p : {"/usr/bin/valgrind", "/usr/local/bin/valgrind"})
        if (access(p, X_OK) == 0) return p;
    return "";
}
}  // namespace

TEST(Memcheck, StartSearchAndQuitAreClean) {
    std::string valgrind = valgrind_path();
    if (valgrind.empty()) return skip_missing("valgrind is not installed");

    const std::string log = std::string(VELKOR_BUILD_DIR) + "/memcheck.log";
    std::remove(log.c_str());
    EngineProcess engine;
    // The engine ends with its thread still running, so that thread's own records show as
    // "possibly lost"; only what is definitely lost counts.
    const std::vector<std::string> args = {
        "--quiet", "--error-exitcode=" + std::to_string(VALGRIND_ERROR_STATUS), "--leak-check=full",
        "--errors-for-leak-kinds=definite", "--show-leak-kinds=definite", "--track-origins=yes",
        // Smaller translation blocks: the table set-up at start-up is one block too large otherwise.
        "--vex-guest-max-insns=25", "--log-file=" + log, VELKOR_GENERIC_BINARY};
    ASSERT_TRUE(engine.start(valgrind, args, VELKOR_BUILD_DIR));
    engine.send("protover 2");
    engine.send("new");
    engine.send("sd 2");
    engine.send("go");
    // No answer at all is valgrind failing to run the engine, e.g. on an instruction it cannot execute.
    ASSERT_TRUE(engine.expect_prefix("move ", nullptr, SLOW_MS)) << "valgrind could not run the engine; its log:\n"
                                                                 << read_file(log) << engine.transcript();
    engine.send("uci");
    engine.send("position startpos moves e2e4 e7e5");
    engine.send("go depth 3");
    EXPECT_TRUE(engine.expect_prefix("bestmove ", nullptr, SLOW_MS)) << engine.transcript();
    engine.send("isready");
    EXPECT_TRUE(engine.expect_line("readyok", SLOW_MS)) << engine.transcript();
    engine.send("quit");
    EXPECT_EQ(engine.wait_exit(SLOW_MS), 0) << "valgrind found errors; its log:\n"
                                            << read_file(log) << engine.transcript();
}
