// Search threads. The state one search owns lives in a record per thread: the engine thread
// uses the engine's record and position; each helper has its own record, its own copy of the
// position (ply and move stacks) and its own evaluation tables. They share the transposition
// table. Helpers search the same root at staggered depths (Lazy SMP) and stop when the engine
// thread's search stops; only the engine thread prints, keeps the clock and plays.
#pragma once

#include <atomic>
#include <cstdint>

#include "board/position.h"
#include "search/level.h"
#include "search/output.h"
#include "search/search.h"

// Entries per side of the modern style's evaluation correction.
constexpr int EVAL_CORRECTION_SIZE = 16384;

struct SearchThread {
    SearchStats stats;
    MoveEntry killers[MAX_PLY][2];  // two slots per ply; the entry of ply p has index p + 1
    MoveEntry mate_killers[MAX_PLY][2];
    MoveEntry pv_follow[MAX_PLY];  // index p + 1: the previous iteration's principal-variation move at ply p
    RootMove root_moves[MAX_ROOT_MOVES];
    PvLines pv_lines;          // the last iteration's best lines, kept while searching the next
    LevelLines settled_lines;  // the root moves of the last iteration that searched every move
    // The modern style's: how well each quiet move did at cut-offs, by side, from and to, and
    // after a move (by that move's piece and destination, then the quiet move's); and the static
    // evaluation at each ply of the current line (-INFINITY_SCORE in check).
    int16_t history[2][64][64];
    int16_t continuation[16][64][16][64];
    int16_t capture_history[16][64][16];  // how well each capture did, by mover, destination and victim
    // searches' scores less the static evaluation, by side to move and pawn key
    int16_t eval_correction[2][EVAL_CORRECTION_SIZE];
    Move excluded[MAX_PLY];  // the move a singular test leaves out at that ply
    // While a null move's fail high is verified, the verifying side tries no null move before
    // this ply (0: no verification runs).
    int null_min_ply;
    int null_side;
    int32_t static_eval[MAX_PLY];
    // A helper's last finished iteration: its depth (0: none yet), selective depth, score and line.
    int finished_depth;
    int finished_selective_depth;
    int finished_score;
    int finished_length;
    MoveEntry finished_line[MAX_PLY];
    bool helper;
    std::atomic<uint64_t> nodes;    // the thread's nodes as of its last polling point
    std::atomic<uint64_t> tb_hits;  // and its tablebase hits
};

extern SearchThread engine_search_thread;
// The record the running thread searches with: the engine's unless the thread is a helper.
// Constant-initialised, so other files read it directly rather than through an initialising
// wrapper (which GCC's UBSan also misreads as a null pointer).
extern thread_local constinit SearchThread* this_thread;

// At most this many threads search at once.
constexpr int MAX_SEARCH_THREADS = 256;
// The default upper bound of the "Threads" option: at least 64, or the hardware's threads.
int search_threads_max();

// Starts count helpers (made on first need, then parked) on copies of pos, whose search has
// been prepared.
void helpers_start(const Position& pos, int count);
// Tells the running helpers to stop and waits until all are parked again.
void helpers_stop();
// True once the helpers are told to stop (read by the helpers at their polling points).
bool helpers_stopping();
// The number of helpers of the current or last search.
int helpers_active();
// Helper i's record (i below helpers_active()), read once the helpers are stopped.
const SearchThread& helper_record(int i);
// The nodes of the helpers of the current or last search, and their tablebase hits.
uint64_t helper_nodes();
uint64_t helper_tb_hits();
// The nodes of all threads of the current search as of their last polling points, for a helper.
uint64_t all_threads_nodes();
// The nodes of the current or last search on all its threads; every reported count and the
// node budget use it.
inline uint64_t search_node_count(const Position& pos) { return pos.sc.nodes + helper_nodes(); }
// Empties the helpers' pawn hashes and evaluation caches before their next search.
void helpers_clear_tables();

// A helper's polling interval in nodes: how soon it sees the order to stop.
constexpr uint64_t HELPER_POLL_INTERVAL = 1024;
// Under a node budget with helpers every thread polls this often, so that all of them together
// stop within a few hundred nodes of the budget.
constexpr uint64_t BUDGET_POLL_INTERVAL = 64;
