// The steps that both styles' node procedures share: counting and polling, the leaf test,
// the window's narrowing by mate distance and recognizers, the end by mate, stalemate or the
// fifty-move rule, extensions within the line's lead, and the best move so far.
#pragma once

#include "board/movegen.h"
#include "eval/endgame.h"
#include "search/search.h"
#include "search/threads.h"

constexpr int EXTENSION_LEAD = 12;  // extensions may lead the plies a line has used up by this many

// Counts the node; true when it was a polling point.
inline bool count_node(Position& pos, PlyState& p, uint64_t interval) {
    if (++pos.sc.nodes < pos.sc.next_poll) return false;
    search_poll(pos, p, interval);
    return true;
}

// A quiescence node is counted and starts without a line; false when the search has stopped,
// which a quiescence node sees at once, since its subtree may be large.
inline bool quiescence_node_starts(Position& pos, PlyState& p) {
    count_node(pos, p, POLL_INTERVAL_NW);
    if (search_stopped(pos)) return false;
    ++this_thread->stats.quiesce_nodes;
    p.pv_length = 0;
    return true;
}

// A node starts without a line of its own and without a reduced move.
inline void begin_node(PlyState& p) {
    p.pv_length = 0;
    p.reduced = 0;
}

// Below depth 0, at the ply limit, or without room for another move list, the quiescence
// search takes the node.
inline bool is_leaf(const Position& pos, const PlyState& p, int ply) {
    return p.depth < 0 || ply >= SEARCH_PLY_LIMIT || !move_list_fits(pos, p);
}

// Mate distance, then the recognizers' bounds, narrow the window; true, with the score to
// return, when that settles the node.
inline bool window_settles(const PlyState& p, int ply, bool use_recognizer, int& alpha, int& beta, int& result) {
    alpha = std::max(alpha, ply - (MATE - 1));
    result = beta;
    if (beta <= alpha) return true;
    beta = std::min(beta, MATE - ply);
    result = alpha;
    if (beta <= alpha) return true;
    if (!use_recognizer || !p.eval_valid || !p.eval_kind) return false;
    result = p.eval_score;
    const int kind = p.eval_kind;
    if (kind == EVAL_EXACT || (kind == EVAL_LOWER && result >= beta) || (kind == EVAL_UPPER && result <= alpha))
        return true;
    if (kind == EVAL_UPPER) beta = std::min(beta, result);
    return false;
}

// No move to search (mate or stalemate) or a draw by the fifty-move rule: true, with the score.
inline bool moves_settle(PlyState& p, const MoveEntry* end, int ply, int& result) {
    result = 0;
    if (end == p.move_list) {
        if (p.check) result = ply - MATE;
        return true;
    }
    if (p.fifty < FIFTY_MOVE_DRAW) return false;
    p.pv_length = 0;
    return true;
}

// From the hundredth half-move without capture or pawn move the game is drawn, unless that
// move mated: true, with the score, once the node's count has reached it.
inline bool fifty_moves_settle(Position& pos, PlyState& p, int ply, int& result) {
    if (p.fifty < FIFTY_MOVE_DRAW) return false;
    result = p.check && gen_evasions(pos, p, p.move_list) == p.move_list ? ply - MATE : 0;
    p.pv_length = 0;
    return true;
}

// A move may keep its parent's depth only while the line's extensions lead the plies of the
// iteration it has used up by no more than EXTENSION_LEAD.
inline bool extension_allowed(const Position& pos, int depth, int ply) {
    const int used = pos.sc.iteration_depth - 1 - depth;
    const int extended = ply - used;
    return extended <= used + EXTENSION_LEAD;
}

inline int child_depth_of(const Position& pos, int depth, int ply, bool extend) {
    return extend && extension_allowed(pos, depth, ply) ? depth : depth - 1;
}

// The best of a node's moves so far, and the move that last raised alpha with its place in the
// searched order.
struct Best {
    int score = -INFINITY_SCORE;
    MoveEntry entry{NO_MOVE, 0};
    int index = 0;
};

// A score above the best becomes the best; above alpha, its move heads the line and raises
// alpha. True at a cut-off.
inline bool update_best(PlyState& p, Best& best, const MoveEntry& e, int index, int s, int& alpha, int beta) {
    if (s <= best.score) return false;
    best.score = s;
    if (s <= alpha) return false;
    best.entry = e;
    best.index = index;
    pv_extend(p, e);
    alpha = s;
    return s >= beta;
}
