#include "search/search.h"

#include <cstdlib>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/quiesce.h"
#include "search/timeman.h"
#include "search/threads.h"

void (*search_take_commands)(Position& pos) = [](Position&) {};

void search_poll(Position& pos, PlyState& p, uint64_t interval) {
    SearchControl& sc = pos.sc;
    this_thread->nodes.store(sc.nodes, std::memory_order_relaxed);
    if (this_thread->helper) {
        sc.next_poll = sc.nodes + (sc.node_limit ? BUDGET_POLL_INTERVAL : HELPER_POLL_INTERVAL);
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
    if (pos.search_mode == SEARCH_TIMED || pos.search_mode == SEARCH_ENDLESS) print_current_line(pos, p);
}

namespace {

constexpr int NULL_REDUCTION = 4;          // the null move's child searches depth - 4
constexpr int NULL_VERIFY_FROM = 5;        // from this depth a null fail-high is verified
constexpr int PERSISTENT_THREAT_MARGIN = 150;
constexpr int RAZOR_MARGIN = 300;
constexpr int SWING_VETO = 50;             // evaluation swing that forbids reductions
constexpr int LMR_AFTER_BEST = 975;        // killers and captures are reduced only above this best
constexpr int GOOD_MOVE_MARGIN = 27;
constexpr int FEW_MOVES_FLOOR = -324;
constexpr int FEW_MOVES_GAP = 100;
constexpr int MAX_GOOD_RECORDED = 7;
constexpr int THREAT_PROBE_MARGIN = 75;
constexpr int FMARK_BELOW_DEPTH = 4;
constexpr int IID_FROM_DEPTH = 4;

// A move may keep its parent's depth only while the line has not spent its extension budget.
bool extension_allowed(const Position& pos, int depth, int ply) {
    const int id = pos.sc.iteration_depth;
    return depth + ply + 1 - id < id - depth + 12;
}

int mated_or_stalemate(const PlyState& p, int ply) { return p.check ? ply - MATE : 0; }

int child_node_kind(int node_kind) { return node_kind == NODE_CUT ? NODE_ALL : NODE_CUT; }

bool is_recapture(const PlyState& p, const MoveEntry& e) {
    return p.captured_value != 0 && move_to(e.move) == p.capture_sq && (uint32_t(e.score) & ORD_WIN_CAPTURE);
}

// The reply the opponent found to a null move: the first move of the child's principal
// variation, none when the child ended without one.
Move null_move_threat(const PlyState& child) { return child.pv_length > 0 ? child.pv[0].move : NO_MOVE; }

void set_threat(Position& pos, PlyState& p, Move threat) {
    p.threat = threat ? threat : NO_THREAT;
    p.threat_victim = threat ? pos.board[move_to(threat)] : 0;
}

// The threat hits what the null move two plies up found threatened (the same victim or the
// same square), and neither the move made there nor the last move dealt with it.
bool threat_persists(const Position& pos, int ply, Move threat, uint8_t victim) {
    const PlyState& g = pos.ply[ply - 2];
    const PlyState& f = pos.ply[ply - 1];
    // An empty target square (victim 0) is no victim, so two of them never match.
    const bool same_victim = victim != 0 && victim == g.threat_victim;
    const bool same_target = same_victim || (g.threat != NO_THREAT && g.threat && move_to(threat) == move_to(g.threat));
    return same_target && move_to(g.move) != move_to(threat) && move_to(f.move) != move_from(threat);
}

// An even capture as the reply to a null move is a trade the opponent offers, not a threat.
bool is_even_trade(const MoveEntry& e) {
    const uint32_t word = uint32_t(e.score);
    return is_capture(e.move) && (word & ORD_EVEN_CAPTURE) && !(word & ORD_WIN_CAPTURE);
}

bool threat_unanswered(const Position& pos, int ply, Move threat) {
    return move_to(pos.ply[ply - 2].move) != move_to(threat) && move_to(pos.ply[ply - 1].move) != move_from(threat);
}

// The squares around the opponent's king and one rank further toward the side to move.
Bitboard enemy_king_zone(const Position& pos, const PlyState& p) {
    const Bitboard around = king_attacks[pos.king_sq[p.xside]];
    return around | (p.side == WHITE ? around >> 8 : around << 8);
}

// Where the best move came from, for the statistics; then the killers learn it.
void count_node_end(int ply, int best, int alpha, int beta, MoveEntry best_entry, int cut_index) {
    SearchStats& st = this_thread->stats;
    if (best <= alpha) {
        ++st.fail_low_nodes;
        return;
    }
    const uint32_t word = uint32_t(best_entry.score);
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
    if (best < beta) {
        ++st.exact_nodes;
    } else {
        ++st.cutoff_nodes;
        if (cut_index == 0) ++st.first_move_cutoffs;
        if (cut_index < 5) ++st.early_cutoffs;
    }
    killer_update(ply, best_entry, best);
}

// Mate distance, then the recognizers' bounds, narrow the window; true, with the score to
// return, when that settles the node.
bool window_settles(const PlyState& p, int ply, bool use_recognizer, int& alpha, int& beta, int& result) {
    alpha = std::max(alpha, ply - (MATE - 1));
    result = beta;
    if (beta <= alpha) return true;
    beta = std::min(beta, MATE - ply);
    result = alpha;
    if (beta <= alpha) return true;
    if (!use_recognizer || !p.eval_valid || !p.eval_kind) return false;
    result = p.eval_score;
    const int kind = p.eval_kind;
    if (kind == EVAL_EXACT || (kind == EVAL_LOWER && result >= beta) || (kind == EVAL_UPPER && result <= alpha)) return true;
    if (kind == EVAL_UPPER) beta = std::min(beta, result);
    return false;
}

bool few_good_moves(const PlyState& p, int good, int best, int beta) {
    return good >= 1 && good <= 4 && !p.check && best > FEW_MOVES_FLOOR && best < beta && p.depth >= 1 &&
           p.depth <= 5;
}

// A node without a legal move, or drawn by the fifty-move rule, never stores a move: its
// shallower searches would find none either, and each level would search itself twice.
bool iid_can_find_move(Position& pos, PlyState& p) { return p.fifty < 100 && generate_all(pos, p) != p.move_list; }

}  // namespace

int search_nw(Position& pos, PlyState& p, int alpha, int beta, int node_kind) {
    SearchControl& sc = pos.sc;
    SearchStats& stats = this_thread->stats;
    const int ply = ply_index(pos, p);
    const int depth = p.depth;
    p.pv_length = 0;
    p.reduced = 0;
    if (depth < 0 || ply >= SEARCH_PLY_LIMIT || !move_list_fits(pos, p)) return quiesce(pos, p, alpha, beta, true);

    if (++sc.nodes >= sc.next_poll) {
        search_poll(pos, p, POLL_INTERVAL_NW);
        if (search_stopped(pos)) return 0;
    }
    if (is_repetition(pos, p)) return 0;
    const int eval = evaluate(pos, p);

    const int alpha_in = alpha;
    bool extend_all = false, no_reduce = false;
    std::optional<HashEntry> hit = hash_probe(p.key);
    if (hit && depth < FMARK_BELOW_DEPTH && (hit->flags & HASH_FMARK)) {
        ++stats.few_moves_marked;
        extend_all = no_reduce = true;
    } else if (hit && hit->depth >= depth && ply >= 2) {
        const int bound = hash_bound(*hit), score = hash_score_from_table(hit->score, ply);
        if (bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) || (bound == BOUND_UPPER && score <= alpha)) {
            ++stats.hash_cutoffs;
            return score;
        }
    }
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;

    int settled;
    if (window_settles(p, ply, true, alpha, beta, settled)) return settled;
    const int alpha_start = alpha;
    p.threat = NO_THREAT;
    p.threat_victim = 0;

    PlyState& child = (&p)[1];
    const bool null_allowed = !p.check && p.piece_mat[0] > 0 && p.piece_mat[1] > 0 && eval >= beta &&
                              beta < MATE_BOUND && depth >= 1 && !no_reduce && !p.null_move;
    if (null_allowed) {
        ++stats.null_moves;
        make_null(pos, p);
        int s;
        if (depth - NULL_REDUCTION < 0) {
            child.depth = -1;
            s = -quiesce(pos, child, -beta, -beta + 1, true);
        } else {
            child.depth = depth - NULL_REDUCTION;
            s = -search_nw(pos, child, -beta, -beta + 1, child_node_kind(node_kind));
        }
        unmake_null(pos, p);
        if (search_stopped(pos)) return 0;
        if (s >= beta) {
            ++stats.null_cutoffs;
            if (depth < NULL_VERIFY_FROM) {
                hash_store(p, ply, NO_MOVE, s, beta - 1, beta);
                return s;
            }
            ++stats.null_verifications;
            p.null_move = 1;
            p.depth = depth - NULL_VERIFY_FROM;
            const int v = search_nw(pos, p, alpha, beta, NODE_CUT);
            p.depth = depth;
            if (search_stopped(pos)) return 0;
            if (v >= beta) {
                hash_store(p, ply, NO_MOVE, v, beta - 1, beta);
                return v;
            }
            s = v;
        }
        const Move threat = null_move_threat(child);
        set_threat(pos, p, threat);
        if (threat && !is_even_trade(child.pv[0]) && ply >= 2) {
            const bool reduced_parent = pos.ply[ply - 1].reduced;
            if (depth <= 3 && s + PERSISTENT_THREAT_MARGIN < alpha && threat_persists(pos, ply, threat, p.threat_victim)) {
                ++stats.persistent_threats;
                // The parent sees +40000, fails high and searches its reduced move again in full.
                if (reduced_parent) return -INFINITY_SCORE;
            } else if (s < alpha && reduced_parent && !(uint32_t(child.pv[0].score) & ORD_WIN_CAPTURE) &&
                       threat_unanswered(pos, ply, threat)) {
                return -INFINITY_SCORE;
            }
        }
    } else if (depth <= 2 && alpha >= eval + RAZOR_MARGIN && alpha < MATE_BOUND && node_kind == NODE_ALL) {
        // Beating a mate score takes a mate, which standing pat cannot show, so such nodes are searched.
        const int v = quiesce(pos, p, alpha, beta, true);
        if (v <= alpha) return v;
        // The quiescence threat test may have searched this node at depth 0.
        p.depth = depth;
        if (search_stopped(pos)) return 0;
    }

    MoveEntry* const end = generate_all(pos, p);
    if (end == p.move_list) return mated_or_stalemate(p, ply);
    if (p.fifty >= 100) {
        p.pv_length = 0;
        return 0;
    }
    if (p.check && end - p.move_list == 1) extend_all = true;

    const PlyState& parent = pos.ply[ply > 0 ? ply - 1 : 0];
    if (ply > 0 && !p.check && p.eval_valid && !p.eval_busy && parent.eval_valid && !parent.eval_busy && depth >= 1 &&
        p.captured_value == 0 && std::abs(parent.eval_score + p.eval_score) >= SWING_VETO)
        no_reduce = true;
    const Bitboard king_zone_sq = enemy_king_zone(pos, p);

    // Read only now: the searches above may have put another pawn structure in this slot.
    const PawnEntry* pe = pawn_probe(pos, p);
    killers_clear_below(ply);
    score_moves(pos, p, pe);
    flag_ordering(pos, p, hash_mv, false);

    const Bitboard passers = pe->side[p.side].passers;
    const bool few_pieces = p.piece_mat[0] + p.piece_mat[1] <= QUEEN_VALUE;
    const int seventh_rank = p.side == WHITE ? 6 : 1;
    int best = -INFINITY_SCORE, searched = 0, good = 0, cut_index = 0;
    MoveEntry best_entry{NO_MOVE, 0};
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        ++stats.moves_made;

        bool reducible = !extend_all && !no_reduce;
        bool extend = extend_all;
        if (child.check) {
            if (alpha < CHECK_EXTENSION_BELOW) {
                ++stats.check_extensions;
                extend = true;
            }
            reducible = false;
        }
        if (is_pawn_move(m) &&
            (rank_of(move_to(m)) == seventh_rank || few_pieces || (passers & bit_mask[move_from(m)])))
            reducible = false;
        if (is_promotion(m) || is_recapture(p, entry) || (is_capture(m) && (king_zone_sq & bit_mask[move_to(m)])))
            reducible = false;

        const int child_depth = extend && extension_allowed(pos, depth, ply) ? depth : depth - 1;
        const int child_kind = child_node_kind(node_kind);
        int s;
        if (searched >= 1 && reducible && !p.check && depth >= 1 && alpha > -MATE_BOUND && !is_promotion(m) &&
            ((!is_capture(m) && uint32_t(entry.score) < ORD_PROMO_SEVENTH) || best >= LMR_AFTER_BEST)) {
            ++stats.reductions;
            p.reduced = 1;
            child.depth = child_depth - 1;
            s = -search_nw(pos, child, -beta, -alpha, child_kind);
            if (s > alpha) {
                p.reduced = 0;
                ++stats.reduction_researches;
                child.depth = child_depth;
                s = -search_nw(pos, child, -beta, -alpha, child_kind);
            }
            p.reduced = 0;
        } else {
            child.depth = child_depth;
            s = -search_nw(pos, child, -beta, -alpha, child_kind);
        }
        if (s > alpha && s < beta) {
            ++stats.researches;
            child.depth = child_depth;
            s = -search_pv(pos, child, -beta, -alpha);
        }
        if (eval <= s + GOOD_MOVE_MARGIN + 2 * ply) ++good;
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (s > best) {
            best = s;
            if (s > alpha) {
                best_entry = entry;
                pv_extend(p, entry);
                alpha = s;
                if (s >= beta) {
                    cut_index = searched;
                    break;
                }
            }
        }
        ++searched;
        if (node_kind == NODE_CUT && best < alpha_start) node_kind = NODE_ALL;
    }

    count_node_end(ply, best, alpha_start, beta, best_entry, cut_index);
    if (!pos.time_up) hash_store(p, ply, best_entry.move, best, alpha_in, beta);
    if (few_good_moves(p, good, best, beta) && beta < best + FEW_MOVES_GAP) ++stats.few_moves_found;
    return best;
}

