// Arbitrary interface input through the input loop, with both front ends and the engine
// thread behind it. One engine, started once, serves every input, so what one input leaves
// behind (board, options, tables) meets the next. After each input the engine must still
// answer "isready" with "readyok" and play a legal move, and it must never have printed a
// byte that is neither printable nor taken from an input.
#include <unistd.h>

#include <bitset>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "frame/channel.h"
#include "frame/startup.h"
#include "protocol/input.h"

namespace {

// How long a sound engine may take to answer; past it the input has made the engine hang.
constexpr auto ANSWER_TIME = std::chrono::seconds(30);

std::mutex output_lock;
std::condition_variable output_arrived;
std::deque<std::string> output;  // lines since the last clear

// Drains the engine's standard output, so the engine never blocks on a full pipe.
void read_output(int fd) {
    std::string partial;
    char chunk[4096];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) return;
        std::lock_guard<std::mutex> hold(output_lock);
        for (ssize_t i = 0; i < n; ++i) {
            if (chunk[i] != '\n') {
                partial.push_back(chunk[i]);
                continue;
            }
            output.push_back(partial);
            partial.clear();
        }
        // Keep memory bounded when an input makes the engine talk a lot.
        while (output.size() > 4096) output.pop_front();
        output_arrived.notify_all();
    }
}

void clear_output() {
    std::lock_guard<std::mutex> hold(output_lock);
    output.clear();
}

[[noreturn]] void fail(const std::string& what, const std::string& input) {
    std::lock_guard<std::mutex> hold(output_lock);
    std::string report = "fuzz_input_loop: " + what + "\n--- last output lines:\n";
    size_t from = output.size() > 40 ? output.size() - 40 : 0;
    for (size_t i = from; i < output.size(); ++i) report += "< " + output[i] + "\n";
    report += "--- input:\n" + input + "\n";
    std::fputs(report.c_str(), stderr);
    std::abort();
}

// The first line (since the last clear) that starts with prefix, or with the other prefix
// when one is given; the input fails after the time-out.
std::string wait_for(const std::string& prefix, const std::string& input, const std::string& other = {}) {
    std::unique_lock<std::mutex> hold(output_lock);
    auto deadline = std::chrono::steady_clock::now() + ANSWER_TIME;
    for (;;) {
        for (const std::string& line : output)
            if (line.compare(0, prefix.size(), prefix) == 0 ||
                (!other.empty() && line.compare(0, other.size(), other) == 0))
                return line;
        if (output_arrived.wait_until(hold, deadline) == std::cv_status::timeout) {
            hold.unlock();
            fail("no \"" + prefix + "\" line in time", input);
        }
    }
}

const std::set<std::string> START_MOVES = {
    "a2a3", "a2a4", "b2b3", "b2b4", "c2c3", "c2c4", "d2d3", "d2d4", "e2e3", "e2e4",
    "f2f3", "f2f4", "g2g3", "g2g4", "h2h3", "h2h4", "b1a3", "b1c3", "g1f3", "g1h3",
};

// A byte outside printable text that no input brought along is garbage. The engine keeps
// what it was told (an option's value, an opponent's name), so any earlier input counts.
void check_output_bytes(const std::string& input) {
    static std::bitset<256> given;
    for (unsigned char c : input) given.set(c);
    std::string bad;
    {
        std::lock_guard<std::mutex> hold(output_lock);
        for (const std::string& line : output)
            for (unsigned char c : line)
                if ((c < 0x20 || c > 0x7e) && c != '\t' && c != '\r' && !given.test(c) && bad.empty()) {
                    char what[32];
                    std::snprintf(what, sizeof what, "printed byte 0x%02x in: ", c);
                    bad = what + line;
                }
    }
    if (!bad.empty()) fail(bad, input);
}

// The fuzzer ends a run that takes more than its memory limit, which says nothing about the
// engine: a line that asks for a table of more than this many megabytes is left out.
constexpr unsigned long MAX_TABLE_MB = 512;

bool asks_for_a_large_table(const std::string& line) {
    std::string lower(line);
    for (char& c : lower) c = char(std::tolower(uint8_t(c)));
    if (lower.find("hash") == std::string::npos && lower.find("memory") == std::string::npos) return false;
    for (size_t i = 0; i < lower.size();) {
        if (!std::isdigit(uint8_t(lower[i]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < lower.size() && std::isdigit(uint8_t(lower[end]))) ++end;
        if (end - i > 6 || std::stoul(lower.substr(i, end - i)) > MAX_TABLE_MB) return true;
        i = end;
    }
    return false;
}

Position* engine = nullptr;

// Returns once the engine thread has run everything sent so far: "easy" waits until any
// search has unwound and announced its move, and the "name" line after it is answered only
// by an idle engine.
void wait_idle(const std::string& input) {
    static long count = 0;
    std::string marker = "velkor-sync-" + std::to_string(++count);
    input_line("easy");
    input_line(("name " + marker).c_str());
    // A diagnostic reaches a UCI interface as an info string.
    wait_for("# Opponent is: " + marker, input, "info string Opponent is: " + marker);
}

// Every input meets the engine as a new session would, with the front end and the engine's
// protocol flags as start-up leaves them; the board, options and tables carry over. The
// engine thread is idle, waiting for a line, so its flags are safe to set.
void start_session() {
    frontend_init();
    engine->post_enabled = 0;
    engine->ponder_enabled = 0;
    engine->max_depth = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0 || dup2(pipe_fds[1], 1) < 0) std::abort();
    close(pipe_fds[1]);
    std::thread(read_output, pipe_fds[0]).detach();

    frontend_init();
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    print_banner();
    static char program[] = "velkor";
    static char* argv[] = {program, nullptr};
    engine = engine_startup(1, argv);
    if (!engine) std::abort();
    std::thread(engine_thread, engine).detach();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    start_session();
    clear_output();

    // Line by line as the input loop reads them; "quit" ends the session's input.
    size_t start = 0;
    while (start < input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (asks_for_a_large_table(line)) continue;
        if (!input_line(line.c_str())) break;
    }

    // Both threads answer: "isready" is taken by the engine thread even during a search.
    input_line("isready");
    wait_for("readyok", input);
    wait_idle(input);
    check_output_bytes(input);

    clear_output();
    input_line("uci");
    input_line("setoption name Hash value 8");
    input_line("position startpos");
    input_line("go depth 2");
    std::string best = wait_for("bestmove ", input);
    // Without a ponder move the count runs past the end, which substr allows.
    std::string move = best.substr(9, best.find(' ', 9) - 9);
    if (!START_MOVES.count(move)) fail("illegal move in the start position: " + best, input);
    wait_idle(input);
    return 0;
}
