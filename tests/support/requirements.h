// What a test needs from outside the tree (another engine, a book, tables, valgrind). Outside CI
// a missing one skips the test, or the check that needs it, with the reason; in CI (CI=true)
// .ci/run has installed them all, so a missing one fails instead of hiding a broken install step.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <string_view>

inline bool ci_run() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

// Skips the running test for `reason`, or fails it in CI; the caller returns next (from SetUp,
// a fatal failure keeps the test body from running, as a skip does).
inline void skip_missing(const std::string& reason) {
    if (ci_run()) FAIL() << reason << " (CI installs it, so its install step failed)";
    GTEST_SKIP() << reason;
}

// Whether the program or file at `path` is there, for a check a test makes only when it is;
// in CI its absence also fails the test.
inline bool installed(const char* path) {
    if (access(path, R_OK) == 0) return true;
    if (ci_run()) ADD_FAILURE() << path << " is not installed (CI installs it, so its install step failed)";
    return false;
}
