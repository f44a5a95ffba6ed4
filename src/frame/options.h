// The engine options that the UCI front end announces and changes. "setoption" writes them on
// the main thread while a think reads them on the engine thread, so every access takes one lock.
#pragma once

#include <cstdint>

constexpr int OPTION_SPIN = 0;
constexpr int OPTION_STRING = 1;
constexpr int OPTION_CHECK = 2;
constexpr int OPTION_BUTTON = 3;  // no value: setting it is pressing it
constexpr int OPTION_COMBO = 4;   // one of a fixed list of words

constexpr int OPTION_NAME_MAX = 31;
constexpr int OPTION_STRING_MAX = 255;
constexpr int OPTION_DEFAULT_MAX = 63;

struct EngineOption {
    char name[OPTION_NAME_MAX + 1];
    int32_t kind;
    uint8_t check_value;
    uint8_t check_default;
    int32_t spin_value;
    int32_t spin_default;
    int32_t spin_min;
    int32_t spin_max;
    char string_value[OPTION_STRING_MAX + 1];
    char string_default[OPTION_DEFAULT_MAX + 1];
    // A combo's choices, and the index of the chosen one and of its default among them.
    const char* const* combo_choices;
    int32_t combo_count;
    int32_t combo_value;
    int32_t combo_default;
    uint8_t changed;
};

extern EngineOption opt_hash;
extern EngineOption opt_own_book;
extern EngineOption opt_show_curr_line;
extern EngineOption opt_show_refutations;
extern EngineOption opt_limit_strength;
extern EngineOption opt_uci_elo;
extern EngineOption opt_analyse_mode;
extern EngineOption opt_multi_pv;
extern EngineOption opt_book_name;
extern EngineOption opt_egbb_dir;
extern EngineOption opt_use_bitbases;
extern EngineOption opt_ponder;
extern EngineOption opt_chess960;  // a Chess960 game, under UCI and under xboard's "variant"
extern EngineOption opt_threads;
extern EngineOption opt_move_overhead;
extern EngineOption opt_clear_hash;
extern EngineOption opt_syzygy_path;  // folders of Syzygy tables, separated by ':'
extern EngineOption opt_syzygy_probe_depth;
extern EngineOption opt_syzygy_rule50;
extern EngineOption opt_syzygy_probe_limit;
extern EngineOption opt_search;      // the search style: its choice's index is STYLE_CLASSIC or STYLE_MODERN
extern EngineOption opt_evaluation;  // its choice's index is EVALUATION_CLASSIC or EVALUATION_NETWORK
extern EngineOption opt_eval_file;   // the network's file; empty: the one built in

// The options the UCI front end lists and accepts, in the order it lists them.
constexpr int OPTION_LIST_MAX = 32;
extern EngineOption* option_list[OPTION_LIST_MAX];
extern int option_list_size;
void option_list_fill();

// The listed option of that name, compared without regard to case; null when none.
EngineOption* option_find(const char* name);

// Every setter sets `changed`; a spin value outside min..max is not stored.
void option_set_spin(EngineOption& option, long value);
void option_set_check(EngineOption& option, bool value);
void option_set_string(EngineOption& option, const char* value);  // cut to 255 characters
void option_set_combo(EngineOption& option, int32_t choice);      // an index outside the list is not stored
// By the option's kind: a decimal number (held to min..max as above; text that is no number
// leaves the value, with a note), "true" (any case) or anything else, the text, or one of a
// combo's choices in any case (anything else leaves the choice, with a note); a button takes
// no value.
void option_set_text(EngineOption& option, const char* text);
// The index of the combo's choice that reads as the text without regard to case; -1 when none.
int32_t option_combo_choice(const EngineOption& option, const char* text);

int32_t option_spin(const EngineOption& option);
bool option_check(const EngineOption& option);
void option_string(const EngineOption& option, char* out /* OPTION_STRING_MAX + 1 */);
int32_t option_combo(const EngineOption& option);  // the chosen index
// A consistent copy of the whole record, for listing it.
EngineOption option_snapshot(const EngineOption& option);
// Clears `changed` and tells whether it was set.
bool option_take_changed(EngineOption& option);
