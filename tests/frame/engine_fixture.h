// In-process helpers for the frame tests: the engine as start-up builds it, and the
// standard output of a stretch of code.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "board/position.h"
#include "frame/commands.h"
#include "frame/startup.h"
#include "protocol/report.h"

// Sends standard output to a file while it lives; text() reads what has arrived so far.
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        char name[] = "/tmp/velkor_out_XXXXXX";
        fd_ = mkstemp(name);
        unlink(name);
        saved_ = dup(1);
        dup2(fd_, 1);
    }
    ~StdoutCapture() {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
        close(fd_);
    }
    std::string text() {
        std::fflush(stdout);
        std::string out;
        char chunk[4096];
        ssize_t n;
        for (off_t at = 0; (n = pread(fd_, chunk, sizeof chunk, at)) > 0; at += n) out.append(chunk, size_t(n));
        return out;
    }
    // Everything printed from now on.
    void mark() { from_ = text().size(); }
    std::string since_mark() { return text().substr(from_); }
    // Waits until the text since the mark holds `what`.
    bool wait_for(const std::string& what, int timeout_ms = 20000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (since_mark().find(what) == std::string::npos) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

private:
    int fd_ = -1, saved_ = -1;
    size_t from_ = 0;
};

// The engine's position after a normal start-up, made once per test program.
inline Position& started_engine() {
    static Position* pos = [] {
        StdoutCapture quiet;
        char name[] = "velkor";
        char* argv[] = {name, nullptr};
        install_report_sink();
        return engine_startup(1, argv);
    }();
    return *pos;
}

// Runs internal lines on the engine, as the engine thread would when idle; returns the output.
inline std::string run_lines(Position& pos, std::initializer_list<const char*> lines) {
    StdoutCapture capture;
    for (const char* line : lines) engine_execute(pos, line, false);
    return capture.text();
}
