#include "search/search.h"

#include <cstdlib>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/quiesce.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/timeman.h"

void (*search_take_commands)(Position& pos) = [](Position&) {};

void search_poll(Position& pos, PlyState& p, uint64_t interval) {
    SearchControl& sc = pos.sc;
    this_thread->nodes.store(sc.nodes, std::memory_order_relaxed);
    if (this_thread->helper) {
        sc.next_poll = sc.nodes + (sc.node_limit ? BUDGET_POLL_INTERVAL : HELPER_POLL_INTERVAL);
        this_thread->tb_hits.store(sc.tb_hits, std::memory_order_relaxed);
        // A helper meets the budget by itself too, lest it run on while the engine thread waits for a core.
        if (helpers_stopping() || (sc.node_limit && all_threads_nodes() >= sc.node_limit)) pos.stop_pending = 1;
        return;
    }
    // Helpers leave the engine thread a smaller share of the machine: it then looks at the
    // channel and the clock as often as they look for the order to stop.
    const int threads = helpers_active() + 1;
    uint64_t step = threads == 1 ? interval : sc.node_limit ? BUDGET_POLL_INTERVAL : HELPER_POLL_INTERVAL;
    // A node budget is met within a few nodes rather than a whole interval: the next poll
    // comes when this thread has spent its share of what the threads together have left.
    const uint64_t total = search_node_count(pos);
    if (sc.node_limit > total) step = std::min(step, std::max<uint64_t>((sc.node_limit - total) / threads, 1));
    sc.next_poll = sc.nodes + step;
    search_take_commands(pos);
    time_check(pos);
    if (pos.search_mode == SEARCH_TIMED || pos.search_mode == SEARCH_ENDLESS) report_current_line(pos, p);
}

