// The engine thread's internal command language, and taking moves back.
#pragma once

#include "board/position.h"

constexpr int MAX_WORDS = 256;  // words of an internal line; the rest of a longer line is cut

// A handler gets the line, its words and their count (the command word included), and whether
// a search is running (called from engine_poll). It returns true to defer the command until the
// search has unwound, which it does only during a search. It releases the channel as soon as
// it no longer needs the line; the dispatcher releases for it otherwise.
using EngineHandler = bool (*)(Position& pos, const char* line, char* const* words, int csz, bool fthinking);

// What a row does when its command comes during a search: run its handler, which may still
// defer by a rule of its own ("think" without a ponder hit), or defer at once.
enum class DuringSearch : uint8_t { RUNS, DEFERS };

struct EngineCommand {
    const char* name;
    int min_words;
    int max_words;
    DuringSearch during_search;
    EngineHandler handler;
};

extern const EngineCommand engine_commands[];
extern const int engine_command_count;

// Splits the line into words and runs its command; true when the command defers. A line that
// matches no row or has a wrong word count is reported and dropped.
bool engine_execute(Position& pos, const char* line, bool fthinking);

// Sets the position from FEN; a refused text prints "Error (illegal position): FEN" (under UCI
// an info string), and then nothing plays or searches until a position is accepted.
bool set_game_position(Position& pos, const char* fen);

// Answers the pings that came during the engine's own timed think, now that its move is out.
void answer_pending_pings();

// The castling notation and FEN reading of the game the interface set up: standard, or
// Chess960 written the UCI way (king takes rook) or the xboard way (O-O).
void set_castle_notation(Position& pos);

// Replays the game record without its last move.
void take_back(Position& pos);
