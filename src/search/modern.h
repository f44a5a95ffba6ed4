// The modern style: one principal-variation search with the pruning and reductions that
// today's strong engines share (a history of quiet moves and one of captures, late-move
// reductions from a table, move-count, futility and exchange pruning near the leaves, a static
// null move, a null move whose reduction grows with depth, ProbCut, and a static evaluation
// corrected by what searches found of each pawn structure), and a quiescence search of
// captures with delta and exchange pruning. Every margin and limit is a field of one named record.
#pragma once

#include <cstdint>

#include "board/position.h"

// Depths count the plies left, the node's own included (a node of remaining depth d has d + 1).
struct SearchStyle {
    int reverse_futility_depth;   // a node this shallow stands on its evaluation
    int reverse_futility_margin;  // when that beats beta by this much per ply left
    int razor_depth;              // a node this shallow whose evaluation is far below alpha
    int razor_margin;             // (this much per ply left) goes to the quiescence search
    int null_min_depth;           // the null move from this many plies left,
    int null_reduction;           // its child this many plies shallower than the node,
    int null_depth_divisor;       // one more per this many plies left,
    int null_eval_divisor;        // and one more per this much of the evaluation above beta,
    int null_eval_steps;          // at most this many times
    int null_verify_depth;        // from this many plies left its fail high is verified
    int probcut_depth;            // from this many plies left a winning capture may settle the node
    int probcut_margin;           // when it stays this much above beta
    int probcut_reduction;        // searched this many plies shallower
    int move_count_depth;         // late quiet moves are pruned this shallow,
    int move_count_base;          // after (base + plies^2) / (2 - improving) quiet moves
    int futility_depth;           // quiet moves are pruned this shallow
    int futility_base;            // when the evaluation plus base
    int futility_margin;          // plus this per ply left stays at or below alpha
    int see_depth;                // exchange pruning this shallow:
    int see_quiet_margin;         // a quiet move losing more than this per ply left,
    int see_capture_margin;       // a capture losing more than this per ply left squared
    int lmr_min_depth;            // late moves are reduced from this many plies left,
    int lmr_base;                 // by base + ln(plies) ln(moves) / divisor, in hundredths
    int lmr_divisor;              // in hundredths too
    int lmr_history_divisor;      // one ply less per this much history
    int lmr_captures;             // losing captures are reduced too (1) or not (0)
    int singular_depth;           // from this many plies left the table's move may be singular:
    int singular_table_lag;       // its lower bound at most this much shallower,
    int singular_margin;          // and every other move this much per ply left below it
    int iir_depth;                // without a table move a node this deep searches one ply less
    int aspiration_depth;         // iterations from this depth search a window
    int aspiration_window;        // this wide on each side of the last score
    int delta_margin;             // the quiescence search skips captures that fall this short of alpha
    int continuation_plies;       // quiet moves are scored after the last this many moves too,
    int continuation_far_ply;     // and after the move this many plies back
    int history_max;              // the history's bound
    int history_bonus_max;        // the most a cut-off adds to it
    int capture_history_divisor;  // captures within a class are ordered by their history over this
    int correction_limit;         // the static evaluation is corrected by at most this much
    int correction_weight_max;    // a search moves the correction by at most this many 256ths
};

constexpr SearchStyle MODERN_STYLE{
    .reverse_futility_depth = 8,
    .reverse_futility_margin = 75,
    .razor_depth = 2,
    .razor_margin = 250,
    .null_min_depth = 2,
    .null_reduction = 4,
    .null_depth_divisor = 6,
    .null_eval_divisor = 200,
    .null_eval_steps = 3,
    .null_verify_depth = 13,
    .probcut_depth = 5,
    .probcut_margin = 200,
    .probcut_reduction = 4,
    .move_count_depth = 8,
    .move_count_base = 3,
    .futility_depth = 8,
    .futility_base = 80,
    .futility_margin = 70,
    .see_depth = 9,
    .see_quiet_margin = 60,
    .see_capture_margin = 20,
    .lmr_min_depth = 3,
    .lmr_base = 75,
    .lmr_divisor = 225,
    .lmr_history_divisor = 8000,
    .lmr_captures = 1,
    .singular_depth = 8,
    .singular_table_lag = 3,
    .singular_margin = 2,
    .iir_depth = 4,
    .aspiration_depth = 5,
    .aspiration_window = 20,
    .delta_margin = 200,
    .continuation_plies = 2,
    .continuation_far_ply = 4,
    .history_max = 16384,
    .history_bonus_max = 1600,
    .capture_history_divisor = 16,
    .correction_limit = 200,
    .correction_weight_max = 16,
};

struct SearchThread;

// Forgets a thread's history: for a new game, and before each bench position.
void modern_forget(SearchThread& t);
// Before each think of the running thread: the history counts half, and the line is new.
void modern_prepare();
// The open-window search of a principal-variation node p, remaining depth p.depth.
int modern_search_pv(Position& pos, PlyState& p, int alpha, int beta);
// The null-window search of p; cut_node when p is expected to fail high.
int modern_search_nw(Position& pos, PlyState& p, int alpha, int beta, bool cut_node);
