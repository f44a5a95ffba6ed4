// Search progress for the interface, and the search's statistics counters.
#pragma once

#include <cstdint>

#include "board/position.h"

struct PvLines;

// Counters of one think, zeroed when it starts; printed by the statistics lines under the
// labels in brackets.
struct SearchStats {
    // Main-search nodes whose best move beat alpha, by that move's kind.
    int32_t best_hash_move;        // [cut_H]
    int32_t best_killer;           // [cut_killer]
    int32_t best_capture;          // winning or even capture, queen promotion [cut_capt]
    int32_t best_bad_capture;      // [cut_badcapt]
    int32_t best_quiet;            // [cut_quies]
    int32_t pv_good_moves;         // good moves of exact principal-variation nodes [altMoves]
    int32_t quiesce_threat_tests;  // [sp]
    int32_t hash_cutoffs;          // [Hcut]
    int32_t first_move_cutoffs;    // cut-offs by the first move searched
    int32_t early_cutoffs;         // cut-offs by one of the first five
    int32_t best_move_place_sum;   // 1-based best-move places at exact nodes one ply above the leaves
    int32_t frontier_move_count;   // the move counts of those nodes
    int32_t reductions;            // late-move reductions tried [lmr]
    int32_t reduction_researches;  // reduced moves searched again in full [lmrr]
    int32_t quiesce_pruned;        // moves the quiescence search pruned [FPQS]
    int32_t recaptures;            // recapture extensions [rec]
    int32_t killer_flags;          // killer flags set while ordering [K]
    int32_t researches;            // open-window searches after a null-window one [reS]
    int32_t quiesce_nodes;         // [inQS]
    int32_t pv_first_moves;        // first moves of principal-variation nodes, open window [n.pv]
    int32_t pv_later_moves;        // their later moves, null window first [pv.s]
    int32_t fail_low_nodes;        // main-search nodes that failed low [all]
    int32_t exact_nodes;           // that ended with an exact score [a_cut]
    int32_t cutoff_nodes;          // that were cut off [b_cut]
    int32_t moves_made;            // moves of the main-search loops [int]
    int32_t iid_searches;          // internal iterative deepening [iid]
    int32_t iid_repeats;           // repeated with a full window after a fail low
    int32_t null_moves;            // null moves tried [nm1]
    int32_t null_cutoffs;          // that failed high [nmb]
    int32_t null_verifications;    // verification searches [nmr]
    int32_t check_extensions;      // [ex+]
    int32_t few_moves_found;       // few-good-moves detections [f_det]
    int32_t few_moves_marked;      // positions found marked in the table [f_play]
    int32_t persistent_threats;    // found by the null move [bm]
};

void search_stats_clear();

// report_best's output: kind 0 new best, 1 fail high, 2 fail low.
void print_thinking(Position& pos, int score, int kind);
// The best lines of an iteration of a search that reports several, numbered from the best.
void print_pv_lines(Position& pos, const PvLines& lines);
// "info depth" at the start of an iteration (UCI).
void print_iteration_start(Position& pos);
// "info currmove" for the root move being searched (UCI, after 1.5 s).
void print_current_move(Position& pos);
// "info currline" with the moves from the root down to p (UCI, UCI_ShowCurrLine, once a second).
void print_current_line(Position& pos, PlyState& p);
// The periodic line from the time check: at most once a second.
void print_periodic_info(Position& pos);
// The closing info line of a think in the UCI protocol.
void print_closing_info(Position& pos);
// The two diagnostic lines after every new best root move.
void print_root_statistics(Position& pos);
// The diagnostic line at the end of every think.
void print_search_statistics(Position& pos);
