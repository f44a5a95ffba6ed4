// Search progress for the interface, and the search's statistics counters. The search, the
// think course and the engine's commands report what they found as the plain records below
// through report_sink; the protocol sets the sink at start-up and writes each record as lines
// of the protocol in use. Until then nothing is reported.
#pragma once

#include <cstdint>

#include "board/position.h"

struct PvLines;

// A thinking line: the best line of the iteration so far, or one of several best lines.
struct ThinkingLine {
    int32_t depth;  // the iteration's
    int32_t selective_depth;
    int32_t score;    // for the side to move; a mate score beyond MATE_BOUND
    int32_t kind;     // REPORT_NEW_BEST, REPORT_FAIL_HIGH (a lower bound) or REPORT_FAIL_LOW
    int32_t multipv;  // its number among several lines, from 1; 0 for the only line
    uint32_t elapsed_ms;
    uint64_t nodes;          // of all threads
    const MoveEntry* moves;  // from the root
    int32_t length;
};

// Where the search stands: once a second, and at the end of a think.
struct SearchStatus {
    uint32_t elapsed_ms;
    uint64_t nodes;
    int32_t hash_permille;  // of the transposition table, filled in this think
    uint64_t tb_hits;
};

// The root move being searched, from 1.5 s on.
struct CurrentMove {
    const char* text;  // in coordinates
    int32_t number;    // from 1
};

// The moves from the root down to the node being searched, at most 30.
constexpr int CURRENT_LINE_MAX = 30;
struct CurrentLine {
    Move moves[CURRENT_LINE_MAX];
    int32_t length;
};

// The think's answer: the move to play and the reply it expects, in coordinates; the ponder
// move may be empty, the move never is.
struct BestMove {
    const char* move;
    const char* ponder;
};

// Where a running search stands, when the interface asks (xboard's ".").
struct SearchProgress {
    uint32_t elapsed_ms;
    uint64_t nodes;  // of all threads
    int32_t depth;   // the iteration's
    int32_t moves_left;
    int32_t move_count;  // of the root
    const char* move;    // the root move being searched, in short algebraic notation
};

// The end of a game as the engine judges it: "1-0", "0-1" or "1/2-1/2", and why (may be null).
struct GameResult {
    const char* result;
    const char* reason;
};

// Each entry writes one kind of record; all run on the engine thread. The thinking line's
// position is the root's: the entry may play the line out to write it, and takes it back.
struct ReportSink {
    void (*iteration_start)(const Position& pos, int depth);
    void (*thinking)(Position& pos, const ThinkingLine& line);
    void (*current_move)(const Position& pos, const CurrentMove& move);
    void (*current_line)(const Position& pos, const CurrentLine& line);
    void (*status)(const Position& pos, const SearchStatus& status);
    void (*best_move)(const BestMove& move);
    void (*progress)(const SearchProgress& progress);
    void (*result)(const GameResult& result);
    void (*hint)(const char* move);  // the move the engine expects or suggests
    void (*draw_offer)();            // the engine takes the opponent's offer of a draw
    void (*pong)(const char* text);  // the answer to a ping, once all before it is done
    void (*ready)();                 // the answer to "isready"
};
extern ReportSink report_sink;
// The sink that drops every report: report_sink's value until a front end sets its own.
extern const ReportSink silent_report_sink;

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
void report_thinking(Position& pos, int score, int kind);
// The best lines of an iteration of a search that reports several, numbered from the best.
void report_pv_lines(Position& pos, const PvLines& lines);
// The start of an iteration.
void report_iteration_start(Position& pos);
// The root move being searched, once the think has run 1.5 s.
void report_current_move(Position& pos);
// The moves from the root down to p, when UCI_ShowCurrLine asks for them: at most once a second.
void report_current_line(Position& pos, PlyState& p);
// The status now: at the end of a think.
void report_status(Position& pos);
// The status from the time check: at most once a second.
void report_periodic_status(Position& pos);
// The two diagnostic lines after every new best root move.
void print_root_statistics(Position& pos);
// The diagnostic line at the end of every think.
void print_search_statistics(Position& pos);