int search_pv(Position& pos, PlyState& p, int alpha, int beta) {
    SearchControl& sc = pos.sc;
    SearchStats& stats = this_thread->stats;
    const int ply = ply_index(pos, p);
    const int depth = p.depth;
    p.pv_length = 0;
    p.reduced = 0;
    if (depth < 0 || ply >= SEARCH_PLY_LIMIT || !move_list_fits(pos, p)) return quiesce(pos, p, alpha, beta, true);

    if (++sc.nodes >= sc.next_poll) search_poll(pos, p, POLL_INTERVAL_PV);
    if (search_stopped(pos)) return 0;
    if (is_repetition(pos, p)) return 0;
    const int eval = evaluate(pos, p);

    const int alpha_in = alpha;
    std::optional<HashEntry> hit = hash_probe(p.key);

    int settled;
    if (window_settles(p, ply, ply >= 4, alpha, beta, settled)) return settled;
    const int alpha_start = alpha;
    p.threat = NO_THREAT;
    p.threat_victim = 0;

    PlyState& child = (&p)[1];
    if (!p.check && p.piece_mat[0] > 0 && p.piece_mat[1] > 0 && depth >= 1 && depth <= 3 && !p.null_move) {
        ++stats.null_moves;
        const int t = eval - THREAT_PROBE_MARGIN;
        make_null(pos, p);
        child.depth = -1;
        const int s = -quiesce(pos, child, -t, -t + 1, true);
        unmake_null(pos, p);
        if (search_stopped(pos)) return 0;
        const Move threat = null_move_threat(child);
        set_threat(pos, p, threat);
        if (eval > s + 100 && threat && ply >= 2 && threat_persists(pos, ply, threat, p.threat_victim))
            ++stats.persistent_threats;
    }

    if ((!hit || !hash_move(*hit)) && depth >= IID_FROM_DEPTH && iid_can_find_move(pos, p)) {
        ++stats.iid_searches;
        p.depth = depth - 2;
        const int v = search_pv(pos, p, alpha, beta);
        if (v <= alpha && !search_stopped(pos)) {
            ++stats.iid_repeats;
            p.depth = depth - 2;
            search_pv(pos, p, -INFINITY_SCORE, beta);
        }
        p.depth = depth;
        if (search_stopped(pos)) return 0;
        hit = hash_probe(p.key);
    }
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;
    bool extend_all = false;
    if (hit && depth < FMARK_BELOW_DEPTH && (hit->flags & HASH_FMARK)) {
        ++stats.few_moves_marked;
        extend_all = true;
    }
    p.threat = NO_THREAT;
    p.threat_victim = 0;

    MoveEntry* const end = generate_all(pos, p);
    if (end == p.move_list) return mated_or_stalemate(p, ply);
    if (p.fifty >= 100) {
        p.pv_length = 0;
        return 0;
    }
    const int move_count = int(end - p.move_list);
    if (p.check && move_count == 1) extend_all = true;

    const PawnEntry* pe = pawn_probe(pos, p);
    killers_clear_below(ply);
    score_moves(pos, p, pe);
    flag_ordering(pos, p, hash_mv, true);
    order_pv_node(pos, p, alpha, beta);

    int best = -INFINITY_SCORE, searched = 0, good = 0, best_index = 0;
    Move good_moves[MAX_GOOD_RECORDED];
    int recorded = 0;
    MoveEntry best_entry{NO_MOVE, 0};
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        ++stats.moves_made;

        bool extend = extend_all;
        if (child.check && alpha < CHECK_EXTENSION_BELOW) {
            ++stats.check_extensions;
            extend = true;
        }
        if (is_recapture(p, entry)) {
            ++stats.recaptures;
            extend = true;
        }
        const int child_depth = extend && extension_allowed(pos, depth, ply) ? depth : depth - 1;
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
        if (eval <= s + GOOD_MOVE_MARGIN + 2 * ply) {
            ++good;
            if (recorded < MAX_GOOD_RECORDED) good_moves[recorded++] = m;
        }
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (s > best) {
            best = s;
            if (s > alpha) {
                best_entry = entry;
                best_index = searched;
                pv_extend(p, entry);
                alpha = s;
                if (s >= beta) break;
            }
        }
        ++searched;
    }

    count_node_end(ply, best, alpha_start, beta, best_entry, best_index);
    if (best > alpha_start && best < beta) {
        if (ply + 1 == sc.iteration_depth) {
            stats.frontier_move_count += move_count;
            stats.best_move_place_sum += best_index + 1;
        }
        stats.pv_good_moves += good;
    }
    if (!pos.time_up) hash_store(p, ply, best_entry.move, best, alpha_in, beta);
    if (few_good_moves(p, good, best, beta)) {
        ++stats.few_moves_found;
        for (int i = 0; i < recorded; ++i) {
            make_move(pos, p, good_moves[i]);
            hash_mark(child.key);
            unmake_move(pos, p, good_moves[i]);
        }
    }
    return best;
}
