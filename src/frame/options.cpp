// The engine options: each one's kind, default and bounds, the list in the order announced,
// and reading and setting them under one lock.
#include "frame/options.h"

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "base/output.h"
#include "board/position.h"
#include "search/hash.h"
#include "search/level.h"
#include "search/search.h"
#include "search/threads.h"

namespace {
// Defines the engine options as global records built by small constexpr makers, one for each kind,
// and reaches them by name through a list. Text goes through option_set_text, which parses it by
// the record's kind and hands the result to a typed setter; the setter raises `changed`, which
// option_take_changed later reads and clears. Names can be found only once option_list_fill has
// run. The lock is not recursive and is taken in the typed setters and the readers, so code that
// holds it must not call another of them.
std::mutex option_lock;

// The name may have at most OPTION_NAME_MAX characters: the loop copies no terminator and relies
// on the zeroes of `o{}` for it, as the other makers do.
constexpr EngineOption spin(const char* name, int32_t value, int32_t min, int32_t max) {
    EngineOption o{};
    for (int i = 0; name[i]; ++i) o.name[i] = name[i];
    o.kind = OPTION_SPIN;
    o.spin_value = o.spin_default = value;
    o.spin_min = min;
    o.spin_max = max;
    return o;
}

constexpr EngineOption check(const char* name, bool value) {
    EngineOption o{};
    for (int i = 0; name[i]; ++i) o.name[i] = name[i];
    o.kind = OPTION_CHECK;
    o.check_value = o.check_default = value;
    return o;
}

// One loop fills both the value and the default, so the text has to fit the smaller array: 63
// characters, not 255.
constexpr EngineOption text(const char* name, const char* value) {
    EngineOption o{};
    for (int i = 0; name[i]; ++i) o.name[i] = name[i];
    o.kind = OPTION_STRING;
    for (int i = 0; value[i]; ++i) o.string_value[i] = o.string_default[i] = value[i];
    return o;
}

constexpr EngineOption button(const char* name) {
    EngineOption o{};
    for (int i = 0; name[i]; ++i) o.name[i] = name[i];
    o.kind = OPTION_BUTTON;
    return o;
}

// Stores a pointer to the array, not a copy, so the array must outlive the option. N comes from
// the array's type, so a word added to it is counted without another change.
template <size_t N>
constexpr EngineOption combo(const char* name, const char* const (&choices)[N], int32_t value) {
    EngineOption o{};
    for (int i = 0; name[i]; ++i) o.name[i] = name[i];
    o.kind = OPTION_COMBO;
    o.combo_choices = choices;
    o.combo_count = int32_t(N);
    o.combo_value = o.combo_default = value;
    return o;
}

// Indexed by the search styles, so that the chosen index is the style.
constexpr const char* SEARCH_STYLES[] = {"Classic", "Modern"};
// Stops the build if the words and the style constants fall out of step, since the index is used
// as the style.
static_assert(STYLE_CLASSIC == 0 && STYLE_MODERN == 1);
constexpr const char* EVALUATIONS[] = {"Classic", "Network"};
static_assert(EVALUATION_CLASSIC == 0 && EVALUATION_NETWORK == 1);

// out must hold OPTION_STRING_MAX + 1 bytes. A value of 300 characters is cut to its first 255,
// with the terminator in the last byte.
void copy_string(char* out, const char* value) {
    size_t length = strnlen(value, OPTION_STRING_MAX);
    std::memcpy(out, value, length);
    out[length] = '\0';
}
}  // namespace

EngineOption opt_hash = spin("Hash", 32, HASH_MIN_MEGABYTES, HASH_MAX_MEGABYTES);
EngineOption opt_own_book = check("OwnBook", true);
EngineOption opt_show_curr_line = check("UCI_ShowCurrLine", false);
EngineOption opt_show_refutations = check("UCI_ShowRefutations", false);
EngineOption opt_limit_strength = check("UCI_LimitStrength", false);
EngineOption opt_uci_elo = spin("UCI_Elo", 2000, ELO_MIN, ELO_MAX);
EngineOption opt_analyse_mode = check("UCI_AnalyseMode", false);
EngineOption opt_multi_pv = spin("MultiPV", 1, 1, MULTI_PV_MAX);
EngineOption opt_book_name = text("BookName", "test.pbk");
EngineOption opt_egbb_dir = text("egbb_dir", "");
EngineOption opt_use_bitbases = check("Use Scorpio bitbases", false);
// Listed because interfaces send "go ponder" only to engines that list it; pondering itself
// follows "go ponder" and "ponderhit".
EngineOption opt_ponder = check("Ponder", false);
EngineOption opt_chess960 = check("UCI_Chess960", false);
// Its upper bound is the hardware's, set when the list is filled.
EngineOption opt_threads = spin("Threads", 1, 1, 1);
EngineOption opt_move_overhead = spin("Move Overhead", 30, 0, 5000);
EngineOption opt_clear_hash = button("Clear Hash");
EngineOption opt_syzygy_path = text("SyzygyPath", "");
EngineOption opt_syzygy_probe_depth = spin("SyzygyProbeDepth", 1, 1, 100);
EngineOption opt_syzygy_rule50 = check("Syzygy50MoveRule", true);
EngineOption opt_syzygy_probe_limit = spin("SyzygyProbeLimit", 7, 0, 7);
EngineOption opt_search = combo("Search", SEARCH_STYLES, STYLE_CLASSIC);
EngineOption opt_evaluation = combo("Evaluation", EVALUATIONS, EVALUATION_CLASSIC);
EngineOption opt_eval_file = text("EvalFile", "");

EngineOption* option_list[OPTION_LIST_MAX];
int option_list_size = 0;

