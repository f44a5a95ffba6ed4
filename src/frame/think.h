// The think command: the opponent's move, book or search, the engine's move, draws,
// resignation, results, and pondering on the opponent's time.
#pragma once

#include <cstdint>

#include "board/position.h"

// Option changes take effect: the hash size, the book, the bitbases, the move overhead and
// the number of lines to report.
// Run when a think starts and between searches, so that no clock pays for them.
void apply_option_changes(Position& pos);
// The megabytes of a transposition table that "Hash" asks `asked` of, within what the machine
// has available now (bytes; 0: unknown), with a line saying what it takes when that is less.
int hash_megabytes(int asked, uint64_t available);
// The part of it that concerns the evaluation: the net of "EvalFile" and the choice of "Evaluation".
void apply_network_options(Position& pos);
// The internal "think" row, "think <our clock> <their clock> [move]" in milliseconds: plays
// the move and thinks. During a search the move is tested as a ponder hit, which turns the
// running search into a timed one; anything else defers.
bool FEcmdThink(Position& pos, const char* line, char* const* words, int csz, bool fthinking);
// One think course; tm_us = -1 searches without end (analysis).
void think(Position& pos, long tm_us, long tm_them);
// Plays the move that came with a think or analyze command (may be null), frees the channel
// and thinks; a refused move, or no valid position, is answered instead.
void play_and_think(Position& pos, const char* move, long tm_us, long tm_them);

// The seed of a limited strength's choices: a fixed one for every game (the setting
// "LevelSeed", for tests), or with 0 the clock's time at each new game.
void level_fix_seed(uint64_t seed);
void level_new_game();

// The position the game stands at: pos itself between searches; during a search, whose
// board stands deep in the tree, a copy rebuilt from the game record.
Position& game_position(Position& pos, bool fthinking);
// The move of the last principal variation for the game's position, if the game has followed
// that line so far (during a search, the line searched now); NO_MOVE otherwise.
Move line_move(const Position& pos, bool fthinking);

// Reports the think's move and the reply it expects, for the protocol to announce; nothing
// for an empty move.
void announce_move(const char* move, const char* ponder);
// "result {reason}", or the result alone when reason is null.
void print_result(const char* result, const char* reason);
// Why the side to move may claim a draw (insufficient material, the fifty-move rule, a third
// repetition), or null.
const char* draw_reason(const Position& pos);
// Prints a result when the side to move may claim a draw; true when it did.
bool check_game_end(Position& pos);
// After the engine's move, with the opponent to move.
bool should_resign(const Position& pos);
bool accept_draw(const Position& pos);
