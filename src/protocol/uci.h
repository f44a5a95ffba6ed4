// The UCI front end: identification and options, and the translation of "position" and "go"
// into internal lines. The "go" handler also serves xboard's "go".
#pragma once

// A "go" without a usable clock of the engine's own thinks this long, so it still moves promptly.
constexpr long UCI_FALLBACK_MS = 1000;

// Forgets the search limits and the pondering earlier "go" commands set, and the debug switch
// (part of the initial front-end state).
void uci_init();

// Handlers of the input loop's table (line, words, word count); each returns true.
bool uci_uci(const char* line, char** words, int count);
bool uci_setoption(const char* line, char** words, int count);
bool uci_ucinewgame(const char* line, char** words, int count);
bool uci_position(const char* line, char** words, int count);
bool uci_go(const char* line, char** words, int count);
bool uci_debug(const char* line, char** words, int count);
bool uci_stop(const char* line, char** words, int count);
bool uci_ponderhit(const char* line, char** words, int count);

// Changes the listed option of that name (any case) from text, or presses it when it is a button;
// an unknown name is ignored.
void set_option(const char* name, const char* value);
// Text comparison without regard to case.
bool same_word(const char* a, const char* b);
