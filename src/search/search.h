// The search as the think sees it: preparation, iterative deepening over the root, and the
// two node procedures of the main search (open window on the principal variation, null
// window everywhere else).
#pragma once

#include <algorithm>
#include <cstdint>

#include "board/position.h"

// Node kinds of the null-window search; a child gets the other kind.
constexpr int NODE_CUT = 1;  // expected to fail high
constexpr int NODE_ALL = 2;  // expected to fail low
constexpr int other_node_kind(int kind) { return kind == NODE_CUT ? NODE_ALL : NODE_CUT; }

// Kinds of report_best.
constexpr int REPORT_NEW_BEST = 0;
constexpr int REPORT_FAIL_HIGH = 1;
constexpr int REPORT_FAIL_LOW = 2;

// Checks are extended only while alpha is below a knight's worth; child is the checked side.
constexpr int CHECK_EXTENSION_BELOW = KNIGHT_VALUE;
inline bool check_extends(const PlyState& child, int alpha) { return child.check && alpha < CHECK_EXTENSION_BELOW; }

// A node at this ply or deeper goes to the quiescence search.
constexpr int SEARCH_PLY_LIMIT = 205;

constexpr int MAX_ROOT_MOVES = 256;

// The threat word of a ply where no null move found a reply.
constexpr Move NO_THREAT = ~Move(0);
inline void clear_threat(PlyState& p) {
    p.threat = NO_THREAT;
    p.threat_victim = 0;
}

// Room a node needs on the move stack before it generates: a position has at most 218 legal moves.
constexpr int MAX_LIST_ENTRIES = 256;
inline bool move_list_fits(const Position& pos, const PlyState& p) {
    return p.move_list + MAX_LIST_ENTRIES <= pos.move_stack + MOVE_STACK_SIZE;
}

inline bool search_stopped(const Position& pos) { return pos.stop_pending || pos.time_up; }

constexpr int FIFTY_MOVE_DRAW = 100;  // half-moves without capture or pawn move

// The moves of the child's line that its parent's line takes up: none from a position drawn by
// the fifty-move rule, which the quiescence search plays on from (a mate on the hundredth
// half-move has no line after it anyway). A repeated position ends its line itself.
inline int joined_length(const PlyState& child) {
    return child.fifty >= FIFTY_MOVE_DRAW ? 0 : std::min(child.pv_length, MAX_PLY - 1);
}

// The principal variation of p becomes the move e followed by the child's.
inline void pv_extend(PlyState& p, MoveEntry e) {
    const PlyState& child = child_of(p);
    const int n = joined_length(child);
    p.pv[0] = e;
    std::copy(child.pv, child.pv + n, p.pv + 1);
    p.pv_length = n + 1;
}

struct RootMove {
    char text[8];   // coordinate notation
    int32_t value;  // quiescence score at first, then this iteration's score; 0 between iterations
    int32_t
        priority;    // 10 previous best move, 5 another of the last best lines, 1 hash move, else 0; 0 once searched
    uint64_t nodes;  // nodes of this move in the last iteration that searched it
    uint8_t new_best;  // value was set as a new best in this iteration
    MoveEntry entry;   // the move; instead of an ordering word, its place in the sorted list
};

// A root move's entry carries its place in the sorted list where other lists carry the
// ordering word; the root's line copies it with the move.
inline void set_root_place(MoveEntry& e, int place) { e.score = place; }

// One of the best lines of a search that reports several: a root move's exact score and line.
constexpr int MULTI_PV_MAX = 64;
struct PvLine {
    int32_t score;
    int32_t length;
    MoveEntry moves[MAX_PLY];
};
// The best lines of an iteration, best first (pos.sc.multi_pv > 1 only).
struct PvLines {
    int32_t count;
    PvLine line[MULTI_PV_MAX];
};

// Runs a command that waits for the engine thread, at the search's polling points. The frame
// sets it to the dispatcher of its channel; until then the search takes no commands.
extern void (*search_take_commands)(Position& pos);

// Forgets all that one search leaves to the next: the transposition table and its date, the
// pawn hash, the evaluation cache and the line to follow, and the helpers' tables, so that
// the next search is the one a fresh engine makes.
void search_forget();
// Think preparation: priority, counters, killers, capture table, time allotment, and the
// reuse of the last principal variation when the opponent played the predicted reply.
void search_prepare(Position& pos);
// Searches the root at depth 1, 2, 3, ... until a stop rule, a stop command or the clock
// ends it; then ply[0].pv holds best and ponder move and pos.sc.root_score the last score.
// With more than one thread, helpers search beside it until it ends.
void search_iterate(Position& pos, int threads = 1);
// A helper's search of its copy of the root: the iterations without output, time or stop
// rules, from depth 0 and then at depths of its own (helper_skips); it ends when told to stop.
void search_iterate_helper(Position& pos, int index);
// Whether helper index leaves out the iteration of this depth at this game ply: classic
// helpers start one ply ahead when odd; modern ones skip blocks of iterations of varied sizes
// and phases, so that at every depth about half of them search ahead of the engine thread.
bool helper_skips(int style, int index, int depth, int game_ply);
// A thread's finished iteration that should be played instead of the best one so far: a
// better score from a deeper iteration, or a quicker mate.
bool thread_result_better(int depth, int score, int best_depth, int best_score);
// One iteration at depth ply[0].depth in the window (alpha, beta): the root's score for the
// side to move, or a bound when it falls outside the window.
int search_root(Position& pos, int alpha = -INFINITY_SCORE, int beta = INFINITY_SCORE);
// A new best root move (kind 0), a fail high (1) or a fail low (2): time effects and output.
void report_best(Position& pos, int score, int kind);

// Polling intervals in nodes: of the null-window and quiescence nodes, of the principal-variation nodes.
constexpr uint64_t POLL_INTERVAL_NW = 20000;
constexpr uint64_t POLL_INTERVAL_PV = 10000;

// At a polling point: a helper shows its node count and looks for the order to stop; the
// engine thread runs a waiting command, checks the clock and the node budget, and shows the
// current line. Then the next polling point is set, interval nodes on or sooner.
void search_poll(Position& pos, PlyState& p, uint64_t interval);

// Fail-soft null-window search of p at remaining depth p.depth.
int search_nw(Position& pos, PlyState& p, int alpha, int beta, int node_kind);
// Open-window search of a principal-variation node p at remaining depth p.depth.
int search_pv(Position& pos, PlyState& p, int alpha, int beta);
