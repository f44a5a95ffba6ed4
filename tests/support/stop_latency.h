// How long the engine takes to stop a running search: each way of stopping is sent while a
// long timed search runs, and the time to the answer that shows the search has ended is taken.
#pragma once

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/engine_process.h"
#include "support/search_styles.h"

struct StopWay {
    const char* name;
    bool uci;
    std::vector<std::string> setup;  // puts the engine into a long search
    std::string stop;                // the line that stops it
    std::string after;               // sent after it: its answer shows the search is over
    std::string answer_prefix;       // the line that shows the search has ended
};

// A middle-game position, so the search does not end by itself within the test's time.
inline const char* const STOP_FEN = "r1bq1rk1/pp2bppp/2n2n2/2pp4/3P4/2PBPN2/PP1N1PPP/R2QK2R w KQ - 0 9";

inline const std::vector<StopWay>& stop_ways() {
    static const std::vector<StopWay> ways = [] {
        const std::vector<std::string> xboard = {
            "protover 2",   "new",         "force",       std::string("setboard ") + STOP_FEN,
            "level 0 60 0", "time 360000", "otim 360000", "go"};
        const std::vector<std::string> uci = {"uci", std::string("position fen ") + STOP_FEN,
                                              "go wtime 3600000 btime 3600000"};
        // A ponder search on a short clock: the hit leaves it a few tens of milliseconds.
        const std::vector<std::string> ponder = {"uci", std::string("position fen ") + STOP_FEN,
                                                 "go ponder wtime 2000 btime 2000"};
        return std::vector<StopWay>{
            {"xboard ?", false, xboard, "?", "", "move "},
            {"uci stop", true, uci, "stop", "", "bestmove "},
            // "force" defers: the search unwinds, and the perft that follows runs only after it.
            {"xboard force", false, xboard, "force", "perft 1", "1\t"},
            // Answered during the search, at the engine thread's next polling point.
            {"uci isready", true, uci, "isready", "", "readyok"},
            {"uci ponderhit", true, ponder, "ponderhit", "", "bestmove "},
        };
    }();
    return ways;
}

// Milliseconds from the stopping line to its answer, or -1 when no answer came; the engine
// searches with that many threads, in that search style.
inline long stop_latency_ms(const std::string& binary, const std::string& work_dir, const StopWay& way,
                            int threads = 1, int search_ms = 300, int style = STYLE_CLASSIC) {
    EngineProcess engine;
    if (!engine.start(binary, {}, work_dir)) return -1;
    for (size_t i = 0; i < way.setup.size(); ++i) {
        engine.send(way.setup[i]);
        // The thread count and the style go after the greeting line, before the position.
        if (i == 0) {
            engine.send(way.uci ? "setoption name Threads value " + std::to_string(threads)
                                : "cores " + std::to_string(threads));
            engine.send(style_option_line(style, way.uci));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(search_ms));
    engine.drain(10);
    const auto sent = std::chrono::steady_clock::now();
    engine.send(way.stop);
    if (!way.after.empty()) engine.send(way.after);
    if (!engine.expect_prefix(way.answer_prefix, nullptr, 10000)) return -1;
    const auto took = std::chrono::steady_clock::now() - sent;
    engine.send("quit");
    engine.wait_exit(2000);
    return long(std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
}