namespace {

constexpr int HASH_CUT_FROM_PLY = 2;       // the root's children never end on a table bound
constexpr int PV_RECOGNIZER_FROM_PLY = 4;  // principal-variation nodes take recognizer bounds from here
constexpr int FMARK_BELOW_DEPTH = 4;       // a few-good-moves mark counts below this depth

constexpr int NULL_REDUCTION = 4;              // the null move's child searches depth - 4
constexpr int NULL_VERIFY_FROM = 5;            // from this depth a null fail-high is verified
constexpr int NULL_VERIFY_REDUCTION = 5;       // by a search of the node this much shallower
constexpr int PERSISTENT_THREAT_DEPTH = 3;     // null-window nodes follow threats up to this depth
constexpr int PERSISTENT_THREAT_MARGIN = 150;  // when the null move fell this far below alpha
constexpr int THREAT_PROBE_DEPTH = 3;          // principal-variation nodes probe for threats up to here,
constexpr int THREAT_PROBE_MARGIN = 75;        // in a null window this far below the evaluation;
constexpr int THREAT_PROBE_LOSS = PAWN_VALUE;  // the threat persists when the probe lost more than this
constexpr int RAZOR_DEPTH = 2;
constexpr int RAZOR_MARGIN = 300;

constexpr int SWING_VETO = 50;  // evaluation swing that forbids reductions
constexpr int LMR_REDUCTION = 1;
constexpr int LMR_AFTER_BEST = QUEEN_VALUE;  // killers and captures are reduced only once best is this high

constexpr int GOOD_MOVE_MARGIN = 27;            // a move within this of the evaluation is good,
constexpr int GOOD_MOVE_MARGIN_PER_PLY = 2;     // and the margin widens by this per ply
constexpr int FEW_GOOD_MOVES = 4;               // at most this many good moves are few,
constexpr int FEW_MOVES_DEPTH = 5;              // at depths 1 to this,
constexpr int FEW_MOVES_FLOOR = -KNIGHT_VALUE;  // with a best score above this
constexpr int FEW_MOVES_GAP = PAWN_VALUE;       // and, in a null window, within this of beta
constexpr int MAX_GOOD_RECORDED = 7;
constexpr int IID_FROM_DEPTH = 4;
constexpr int IID_REDUCTION = 2;
constexpr int EARLY_CUTOFF_MOVES = 5;  // a cut-off by one of the first five moves is early

// The principal-variation search found few good moves here: every move is searched in full.
bool few_moves_marked(const std::optional<HashEntry>& hit, int depth) {
    return hit && depth < FMARK_BELOW_DEPTH && (hit->flags & HASH_FMARK);
}

// A stored result at least as deep that settles the window ends the node.
bool hash_settles(const HashEntry& hit, int depth, int ply, int alpha, int beta, int& score) {
    if (hit.depth < depth || ply < HASH_CUT_FROM_PLY) return false;
    score = hash_score_from_table(hit.score, ply);
    return bound_settles(hash_bound(hit), score, alpha, beta);
}

// The only evasion of a check is searched at the node's depth.
bool single_evasion(const PlyState& p, const MoveEntry* end) { return p.check && end - p.move_list == 1; }

// A null move needs pieces on both sides (else zugzwang rules), depth, and no null move just before.
bool null_move_possible(const PlyState& p) {
    return !p.check && p.piece_mat[0] > 0 && p.piece_mat[1] > 0 && p.depth >= 1 && !p.null_move;
}

// The null move proper: an evaluation at beta, no mate in the window, and a node free to prune.
bool null_move_allowed(const PlyState& p, int eval, int beta, bool no_reduce) {
    return null_move_possible(p) && eval >= beta && beta < MATE_BOUND && !no_reduce;
}

// The opponent moves twice: the null move's child, NULL_REDUCTION plies shallower with beta's
// null window, or in the quiescence search when no depth is left.
int search_null_move(Position& pos, PlyState& p, int beta, int node_kind) {
    PlyState& child = child_of(p);
    make_null(pos, p);
    net_push(pos, p, NO_MOVE);
    int s;
    if (p.depth - NULL_REDUCTION < 0) {
        child.depth = -1;
        s = -quiesce(pos, child, -beta, -beta + 1, true);
    } else {
        child.depth = p.depth - NULL_REDUCTION;
        s = -search_nw(pos, child, -beta, -beta + 1, other_node_kind(node_kind));
    }
    unmake_null(pos, p);
    return s;
}

// A null fail-high deep in the tree counts only if the node, searched again shallower and
// without a null move, fails high too.
int verify_null_cutoff(Position& pos, PlyState& p, int alpha, int beta) {
    const int depth = p.depth;
    p.null_move = 1;
    p.depth = depth - NULL_VERIFY_REDUCTION;
    const int v = search_nw(pos, p, alpha, beta, NODE_CUT);
    p.depth = depth;
    return v;
}

// The reply the opponent found to the null move becomes the node's threat: the first move of
// the child's principal variation, none when the child ended without one.
Move take_threat(Position& pos, PlyState& p) {
    const PlyState& child = child_of(p);
    const Move threat = child.pv_length > 0 ? child.pv[0].move : NO_MOVE;
    p.threat = threat ? threat : NO_THREAT;
    p.threat_victim = threat ? pos.board[move_to(threat)] : 0;
    return threat;
}

// An even capture as the reply to a null move is a trade the opponent offers, not a threat.
bool is_even_trade(const MoveEntry& e) {
    const uint32_t word = ordering_word(e);
    return is_capture(e.move) && (word & ORD_EVEN_CAPTURE) && !(word & ORD_WIN_CAPTURE);
}

// The threat hits what the null move two plies up found threatened (the same victim or the
// same square), and neither the move made there nor the last move dealt with it.
bool threat_persists(const Position& pos, int ply, Move threat, uint8_t victim) {
    const PlyState& g = pos.ply[ply - 2];
    const PlyState& f = pos.ply[ply - 1];
    // An empty target square (victim 0) is no victim, so two of them never match.
    const bool same_victim = victim != 0 && victim == g.threat_victim;
    const bool same_target = same_victim ||
                             (g.threat != NO_THREAT && g.threat && move_to(threat) == move_to(g.threat));
    return same_target && move_to(g.move) != move_to(threat) && move_to(f.move) != move_from(threat);
}

bool threat_unanswered(const Position& pos, int ply, Move threat) {
    return move_to(pos.ply[ply - 2].move) != move_to(threat) && move_to(pos.ply[ply - 1].move) != move_from(threat);
}

// A shallow node expected to fail low, far below alpha, may be settled by the quiescence
// search. Beating a mate score takes a mate, which standing pat cannot show.
bool razor_applies(const PlyState& p, int eval, int alpha, int node_kind) {
    return p.depth <= RAZOR_DEPTH && alpha >= eval + RAZOR_MARGIN && alpha < MATE_BOUND && node_kind == NODE_ALL;
}

// The evaluation swung far over a quiet last move: the position is unsettled, and no move of
// the node is reduced.
bool evaluation_swung(const Position& pos, const PlyState& p, int ply) {
    if (ply == 0) return false;
    const PlyState& parent = pos.ply[ply - 1];
    return !p.check && p.eval_valid && !p.eval_busy && parent.eval_valid && !parent.eval_busy && p.depth >= 1 &&
           p.captured_value == 0 && std::abs(parent.eval_score + p.eval_score) >= SWING_VETO;
}

// The squares around the opponent's king and one rank further toward the side to move.
Bitboard enemy_king_zone(const Position& pos, const PlyState& p) {
    const Bitboard around = king_attacks[pos.king_sq[p.xside]];
    return around | (p.side == WHITE ? around >> 8 : around << 8);
}

// What the reduction rules know of a node, worked out before its move loop.
struct ReductionContext {
    Bitboard passers;    // the side to move's passed pawns
    Bitboard king_zone;  // around the enemy king
    int seventh_rank;
    bool few_pieces;  // little material left: every pawn move matters
};

ReductionContext reduction_context(const Position& pos, const PlyState& p, const PawnEntry* pe) {
    return {pe->side[p.side].passers, enemy_king_zone(pos, p), p.side == WHITE ? 6 : 1,
            p.piece_mat[0] + p.piece_mat[1] <= QUEEN_VALUE};
}

bool is_recapture(const PlyState& p, const MoveEntry& e) {
    return p.captured_value != 0 && move_to(e.move) == p.capture_sq && (ordering_word(e) & ORD_WIN_CAPTURE);
}

// Moves that are never reduced: checks, promotions, recaptures, pawn moves to the seventh
// rank, of a passer or with few pieces left, and captures next to the enemy king. The move is made.
bool keeps_full_depth(const ReductionContext& rc, const PlyState& p, const MoveEntry& e) {
    const Move m = e.move;
    if (child_of(p).check || is_promotion(m) || is_recapture(p, e)) return true;
    if (is_pawn_move(m) &&
        (rank_of(move_to(m)) == rc.seventh_rank || rc.few_pieces || (rc.passers & bit_mask[move_from(m)])))
        return true;
    return is_capture(m) && (rc.king_zone & bit_mask[move_to(m)]);
}

// A reducible move is reduced when it is not the first, the node is out of check with depth
// left and no mate against it, and the move is quiet and below the seventh-rank class, or best
// is already a queen's worth.
bool late_move_reduces(const PlyState& p, const MoveEntry& e, int searched, int alpha, int best) {
    const Move m = e.move;
    return searched >= 1 && !p.check && p.depth >= 1 && alpha > -MATE_BOUND &&
           ((!is_capture(m) && ordering_word(e) < ORD_PROMO_SEVENTH) || best >= LMR_AFTER_BEST);
}

// A late move, already made, searched LMR_REDUCTION plies shallower, and again at its depth
// when it beats alpha.
int search_reduced(Position& pos, PlyState& p, int child_depth, int alpha, int beta, int child_kind) {
    SearchStats& stats = this_thread->stats;
    PlyState& child = child_of(p);
    ++stats.reductions;
    p.reduced = 1;
    child.depth = child_depth - LMR_REDUCTION;
    int s = -search_nw(pos, child, -beta, -alpha, child_kind);
    if (s > alpha) {
        p.reduced = 0;
        ++stats.reduction_researches;
        child.depth = child_depth;
        s = -search_nw(pos, child, -beta, -alpha, child_kind);
    }
    p.reduced = 0;
    return s;
}

// A move whose score stays near the evaluation; deeper in the tree the margin is wider.
bool is_good_move(int eval, int s, int ply) { return eval <= s + GOOD_MOVE_MARGIN + GOOD_MOVE_MARGIN_PER_PLY * ply; }

// Few moves kept the score near the evaluation: a quiet node, at a small depth, below beta.
bool few_good_moves(const PlyState& p, int good, int best, int beta) {
    return good >= 1 && good <= FEW_GOOD_MOVES && !p.check && best > FEW_MOVES_FLOOR && best < beta && p.depth >= 1 &&
           p.depth <= FEW_MOVES_DEPTH;
}

// The good moves of a principal-variation node: how many, and the first few.
struct GoodMoves {
    int count = 0;
    int recorded = 0;
    Move moves[MAX_GOOD_RECORDED];
};

void add_good_move(GoodMoves& good, Move m) {
    ++good.count;
    if (good.recorded < MAX_GOOD_RECORDED) good.moves[good.recorded++] = m;
}

// The positions the good moves lead to are marked in the table, so that a shallow search of
// them searches every move in full.
void mark_good_moves(Position& pos, PlyState& p, const GoodMoves& good) {
    for (int i = 0; i < good.recorded; ++i) {
        make_move(pos, p, good.moves[i]);
        net_push(pos, p, good.moves[i]);
        hash_mark(child_of(p).key);
        unmake_move(pos, p, good.moves[i]);
    }
}

// How a node ended and where its best move came from.
void count_node_end(const Best& best, int alpha, int beta) {
    SearchStats& st = this_thread->stats;
    if (best.score <= alpha) {
        ++st.fail_low_nodes;
        return;
    }
    const uint32_t word = ordering_word(best.entry);
    if (word & ORD_HASH)
        ++st.best_hash_move;
    else if (word & ORD_KILLER)
        ++st.best_killer;
    else if (word & (ORD_WIN_CAPTURE | ORD_EVEN_CAPTURE))
        ++st.best_capture;
    else if (word & ORD_BAD_CAPTURE)
        ++st.best_bad_capture;
    else
        ++st.best_quiet;
    if (best.score < beta) {
        ++st.exact_nodes;
        return;
    }
    ++st.cutoff_nodes;
    if (best.index == 0) ++st.first_move_cutoffs;
    if (best.index < EARLY_CUTOFF_MOVES) ++st.early_cutoffs;
}

// End of a node: statistics, then the killers and the table learn its result. alpha_in is the
// window's alpha as passed in, alpha that of the narrowed window.
void end_node(Position& pos, PlyState& p, int ply, const Best& best, int alpha_in, int alpha, int beta) {
    count_node_end(best, alpha, beta);
    if (best.score > alpha) killer_update(ply, best.entry, best.score);
    if (!pos.time_up) hash_store(p, ply, best.entry.move, best.score, alpha_in, beta);
}

// Principal-variation nodes probe for threats at shallow depths: the opponent moves twice, in a
// null window below the evaluation. The score this side then keeps.
bool threat_probe_allowed(const PlyState& p) { return null_move_possible(p) && p.depth <= THREAT_PROBE_DEPTH; }

int probe_threat(Position& pos, PlyState& p, int eval) {
    PlyState& child = child_of(p);
    const int t = eval - THREAT_PROBE_MARGIN;
    make_null(pos, p);
    net_push(pos, p, NO_MOVE);
    child.depth = -1;
    const int s = -quiesce(pos, child, -t, -t + 1, true);
    unmake_null(pos, p);
    return s;
}

// A node without a legal move, or drawn by the fifty-move rule, never stores a move: its
// shallower searches would find none either, and each level would search itself twice.
bool iid_can_find_move(Position& pos, PlyState& p) {
    return p.fifty < FIFTY_MOVE_DRAW && generate_all(pos, p) != p.move_list;
}

// Without a hash move, a shallower search of the node finds one; after a fail low, once more
// with the window open below.
void internal_deepening(Position& pos, PlyState& p, int alpha, int beta) {
    SearchStats& stats = this_thread->stats;
    const int depth = p.depth;
    ++stats.iid_searches;
    p.depth = depth - IID_REDUCTION;
    const int v = search_pv(pos, p, alpha, beta);
    if (v <= alpha && !search_stopped(pos)) {
        ++stats.iid_repeats;
        p.depth = depth - IID_REDUCTION;
        search_pv(pos, p, -INFINITY_SCORE, beta);
    }
    p.depth = depth;
}

}  // namespace