// A second call finds the size above zero and returns; without that test it would append the 23
// options again and run past the 32 places.
void option_list_fill() {
    if (option_list_size) return;
    for (EngineOption* o : {&opt_hash,           &opt_own_book,
                            &opt_show_curr_line, &opt_show_refutations,
                            &opt_limit_strength, &opt_uci_elo,
                            &opt_analyse_mode,   &opt_book_name,
                            &opt_egbb_dir,       &opt_use_bitbases,
                            &opt_ponder,         &opt_chess960,
                            &opt_threads,        &opt_move_overhead,
                            &opt_multi_pv,       &opt_clear_hash,
                            &opt_syzygy_path,    &opt_syzygy_probe_depth,
                            &opt_syzygy_rule50,  &opt_syzygy_probe_limit,
                            &opt_search,         &opt_evaluation,
                            &opt_eval_file})
        option_list[option_list_size++] = o;
    // Threads is built with the bounds 1..1, so before this line runs a request for 4 threads is
    // clamped to 1.
    opt_threads.spin_max = search_threads_max();
}

EngineOption* option_find(const char* name) {
    for (int i = 0; i < option_list_size; ++i)
        if (strcasecmp(option_list[i]->name, name) == 0) return option_list[i];
    return nullptr;
}

// The bounds are tested on the long, before it is narrowed, so a huge number cannot wrap into the
// range. A refused value still raises `changed`.
void option_set_spin(EngineOption& option, long value) {
    std::lock_guard<std::mutex> hold(option_lock);
    if (value >= option.spin_min && value <= option.spin_max) option.spin_value = int32_t(value);
    option.changed = 1;
}

void option_set_check(EngineOption& option, bool value) {
    std::lock_guard<std::mutex> hold(option_lock);
    option.check_value = value;
    option.changed = 1;
}

void option_set_string(EngineOption& option, const char* value) {
    std::lock_guard<std::mutex> hold(option_lock);
    copy_string(option.string_value, value);
    option.changed = 1;
}

void option_set_combo(EngineOption& option, int32_t choice) {
    std::lock_guard<std::mutex> hold(option_lock);
    if (choice >= 0 && choice < option.combo_count) option.combo_value = choice;
    option.changed = 1;
}

// Needs no lock: it reads only the words and their count, which no setter alters.
int32_t option_combo_choice(const EngineOption& option, const char* text) {
    for (int32_t i = 0; i < option.combo_count; ++i)
        if (strcasecmp(option.combo_choices[i], text) == 0) return i;
    return -1;
}

// For example, 6000 for Move Overhead (0..5000) becomes 5000 with a note, while 5000 itself passes
// silently.
long value_within(const char* name, long value, long min, long max) {
    const long taken = std::clamp(value, min, max);
    if (taken != value) output_diag("%s %ld is outside %ld..%ld: taking %ld", name, value, min, max, taken);
    return taken;
}

void option_set_spin_clamped(EngineOption& option, long value) {
    option_set_spin(option, value_within(option.name, value, option.spin_min, option.spin_max));
}

void option_set_text(EngineOption& option, const char* text) {
    switch (option.kind) {
    case OPTION_SPIN: {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // strtol stops at the first character it cannot use, so "64 MB" counts as 64; end stays at
        // text only when no number leads. A number too large for a long arrives as the largest
        // long and is then clamped.
        if (end != text) {
            option_set_spin_clamped(option, value);
            break;
        }
        const int32_t kept = option_spin(option);
        output_diag("%s takes a number, not '%s': keeping %d", option.name, text, int(kept));
        // Writes back the value just read, which serves to raise `changed` for refused text too.
        option_set_spin(option, kept);
        break;
    }
    // Words such as "on" or "1" therefore switch the option off.
    case OPTION_CHECK: option_set_check(option, strcasecmp(text, "true") == 0); break;
    case OPTION_STRING: option_set_string(option, text); break;
    case OPTION_COMBO: {
        const int32_t choice = option_combo_choice(option, text);
        if (choice < 0) {
            std::string choices = option.combo_choices[0];  // "A, B or C"
            // The last word is joined by " or ", the ones before it by a comma. With two choices i
            // = 1 is already the last, which gives "Classic or Modern".
            for (int32_t i = 1; i < option.combo_count; ++i)
                choices.append(i + 1 < option.combo_count ? ", " : " or ").append(option.combo_choices[i]);
            output_diag("%s takes %s, not '%s': keeping %s", option.name, choices.c_str(), text,
                        option.combo_choices[option_combo(option)]);
        }
        // Also reached with -1 after a failed match: the setter does not store it but raises
        // `changed`.
        option_set_combo(option, choice);
        break;
    }
    default: break;
    }
}

int32_t option_spin(const EngineOption& option) {
    std::lock_guard<std::mutex> hold(option_lock);
    return option.spin_value;
}

bool option_check(const EngineOption& option) {
    std::lock_guard<std::mutex> hold(option_lock);
    return option.check_value;
}

// Copies the text out under the lock, because a pointer into the record could be read while a
// setter rewrites it.
void option_string(const EngineOption& option, char* out) {
    std::lock_guard<std::mutex> hold(option_lock);
    copy_string(out, option.string_value);
}

int32_t option_combo(const EngineOption& option) {
    std::lock_guard<std::mutex> hold(option_lock);
    return option.combo_value;
}

EngineOption option_snapshot(const EngineOption& option) {
    std::lock_guard<std::mutex> hold(option_lock);
    return option;
}

// Reading and clearing under one hold keeps a change from being lost: a setter that comes later
// raises the flag again for the next call.
bool option_take_changed(EngineOption& option) {
    std::lock_guard<std::mutex> hold(option_lock);
    bool was = option.changed;
    option.changed = 0;
    return was;
}
