// Debian's Gaviota tables, for the tests that check the engine against them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "eval/egbb.h"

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