int search_nw(Position& pos, PlyState& p, int alpha, int beta, int node_kind) {
    SearchStats& stats = this_thread->stats;
    const int ply = ply_index(pos, p);
    const int depth = p.depth;
    PlyState& child = child_of(p);

    // 1. A leaf belongs to the quiescence search.
    begin_node(p);
    if (is_leaf(pos, p, ply)) return quiesce(pos, p, alpha, beta, true);

    // 2. Count the node; a stop seen at a polling point ends it.
    if (count_node(pos, p, POLL_INTERVAL_NW) && search_stopped(pos)) return 0;

    // 3. Repetition; static evaluation.
    if (is_repetition(pos, p)) return 0;
    const int eval = evaluate(pos, p);

    // 4. The table: a marked position is searched in full, a deep enough bound ends the node.
    const int alpha_in = alpha;
    bool extend_all = false, no_reduce = false;
    const std::optional<HashEntry> hit = hash_probe(p.key);
    int settled;
    if (few_moves_marked(hit, depth)) {
        ++stats.few_moves_marked;
        extend_all = no_reduce = true;
    } else if (hit && hash_settles(*hit, depth, ply, alpha, beta, settled)) {
        ++stats.hash_cutoffs;
        return settled;
    }
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;
    // The Syzygy tables settle a node right after a capture or a pawn move.
    TablebaseBounds tb_bounds;
    if (tablebase_probe_node(pos, p, ply, alpha, beta, settled, tb_bounds)) return settled;

    // 5. Mate distance and the recognizers' bounds.
    if (window_settles(p, ply, true, alpha, beta, settled)) return settled;
    const int alpha_start = alpha;
    clear_threat(p);

    // 6. Null move: if even a free move for the opponent leaves beta standing, the node fails high.
    if (null_move_allowed(p, eval, beta, no_reduce)) {
        ++stats.null_moves;
        int s = search_null_move(pos, p, beta, node_kind);
        if (search_stopped(pos)) return 0;
        if (s >= beta) {
            ++stats.null_cutoffs;
            if (depth >= NULL_VERIFY_FROM) {
                ++stats.null_verifications;
                s = verify_null_cutoff(pos, p, alpha, beta);
                if (search_stopped(pos)) return 0;
            }
            if (s >= beta) {
                hash_store(p, ply, NO_MOVE, s, beta - 1, beta);
                return s;
            }
        }
        // 7. The null move failed, to a threat that is no even trade. If the last move was
        // reduced and did not meet it, -40000 makes the parent fail high and search that move
        // again in full.
        const Move threat = take_threat(pos, p);
        if (threat && !is_even_trade(child.pv[0]) && ply >= 2) {
            const bool reduced_parent = pos.ply[ply - 1].reduced;
            if (depth <= PERSISTENT_THREAT_DEPTH && s + PERSISTENT_THREAT_MARGIN < alpha &&
                threat_persists(pos, ply, threat, p.threat_victim)) {
                ++stats.persistent_threats;
                if (reduced_parent) return -INFINITY_SCORE;
            } else if (s < alpha && reduced_parent && !(ordering_word(child.pv[0]) & ORD_WIN_CAPTURE) &&
                       threat_unanswered(pos, ply, threat)) {
                return -INFINITY_SCORE;
            }
        }
    } else if (razor_applies(p, eval, alpha, node_kind)) {
        // 8. Razoring, where no null move was tried.
        const int v = quiesce(pos, p, alpha, beta, true);
        if (v <= alpha) return v;
        // The quiescence threat test may have searched this node at depth 0.
        p.depth = depth;
        if (search_stopped(pos)) return 0;
    }

    // 9. The moves: none, or a draw by the fifty-move rule, ends the node.
    MoveEntry* const end = generate_all(pos, p);
    if (moves_settle(p, end, ply, settled)) return settled;
    if (single_evasion(p, end)) extend_all = true;
    if (evaluation_swung(pos, p, ply)) no_reduce = true;
    // Read only now: the searches above may have put another pawn structure in this slot.
    const PawnEntry* pe = pawn_probe(pos, p);
    const ReductionContext rc = reduction_context(pos, p, pe);

    // 10. Ordering.
    killers_clear_below(ply);
    score_moves(pos, p, pe);
    flag_ordering(pos, p, hash_mv, false);

    // 11. The move loop: extensions, late-move reductions, a re-search inside a wide window.
    Best best;
    int searched = 0, good = 0;
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        net_push(pos, p, m);
        ++stats.moves_made;

        const bool check_extension = check_extends(child, alpha);
        if (check_extension) ++stats.check_extensions;
        const bool reducible = !extend_all && !no_reduce && !keeps_full_depth(rc, p, entry);
        const int child_depth = child_depth_of(pos, depth, ply, extend_all || check_extension);
        const int child_kind = other_node_kind(node_kind);
        int s;
        if (reducible && late_move_reduces(p, entry, searched, alpha, best.score)) {
            s = search_reduced(pos, p, child_depth, alpha, beta, child_kind);
        } else {
            child.depth = child_depth;
            s = -search_nw(pos, child, -beta, -alpha, child_kind);
        }
        if (s > alpha && s < beta) {
            ++stats.researches;
            child.depth = child_depth;
            s = -search_pv(pos, child, -beta, -alpha);
        }
        if (is_good_move(eval, s, ply)) ++good;
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (update_best(p, best, entry, searched, s, alpha, beta)) break;
        ++searched;
        if (node_kind == NODE_CUT && best.score < alpha_start) node_kind = NODE_ALL;
    }

    // 12. End of node.
    end_node(pos, p, ply, best, alpha_in, alpha_start, beta);
    if (few_good_moves(p, good, best.score, beta) && beta < best.score + FEW_MOVES_GAP) ++stats.few_moves_found;
    return best.score;
}

