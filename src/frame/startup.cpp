// The engine's start-up and end: the command line and settings, the tables, the self-test,
// the banner and usage text, the profile run, and starting the engine thread.
#include "frame/startup.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <thread>

#include "base/output.h"
#include "base/version.h"
#include "board/attacks.h"
#include "board/fen.h"
#include "board/perft.h"
#include "board/zobrist.h"
#include "book/book.h"
#include "eval/cache.h"
#include "eval/egbb.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "frame/channel.h"
#include "frame/commands.h"
#include "frame/flags.h"
#include "frame/options.h"
#include "frame/think.h"
#include "search/search.h"
#include "search/timeman.h"

namespace {
// Brings the process from its command line to a running engine thread, and holds the ways it ends.
// engine_start prepares the streams and calls engine_startup, which gathers the settings first,
// because table sizes, options and the book depend on them, then builds the tables and the start
// position. A null result carries an exit status that engine_start passes to end_process. The
// position and the settings are static, so the detached thread and the spans handed out can go on
// using them after start-up returns.
Position engine_position;
long other_tables_mb = 0;
StartupSettings settings;

// How long the end of input waits for the engine thread to answer the last line.
constexpr int SETTLE_AT_EXIT_MS = 2000;

// The banner around its line that names the compiler.
constexpr const char* banner_head[] = {"", ENGINE_NAME};
constexpr const char* banner_tail[] = {
    "Velkor is written 2025-2026 by Tolbrand.",
    "Velkor is derived from Pellmar (or not)",
    "",
    "Please use a Winboard or UCI interface.  Please see the file",
    "\"README.md\" (or the manual page velkor(6)) for details.",
    "Before you do anything, type \"protover 2\" and press the enter key.",
    ">perft n",
    ">showbook",
    "",
};

constexpr const char* usage_tail[] = {
    "  -?        | Usage",
    "  -b<B>     | {0 | 1} disable or enable the use of an opening book",
    "  -bf<F>    | name of the opening book to use",
    "  -hp<N>    | size of the pawn hash table in bytes",
    "  -ht<N>    | size of the transposition tables in bytes",
    "  -p        | Tell the engine to reduce its system priority.",
    "  -r<B>     | {0 | 1} disable of enable the auto resign feature",
    "  -t<F> <N> | Profile a position for N seconds, F is the FEN string",
    "  bench     | Search the bench positions, print the node count and rate, and end",
    "  bench modern | The same in the Modern search style, with a node count of its own",
    "  bench network | The same in the Modern search style with the network, with a count of its own",
    "  eval FEN  | Print the evaluation of the position term by term, and end",
    "  datagen out F positions N [nodes K] [threads T] [seed S] | Append N positions of self-play to F, and end",
    "  \"CMD\"     | Run any engine command; the commands run in turn, each to its end, then the engine ends",
};

// The C library's generator, seeded from the time of day.
void seed_random() {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    // At 10:20:30.500 this is 10 ^ 20 ^ 30 ^ 500 = 500; the mask keeps the seed within 15 bits.
    std::srand(unsigned((local.tm_hour ^ local.tm_min ^ local.tm_sec ^ ms) & 0x7fff));
}

void start_position(Position& pos) {
    set_position(pos, START_FEN);
    // play_and_think refuses to play or search while this is 0.
    pos.position_valid = 1;
}
}  // namespace

// Present only in a build instrumented for profiling, whose profile is written at exit.
extern "C" void __gcov_dump() __attribute__((weak));

void end_process(int status) {
    // Flushing has to come first, since _Exit does not promise to write out buffered streams.
    output_flush();
    // _Exit skips the exit handlers, among them the one that writes the training run's profile.
    if (__gcov_dump) __gcov_dump();
    std::_Exit(status);
}

long other_tables_megabytes() { return other_tables_mb; }

void engine_finish(int status) {
    channel_settle(SETTLE_AT_EXIT_MS);
    end_process(status);
}

// The span points into settings, which engine_startup assigns anew, so it must be taken after
// start-up.
std::span<const std::string> startup_commands() { return settings.commands; }

void print_banner() {
    // The lines go through "%s" so that a percent sign in the text is not read as a format.
    for (const char* line : banner_head) output_diag("%s", line);
    output_diag("compiler: %s", BUILD_COMPILER);
    for (const char* line : banner_tail) output_diag("%s", line);
}

void print_usage(const char* program) {
    output_diag("Usage: %s [flags] [commands]", program);
    for (const char* line : usage_tail) output_diag("%s", line);
}

