// Search progress for the interface, and the search's statistics counters.
#pragma once

#include <cstdint>

#include "board/position.h"

struct PvLines;

// Counters of one think, zeroed when it starts; printed by the statistics lines.
struct SearchStats {
    int32_t cut_h, cut_killer, cut_capt, cut_badcapt, cut_quies;
    int32_t good_move_sum;  // good moves of exact principal-variation nodes (altMoves)
    int32_t sp;             // quiescence threat tests
    int32_t hcut;
    int32_t first_cut;      // cut-offs by the first move searched
    int32_t early_cut;      // cut-offs by one of the first five
    int32_t best_pos_sum;   // 1-based best-move positions at exact nodes one ply above the leaves
    int32_t move_count_sum; // move counts of those nodes
    int32_t lmr, lmrr;
    int32_t fpqs, rec, killers, research, in_qs;
    int32_t n_pv, pv_s, all, int_moves, a_cut, b_cut;
    int32_t iid, iid_again;
    int32_t nm1, nmb, nmr, ext_check;
    int32_t f_det, f_play, bm;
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