int search_pv(Position& pos, PlyState& p, int alpha, int beta) {
    SearchStats& stats = this_thread->stats;
    const int ply = ply_index(pos, p);
    const int depth = p.depth;
    PlyState& child = child_of(p);

    // 1. A leaf belongs to the quiescence search.
    begin_node(p);
    if (is_leaf(pos, p, ply)) return quiesce(pos, p, alpha, beta, true);

    // 2. Count the node; a stop ends it, seen at a polling point or not.
    count_node(pos, p, POLL_INTERVAL_PV);
    if (search_stopped(pos)) return 0;

    // 3. Repetition; static evaluation.
    if (is_repetition(pos, p)) return 0;
    const int eval = evaluate(pos, p);

    // 4. The table, for its move and its mark only.
    const int alpha_in = alpha;
    std::optional<HashEntry> hit = hash_probe(p.key);
    int settled;
    TablebaseBounds tb_bounds;
    if (tablebase_probe_node(pos, p, ply, alpha, beta, settled, tb_bounds)) return settled;
    // A proven win keeps its score unless a move mates.
    alpha = std::max(alpha, tb_bounds.floor);

    // 5. Mate distance, and the recognizers' bounds away from the root.
    if (window_settles(p, ply, ply >= PV_RECOGNIZER_FROM_PLY, alpha, beta, settled)) return settled;
    const int alpha_start = alpha;
    clear_threat(p);

    // 6. Threat probe by a null move: it only counts what it finds.
    if (threat_probe_allowed(p)) {
        ++stats.null_moves;
        const int s = probe_threat(pos, p, eval);
        if (search_stopped(pos)) return 0;
        const Move threat = take_threat(pos, p);
        if (eval > s + THREAT_PROBE_LOSS && threat && ply >= 2 && threat_persists(pos, ply, threat, p.threat_victim))
            ++stats.persistent_threats;
    }

    // 7. Internal iterative deepening, where the table has no move.
    if ((!hit || !hash_move(*hit)) && depth >= IID_FROM_DEPTH && iid_can_find_move(pos, p)) {
        internal_deepening(pos, p, alpha, beta);
        if (search_stopped(pos)) return 0;
        hit = hash_probe(p.key);
    }
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;
    bool extend_all = false;
    if (few_moves_marked(hit, depth)) {
        ++stats.few_moves_marked;
        extend_all = true;
    }
    clear_threat(p);

    // 8. The moves: none, or a draw by the fifty-move rule, ends the node.
    MoveEntry* const end = generate_all(pos, p);
    if (moves_settle(p, end, ply, settled)) return settled;
    const int move_count = int(end - p.move_list);
    if (single_evasion(p, end)) extend_all = true;

    // 9. Ordering, with the last iteration's line and shallow searches of the moves; the pawn
    // entry is read only now, since the searches above may have put another structure in its slot.
    const PawnEntry* pe = pawn_probe(pos, p);
    killers_clear_below(ply);
    score_moves(pos, p, pe);
    flag_ordering(pos, p, hash_mv, true);
    order_pv_node(pos, p, alpha, beta);

    // 10. The move loop: the first move with the open window, the others with a null window
    // first; extensions for checks and recaptures, no reductions.
    Best best;
    GoodMoves good;
    int searched = 0;
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        net_push(pos, p, m);
        ++stats.moves_made;

        const bool check_extension = check_extends(child, alpha);
        const bool recapture = is_recapture(p, entry);
        if (check_extension) ++stats.check_extensions;
        if (recapture) ++stats.recaptures;
        const int child_depth = child_depth_of(pos, depth, ply, extend_all || check_extension || recapture);
        child.depth = child_depth;
        int s;
        if (searched == 0) {
            ++stats.pv_first_moves;
            s = -search_pv(pos, child, -beta, -alpha);
        } else {
            ++stats.pv_later_moves;
            s = -search_nw(pos, child, -alpha - 1, -alpha, NODE_CUT);
            if (s > alpha) {
                ++stats.researches;
                child.depth = child_depth;
                s = -search_pv(pos, child, -beta, -alpha);
            }
        }
        if (is_good_move(eval, s, ply)) add_good_move(good, m);
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (update_best(p, best, entry, searched, s, alpha, beta)) break;
        ++searched;
    }
    best.score = std::clamp(best.score, tb_bounds.floor, tb_bounds.ceiling);

    // 11. End of node; an exact result feeds the ordering statistics, few good moves mark
    // the positions they lead to.
    end_node(pos, p, ply, best, alpha_in, alpha_start, beta);
    if (best.score > alpha_start && best.score < beta) {
        if (ply + 1 == pos.sc.iteration_depth) {
            stats.frontier_move_count += move_count;
            stats.best_move_place_sum += best.index + 1;
        }
        stats.pv_good_moves += good.count;
    }
    if (few_good_moves(p, good.count, best.score, beta)) {
        ++stats.few_moves_found;
        mark_good_moves(pos, p, good);
    }
    return best.score;
}
