// The command line: every flag overrides the value read from the settings file, and every
// other argument is a command the engine runs after start-up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
    bool usage;         // -?: print the usage text and end
    const char* fault;  // after a usage error: the argument at fault
    // The command lines, in order: each argument that is no flag, but "bench" takes a search
    // style's name that follows it, and "eval" the FEN words that follow it.
    std::vector<std::string> commands;
};

// Fills the settings from the file's keys, with their defaults.
void read_startup_settings(StartupSettings& settings);
// Applies the flags and gathers the commands; false on a usage error (an unknown flag, a
// missing value, a value that fails its test or does not fit its buffer), with the argument
// at fault.
bool parse_command_line(int argc, char** argv, StartupSettings& settings);
