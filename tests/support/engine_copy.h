// For the tests of an engine copied or installed away from its build folder: a folder of their
// own, what the engine shows of its KPK bitbase, and reading the files around it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/text_file.h"

// A fresh folder under /tmp for each test, removed after it.
class TempFolderTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/velkor_test_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
    }
    void TearDown() override { std::filesystem::remove_all(root_); }

    std::filesystem::path root_;
};

// Whether the shell command succeeded.
inline bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// The start-up lines and the score of a depth-4 search of a king and pawn ending drawn by the
// opposition (0 only with the table; the general evaluation counts the extra pawn) and of one
// won (the table's score, 700 and more).
struct KpkSign {
    std::vector<std::string> startup;
    int drawn_score = -1;
    int won_score = -1;
};

inline int kpk_search_score(EngineProcess& engine, const std::string& fen) {
    engine.send("position fen " + fen);
    engine.send("go depth 4");
    std::vector<std::string> seen;
    if (!engine.expect_prefix("bestmove", nullptr, 20000, &seen)) return -100000;
    int score = -100000;
    for (const std::string& line : seen) {
        const size_t at = line.find(" score cp ");
        if (at != std::string::npos) score = std::atoi(line.c_str() + at + 10);
    }
    return score;
}

// The engine at engine_path, started in work_dir.
inline KpkSign observe_kpk(const std::filesystem::path& engine_path, const std::filesystem::path& work_dir) {
    KpkSign sign;
    EngineProcess engine;
    if (!engine.start(engine_path.string(), {}, work_dir.string())) return sign;
    engine.send("uci");
    engine.expect_line("uciok", EngineProcess::DEFAULT_TIMEOUT_MS, &sign.startup);
    sign.drawn_score = kpk_search_score(engine, "8/4k3/8/4K3/4P3/8/8/8 w - - 0 1");
    sign.won_score = kpk_search_score(engine, "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    engine.send("quit");
    engine.wait_exit();
    return sign;
}

// Whether some line holds the text.
inline bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}
