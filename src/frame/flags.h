// The command line: every flag overrides the value read from the settings file.
#pragma once

#include <cstdint>

#include "board/types.h"
#include "frame/settings.h"

struct StartupSettings {
    char book_file[SETTING_TEXT_SIZE];
    char egbb_dir[SETTING_TEXT_SIZE];
    int32_t use_book;
    int32_t max_hash;       // megabytes
    int32_t max_pawn_hash;  // bytes
    int32_t level_seed;     // of a limited strength's choices in every game; 0: the clock's at each game
    bool low_priority;
    bool profile;
    char profile_fen[FEN_MAX + 1];
    long profile_seconds;
    bool bench;           // the word "bench": run the bench and end
    int32_t bench_style;  // a search style's name after "bench" ("bench modern"): the bench of that style
    bool eval;            // the word "eval" and a FEN: print the position's evaluation and end
    char eval_fen[FEN_MAX + 1];
};

// Fills the settings from the file's keys, with their defaults.
void read_startup_settings(StartupSettings& settings);
// Applies the flags; false on a usage error (an unknown flag, a missing value, a value that
// fails its test or does not fit its buffer).
bool parse_command_line(int argc, char** argv, StartupSettings& settings);
