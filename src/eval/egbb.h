// Endgame bitbases: exact scores for positions of at most four men, read through the
// Gaviota tablebase library when the build has it. The frame loads them as the options "Use
// Scorpio bitbases" and "egbb_dir" say.
#pragma once

#include "board/position.h"

constexpr int EGBB_DIR_MAX = 512;
// No result from a probe.
constexpr int EGBB_NONE = 99999;
// A won position scores EGBB_WIN less its distance to mate in plies: above every
// evaluation, below every mate score.
constexpr int EGBB_WIN = 30000;
constexpr int EGBB_CACHE_BYTES = 4194304;

// Set by a load; the evaluation probes only while it is set.
extern bool egbb_loaded;
// The directory of the last load, with its trailing '/'.
extern char egbb_dir[EGBB_DIR_MAX + 1];

// Clears `egbb_loaded`; loads from dir when use is set and dir is not empty.
void eg_bitbases_load(bool use, const char* dir);
// Score for the side to move of p, or EGBB_NONE; a result counts one tablebase hit.
int egbb_probe(Position& pos, PlyState& p);
