// Debian's Gaviota tables and the Syzygy tables, for the tests that check the engine against them.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "eval/egbb.h"
#include "support/requirements.h"

inline constexpr const char* GAVIOTA_DIR = "/usr/share/gaviotatb";

// Whether the tables of that file name (e.g. "krk.gtb.cp4") are installed.
inline bool gaviota_tables_installed(const char* file) {
    return std::filesystem::exists(std::filesystem::path(GAVIOTA_DIR) / "gtb4" / file);
}

// Switches the engine's tablebase probes on (from Debian's tables) or off, without the load's
// messages; true when the tables are loaded.
inline bool use_gaviota_tables(bool on) {
    testing::internal::CaptureStdout();
    eg_bitbases_load(on, GAVIOTA_DIR);
    testing::internal::GetCapturedStdout();
    return egbb_loaded;
}

// The Syzygy tables the tests need, kept in the repository, and Debian's `fathom` as the oracle
// that reads them independently of the engine.
inline const std::string SYZYGY_DIR = std::string(VELKOR_SOURCE_DIR) + "/tests/data/syzygy";
inline constexpr const char* FATHOM = "/usr/games/fathom";

// What fathom says of a position: its result for the side to move ("Win", "CursedWin", "Draw",
// "BlessedLoss", "Loss"; empty when it could not probe) and the moves of each result, in short
// algebraic notation without check signs. Cursed wins and blessed losses count as draws there.
struct FathomVerdict {
    std::string wdl;
    std::set<std::string> winning, drawing, losing;
};

inline std::set<std::string> fathom_moves(const std::string& list) {
    std::set<std::string> moves;
    std::istringstream in(list);
    for (std::string m; in >> m;) {
        if (m.back() == ',') m.pop_back();
        moves.insert(m);
    }
    return moves;
}

inline FathomVerdict fathom_verdict(const std::string& fen) {
    FathomVerdict v;
    const std::string command = std::string(FATHOM) + " --path='" + SYZYGY_DIR + "' '" + fen + "' 2>/dev/null";
    FILE* out = popen(command.c_str(), "r");
    if (!out) return v;
    char buffer[4096];
    const auto tag = [](const std::string& line, const char* name) -> std::optional<std::string> {
        const std::string head = std::string("[") + name + " \"";
        if (line.rfind(head, 0) != 0) return std::nullopt;
        return line.substr(head.size(), line.rfind('"') - head.size());
    };
    while (std::fgets(buffer, sizeof buffer, out)) {
        const std::string line(buffer);
        if (auto t = tag(line, "WDL")) v.wdl = *t;
        if (auto t = tag(line, "WinningMoves")) v.winning = fathom_moves(*t);
        if (auto t = tag(line, "DrawingMoves")) v.drawing = fathom_moves(*t);
        if (auto t = tag(line, "LosingMoves")) v.losing = fathom_moves(*t);
    }
    pclose(out);
    return v;
}

inline bool fathom_installed() { return access(FATHOM, X_OK) == 0; }
