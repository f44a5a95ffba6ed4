// The input loop: reads the interface's lines, splits them into words and dispatches them
// through one table that holds the commands of both xboard and UCI. The front-end state below
// belongs to the main thread, but for the side to move, which the engine thread passes on
// when it announces a move in xboard protocol 1. The protocol in use is the output's
// (base/output.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "base/output.h"

constexpr int FE_MODE_ANALYSE = 0;
constexpr int FE_MODE_PLAY = 1;

// A line keeps at most this many words; the rest of a longer line is cut.
constexpr int FE_MAX_WORDS = 512;
// No game record needs a longer line; longer input lines are dropped whole.
constexpr size_t FE_MAX_LINE = 65536;

// Edit-board cells: kinds 0 pawn .. 5 king, 6 empty; colour 1 white, 0 black.
constexpr int EDIT_EMPTY = 6;
struct EditCell {
    uint8_t kind;
    uint8_t colour;
};

extern int fe_mode;        // FE_MODE_*
extern bool fe_force;      // moves are only recorded
extern long fe_my_time;    // the engine's clock, milliseconds
extern long fe_opp_time;   // the opponent's clock, milliseconds
extern long fe_increment;  // milliseconds, from the last xboard "level"
extern bool edit_mode;
extern int edit_colour;
extern EditCell edit_board[64];
// 1 when White moves next in the front end's count; a move announced in xboard protocol 1
// passes the turn on.
extern std::atomic<int> fe_side;

// Handlers get the line as read, the word table and the word count; false ends the loop.
using FrontEndHandler = bool (*)(const char* line, char** words, int count);
struct FrontEndCommand {
    const char* name;
    int min_words;  // counts include the command word
    int max_words;
    FrontEndHandler handler;  // none: the line is ignored
};

// Where the front ends hand their internal lines: engine_send, unless a test records them.
extern void (*frontend_sink)(const char* line);

// The initial front-end state; the search's reports go out as this front end's lines.
void frontend_init();
// Reads and dispatches lines until end of input or "quit".
void input_loop();
// Dispatches the commands given on the command line, as if read in turn, each run to its end
// before the next; stops after "quit" and at the first command that writes an error line (an
// unknown one among them). Returns the process's exit status.
int run_command_lines(std::span<const std::string> lines);
// Dispatches one line (without its newline); false for "quit".
bool input_line(const char* line);
// A bare move: digits as the second and fourth characters of a word of at least four.
bool fe_is_move(const char* word);
// Formats one internal line (cut to what the channel holds) and hands it to the engine.
void fe_send(const char* format, ...) __attribute__((format(printf, 1, 2)));
