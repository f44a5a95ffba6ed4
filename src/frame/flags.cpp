// The command line: the settings file's values as the defaults, then every flag read over
// them, and the commands among the flags, "bench" with its style and "eval" with its FEN.
#include "frame/flags.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "frame/bench.h"
#include "frame/datagen.h"

namespace {
// The value of a flag: the rest of the argument, else the next argument. A separate value
// may not start with '-' like a flag, unless it may be anything; it may start with '/', which
// begins an absolute path here. Null when there is none.
const char* flag_value(const char* rest, int argc, char** argv, int& i, bool separate_may_be_flag) {
    if (*rest) return rest;
    if (i + 1 >= argc) return nullptr;
    const char* next = argv[i + 1];
    if (!*next || (!separate_may_be_flag && *next == '-')) return nullptr;
    ++i;
    return next;
}

bool read_number(const char* value, long& out) {
    if (!value || *value < '0' || *value > '9') return false;
    long n = std::strtol(value, nullptr, 10);
    out = n > INT32_MAX ? INT32_MAX : n;
    return true;
}

bool read_number(const char* value, int32_t& out) {
    long n;
    if (!read_number(value, n)) return false;
    out = int32_t(n);
    return true;
}

bool read_text(const char* value, char* out, size_t size) {
    if (!value || std::strlen(value) >= size) return false;
    std::strcpy(out, value);
    return true;
}

// The FEN after the word "eval": its six fields, given as one argument or as several, added
// to the command; false when it is longer than a FEN may be.
bool read_fen_words(int argc, char** argv, int& i, std::string& command) {
    const size_t start = command.size() + 1;
    int fields = 0;
    while (fields < 6 && i + 1 < argc) {
        const char* word = argv[++i];
        command.append(" ").append(word);
        for (const char* c = word; *c; ++c)
            if (*c != ' ' && (c == word || c[-1] == ' ')) ++fields;
    }
    return command.size() < start || command.size() - start <= size_t(FEN_MAX);
}
}  // namespace

void read_startup_settings(StartupSettings& s) {
    read_setting_string("BookFile", "test.pbk", s.book_file);
    read_setting_string("egbbdir", ".", s.egbb_dir);
    s.use_book = read_setting_int("UseBook", 1);
    s.max_hash = read_setting_int("MaxHash", 32);
    s.max_pawn_hash = read_setting_int("MaxPawnHash", 1000000);
    s.level_seed = read_setting_int("LevelSeed", 0);
}

namespace {
// The argument at i with the values it takes (i then stands at the last of them); false for a
// usage error.
bool parse_argument(int argc, char** argv, int& i, StartupSettings& s) {
    const char* arg = argv[i];
    if (arg[0] != '-' && arg[0] != '/') {
        std::string command = arg;
        int32_t style, evaluation;
        if (command == "bench" && i + 1 < argc && bench_named(argv[i + 1], style, evaluation))
            command.append(" ").append(argv[++i]);
        if (command == "eval" && !read_fen_words(argc, argv, i, command)) return false;
        if (command == "datagen")
            for (; i + 2 < argc && is_datagen_word(argv[i + 1]); i += 2)
                command.append(" ").append(argv[i + 1]).append(" ").append(argv[i + 2]);
        s.commands.push_back(command);
        return true;
    }
    const char* rest = arg + 2;
    int32_t number;
    switch (arg[1]) {
    case 'b':
        if (arg[2] == 'f' || arg[2] == 's') {
            char* out = arg[2] == 'f' ? s.book_file : s.egbb_dir;
            if (!read_text(flag_value(arg + 3, argc, argv, i, false), out, SETTING_TEXT_SIZE)) return false;
        } else {
            if (!read_number(flag_value(rest, argc, argv, i, true), number)) return false;
            s.use_book = number != 0;
        }
        break;
    case 'h':
        if (arg[2] != 'p' && arg[2] != 't') return false;
        if (!read_number(flag_value(arg + 3, argc, argv, i, true), number)) return false;
        (arg[2] == 'p' ? s.max_pawn_hash : s.max_hash) = number;
        break;
    case 'p': s.low_priority = true; break;
    case 'r':
        // The auto-resign switch is accepted and checked, but the resign rule needs no switch.
        if (!read_number(flag_value(rest, argc, argv, i, true), number)) return false;
        break;
    case 't': {
        if (!read_text(flag_value(rest, argc, argv, i, false), s.profile_fen, sizeof s.profile_fen)) return false;
        // The thinking time in milliseconds must fit 32 bits.
        long seconds;
        if (i + 1 >= argc || !read_number(argv[++i], seconds)) return false;
        s.profile_seconds = seconds > INT32_MAX / 1000 ? INT32_MAX / 1000 : seconds;
        s.profile = true;
        break;
    }
    case 'd':
        if (arg[2] != 'f' && arg[2] != 'c') return false;
        break;
    case '?': s.usage = true; break;
    default: return false;
    }
    return true;
}
}  // namespace

bool parse_command_line(int argc, char** argv, StartupSettings& s) {
    for (int i = 1; i < argc; ++i) {
        const int first = i;
        if (!parse_argument(argc, argv, i, s)) {
            s.fault = argv[first];
            return false;
        }
    }
    return true;
}
