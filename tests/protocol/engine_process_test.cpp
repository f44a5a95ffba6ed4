// The process driver the transcripts stand on, checked against the shell.
#include <gtest/gtest.h>

#include <chrono>

#include "support/engine_process.h"

namespace {

// Checks the process driver with small shell commands in place of an engine: how it cuts output
// into lines, times out, and reports the end of a child. Line checking is off, since this output
// follows no protocol.
TEST(EngineProcess, LinesTimeOutsAndExitStatus) {
    EngineProcess sh{LineCheck::None};
    ASSERT_TRUE(sh.start("/bin/sh", {"-c", "read a; printf '%s\\r\\nhalf' \"$a\"; read b; echo \" $b\"; exit 3"}));
    ASSERT_TRUE(sh.send("one"));
    std::string line;
    ASSERT_TRUE(sh.read_line(line, 2000));
    EXPECT_EQ(line, "one");
    // A line without its newline yet is not a line.
    EXPECT_FALSE(sh.read_line(line, 100));
    ASSERT_TRUE(sh.send("two"));
    ASSERT_TRUE(sh.read_line(line, 2000));
    // The unfinished "half" survived the read that timed out and is joined to what came later.
    EXPECT_EQ(line, "half two");
    EXPECT_EQ(sh.wait_exit(2000), 3);
    EXPECT_FALSE(sh.send("gone"));
    EXPECT_NE(sh.transcript().find("< half two"), std::string::npos);
}

TEST(EngineProcess, AHungChildIsKilled) {
    EngineProcess sleeper{LineCheck::None};
    ASSERT_TRUE(sleeper.start("/bin/sleep", {"30"}));
    auto start = std::chrono::steady_clock::now();
    // -1 stands for a time-out, after which the child is no longer running.
    EXPECT_EQ(sleeper.wait_exit(200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(sleeper.running());

    EngineProcess killed{LineCheck::None};
    ASSERT_TRUE(killed.start("/bin/sh", {"-c", "kill -9 $$"}));
    // Death by a signal is reported as 128 plus its number, as a shell does.
    EXPECT_EQ(killed.wait_exit(2000), 128 + 9);
    EngineProcess missing{LineCheck::None};
    // Starting succeeds even here; the missing program shows only as exit status 127.
    ASSERT_TRUE(missing.start("/no/such/program"));
    EXPECT_EQ(missing.wait_exit(2000), 127);
}

}  // namespace
