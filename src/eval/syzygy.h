// Syzygy endgame tablebases, read through Debian's Fathom library when the build has it: the
// win/draw/loss tables for the search, the distance-to-zeroing tables for the root's moves.
// The library keeps no lock of its own, so every call into it takes one.
#pragma once

#include "board/position.h"

// A probe's result for the side to move, worst first: the fifty-move rule turns a win that
// takes too long into a cursed win, and such a loss into a blessed one.
constexpr int SYZYGY_LOSS = 0;
constexpr int SYZYGY_BLESSED_LOSS = 1;
constexpr int SYZYGY_DRAW = 2;
constexpr int SYZYGY_CURSED_WIN = 3;
constexpr int SYZYGY_WIN = 4;
constexpr int SYZYGY_FAILED = -1;

// The men of the largest tables of the last load; 0 without tables. Loads happen between
// searches only, so the search threads read it freely.
extern int syzygy_men;

// Loads the tables of the folders in path, separated by ':'; an empty path unloads them. Each
// folder that does not exist or holds no tables is reported once; a path loaded already is
// left as it is.
void syzygy_load(const char* path);

// True when p may be probed: no castling rights, and no more men than the tables hold.
bool syzygy_covers(const Position& pos, const PlyState& p);
// The win/draw/loss of p, or SYZYGY_FAILED; the tables answer only right after a capture or
// a pawn move (fifty 0).
int syzygy_probe_wdl(const Position& pos, const PlyState& p);

// One legal move of a probed root: its result for the side that makes it, with the root's
// fifty-move count, and its distance to zeroing in plies from the root.
struct SyzygyMove {
    Move move;
    int wdl;
    int dtz;
};
// Probes every legal move of p (list is generate_all's list up to end); false when any probe
// failed. out takes one entry per move of the list.
bool syzygy_probe_moves(Position& pos, PlyState& p, const MoveEntry* list, const MoveEntry* end, SyzygyMove* out);