Position* engine_startup(int argc, char** argv, int* end_status) {
    int unused;
    // Binding to a local when the caller passes null lets every failure path below write status
    // without a test.
    int& status = end_status ? *end_status : unused;
    search_take_commands = engine_poll;
    option_list_fill();
    char settings_file[SETTING_TEXT_SIZE];
    if (settings_unreadable(settings_file)) {
        output_diag("cannot read the settings file %s", settings_file);
        status = EXIT_STARTUP_FAILED;
        return nullptr;
    }
    // Defaults come first, then the settings file, then the command line, so a flag can override
    // the file.
    settings = StartupSettings{};
    read_startup_settings(settings);
    const bool parsed = parse_command_line(argc, argv, settings);
    if (!parsed) output_diag("bad flag or value: %s", settings.fault);
    if (!parsed || settings.usage) {
        print_usage(argc > 0 ? argv[0] : "velkor");
        // A bad flag ends with EXIT_USAGE even when usage was asked for as well.
        status = parsed ? EXIT_DONE : EXIT_USAGE;
        return nullptr;
    }
    Position& pos = engine_position;
    pos.low_priority = settings.low_priority;
    output_diag("UseBook: %s", settings.use_book ? "Yes" : "No");

    init_attack_tables();
    init_zobrist();
    eval_cache_init();
    eval_tables_init();
    network_init();
    // The transposition table follows later: apply_option_changes calls hash_alloc once it finds
    // this option changed.
    option_set_spin_clamped(opt_hash, settings.max_hash);
    pawn_tables_init();
    if (!pawn_alloc(value_within("MaxPawnHash", settings.max_pawn_hash, PAWN_MIN_BYTES, PAWN_MAX_BYTES))) {
        status = EXIT_STARTUP_FAILED;
        return nullptr;
    }
    constexpr long MEGABYTE = 1L << 20;
    // Has to follow pawn_alloc, as it asks for the size of the pawn table.
    const long other_bytes = pawn_alloc_size() + long(sizeof(EvalCacheEntry)) * EVAL_CACHE_ENTRIES + EGBB_CACHE_BYTES;
    // Rounds up to whole megabytes: 3145729 bytes, one more than 3 MB, count as 4.
    other_tables_mb = (other_bytes + MEGABYTE - 1) / MEGABYTE;
    book_close();
    option_set_check(opt_own_book, settings.use_book != 0);
    option_set_string(opt_book_name, settings.book_file);
    option_set_string(opt_egbb_dir, settings.egbb_dir);
    // The book named here is open now, so the first think need not open it again.
    if (settings.use_book) {
        book_open(settings.book_file);
        // With the book switched off the flag is left alone, and apply_option_changes can still
        // open the book for showbook at the first think.
        option_take_changed(opt_book_name);
    }
    seed_random();
    // A seed of 0 makes level_new_game draw one from the clock. The cast stops a negative seed
    // from being sign-extended to 64 bits: -1 arrives as 4294967295.
    level_fix_seed(uint32_t(settings.level_seed));

    start_position(pos);
    initEG();
    start_position(pos);
    pos.post_enabled = 0;
    pos.ponder_enabled = 0;
    pos.search_mode = SEARCH_IDLE;
    set_move_time(pos, 2000);

    // run_profile does not return, so a profile run skips the self-test.
    if (settings.profile) run_profile(pos, settings.profile_fen, settings.profile_seconds * 1000);
    run_selftest(pos);
    // The self-test was given the engine's own position, so the start position is set up again
    // before the engine thread gets it.
    start_position(pos);
    return &pos;
}

void run_profile(Position& pos, const char* fen, long ms) {
    // A pending offer would make play_move answer it instead of going on to the resignation test.
    pos.draw_offered = 0;
    if (!set_game_position(pos, fen)) end_process(EXIT_COMMAND_FAILED);
    set_move_time(pos, int(ms));
    pos.post_enabled = 0;
    // Without pondering play_move returns false, so think ends after one timed search.
    pos.ponder_enabled = 0;
    output_diag("Profile for %ld sec", ms / 1000);
    // Runs on the calling thread, before any engine thread exists. An opponent's clock of 0 is
    // below CLOCK_FOR_OFFERS, which keeps should_resign false.
    think(pos, ms, 0);
    end_process(EXIT_DONE);
}

void engine_start(int argc, char** argv) {
    // An interface that goes away mid-line must not end the engine by a signal: the write
    // fails and input ends.
    std::signal(SIGPIPE, SIG_IGN);
    // setvbuf must come before any other use of a stream, hence ahead of the banner.
    std::setvbuf(stdin, nullptr, _IONBF, 0);
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    print_banner();
    int status = EXIT_STARTUP_FAILED;
    Position* pos = engine_startup(argc, argv, &status);
    if (!pos) end_process(status);
    try {
        // std::thread throws std::system_error when no thread can be started. Once detached it
        // cannot be joined, so its end is not waited for here.
        std::thread(engine_thread, pos).detach();
    } catch (const std::system_error&) {
        output_diag("%s", "cannot start the engine thread");
        end_process(EXIT_STARTUP_FAILED);
    }
}
