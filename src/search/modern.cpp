#include "search/modern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/search.h"
#include "search/tablebase.h"
#include "search/threads.h"

namespace {

constexpr const SearchStyle& S = MODERN_STYLE;
constexpr int NO_STATIC_EVAL = -INFINITY_SCORE;
constexpr int MAX_QUIETS_REMEMBERED = 64;
constexpr int LMR_TABLE_SIZE = 64;

// Reductions by plies left and by the move's number, built once at start-up.
using ReductionTable = std::array<std::array<int8_t, LMR_TABLE_SIZE>, LMR_TABLE_SIZE>;
const ReductionTable lmr_table = [] {
    ReductionTable t{};
    for (int d = 1; d < LMR_TABLE_SIZE; ++d)
        for (int m = 1; m < LMR_TABLE_SIZE; ++m)
            t[d][m] = int8_t((S.lmr_base + 100 * std::log(d) * std::log(m) * 100 / S.lmr_divisor) / 100);
    return t;
}();

int lmr_reduction(int plies, int move_number) {
    return lmr_table[std::min(plies, LMR_TABLE_SIZE - 1)][std::min(move_number, LMR_TABLE_SIZE - 1)];
}

bool is_quiet(Move m) { return !is_capture(m) && !is_promotion(m); }

int16_t& history_of(int side, Move m) { return this_thread->history[side][move_from(m)][move_to(m)]; }

// The history moves toward the bound by the bonus, the less the nearer it is, so that it
// stays within ±history_max and new results outweigh old ones.
void history_add(int16_t& h, int bonus) { h = int16_t(h + bonus - h * std::abs(bonus) / S.history_max); }

int history_bonus(int plies) { return std::min(16 * plies * plies, S.history_bonus_max); }

// A quiet move that cut off gains, the quiet moves searched before it lose as much.
void history_reward(int side, Move best, const Move* quiets, int quiet_count, int plies) {
    const int bonus = history_bonus(plies);
    history_add(history_of(side, best), bonus);
    for (int i = 0; i < quiet_count; ++i)
        if (quiets[i] != best) history_add(history_of(side, quiets[i]), -bonus);
}

// The plain quiet moves follow the killers by their history instead of by squares.
void order_quiets_by_history(PlyState& p) {
    for (MoveEntry* e = p.move_list; e < child_of(p).move_list; ++e)
        if (ordering_class(ordering_word(*e)) == ORD_QUIET)
            set_ordering_word(*e, ORD_QUIET + uint32_t(history_of(p.side, e->move) + S.history_max));
}

// A stored result at least as deep that settles the null window.
bool table_settles(const HashEntry& hit, int depth, int ply, int alpha, int beta, int& score) {
    if (hit.depth < depth) return false;
    const int bound = hash_bound(hit);
    score = hash_score_from_table(hit.score, ply);
    return bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) ||
           (bound == BOUND_UPPER && score <= alpha);
}

// The table's score is a better guess than the static evaluation when its bound points past it.
int refined_eval(int eval, const std::optional<HashEntry>& hit, int ply) {
    if (!hit) return eval;
    const int score = hash_score_from_table(hit->score, ply);
    const int bound = hash_bound(*hit);
    if (std::abs(score) >= TB_WIN_BOUND) return eval;
    if ((bound == BOUND_LOWER && score > eval) || (bound == BOUND_UPPER && score < eval) || bound == BOUND_EXACT)
        return score;
    return eval;
}

// The evaluation rose since this side's last move.
bool improving(const SearchThread& t, int ply) {
    return ply >= 2 && t.static_eval[ply] != NO_STATIC_EVAL && t.static_eval[ply - 2] != NO_STATIC_EVAL &&
           t.static_eval[ply] > t.static_eval[ply - 2];
}

int null_move_reduction(int plies, int eval, int beta) {
    return S.null_reduction + plies / S.null_depth_divisor +
           std::min((eval - beta) / S.null_eval_divisor, S.null_eval_steps);
}

// The opponent moves twice; a free move that still leaves beta standing makes the node fail high.
int search_null_move(Position& pos, PlyState& p, int beta, int plies, int eval) {
    PlyState& child = child_of(p);
    make_null(pos, p);
    child.depth = p.depth - null_move_reduction(plies, eval, beta);
    const int s = -modern_search_nw(pos, child, -beta, -beta + 1, false);
    unmake_null(pos, p);
    return s;
}

int quiesce_captures(Position& pos, PlyState& p, int alpha, int beta, bool pv);

template <bool PV>
int search_node(Position& pos, PlyState& p, int alpha, int beta, bool cut_node);

// Moves are ordered by the table's move, captures by value and exchange, killers, then quiet
// moves by history.
void order_moves(Position& pos, PlyState& p, Move hash_mv, bool pv_node) {
    score_moves(pos, p, pawn_probe(pos, p));
    order_quiets_by_history(p);
    flag_ordering(pos, p, hash_mv, pv_node);
}

// A late quiet move or a losing exchange near the leaves is not worth its search.
bool exchange_prunes(Position& pos, PlyState& p, const MoveEntry& e, int plies) {
    const Move m = e.move;
    if (plies > S.see_depth || is_castle(m) || is_promotion(m)) return false;
    if (is_quiet(m)) return see_move(pos, p, move_from(m), move_to(m)) < -S.see_quiet_margin * plies;
    if (ordering_class(ordering_word(e)) != ORD_BAD_CAPTURE) return false;
    return see_move(pos, p, move_from(m), move_to(m)) < -S.see_capture_margin * plies * plies;
}

template <bool PV>
int search_node(Position& pos, PlyState& p, int alpha, int beta, bool cut_node) {
    SearchThread& t = *this_thread;
    SearchStats& stats = t.stats;
    const int ply = ply_index(pos, p);
    PlyState& child = child_of(p);

    // 1. A leaf belongs to the quiescence search; count the node, and stop when told.
    begin_node(p);
    if (is_leaf(pos, p, ply)) return quiesce_captures(pos, p, alpha, beta, PV);
    count_node(pos, p, PV ? POLL_INTERVAL_PV : POLL_INTERVAL_NW);
    if (search_stopped(pos)) return 0;
    pos.sc.selective_depth = std::max(pos.sc.selective_depth, ply);

    // 2. Repetition, the table, the Syzygy tables, mate distance and the recognizers.
    if (is_repetition(pos, p)) return 0;
    const int alpha_in = alpha;
    const std::optional<HashEntry> hit = hash_probe(p.key);
    int settled;
    if (!PV && hit && table_settles(*hit, p.depth, ply, alpha, beta, settled)) {
        ++stats.hash_cutoffs;
        return settled;
    }
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;
    TablebaseBounds tb_bounds;
    if (tablebase_probe_node(pos, p, ply, alpha, beta, settled, tb_bounds)) return settled;
    alpha = std::max(alpha, tb_bounds.floor);
    const int raw_eval = evaluate(pos, p);
    if (window_settles(p, ply, true, alpha, beta, settled)) return settled;

    // 3. The static evaluation, refined by the table, and whether it rose since this side's last move.
    const bool in_check = p.check != 0;
    t.static_eval[ply] = in_check ? NO_STATIC_EVAL : raw_eval;
    const int eval = in_check ? NO_STATIC_EVAL : refined_eval(raw_eval, hit, ply);
    const bool rising = improving(t, ply);
    int plies = p.depth + 1;

    if (!PV && !in_check) {
        // 4. A static null move: far enough above beta this shallow, the node stands.
        if (plies <= S.reverse_futility_depth && eval - S.reverse_futility_margin * (plies - rising) >= beta &&
            eval < TB_WIN_BOUND)
            return eval;

        // 5. Null move, with pieces on the board and not twice in a row.
        if (plies >= S.null_min_depth && eval >= beta && !p.null_move && p.piece_mat[0] > 0 && beta < MATE_BOUND) {
            ++stats.null_moves;
            int s = search_null_move(pos, p, beta, plies, eval);
            if (search_stopped(pos)) return 0;
            if (s >= beta) {
                ++stats.null_cutoffs;
                return s >= TB_WIN_BOUND ? beta : s;
            }
        }
    }

    // 6. Without the table's move a node is searched a ply shallower.
    if (!hash_mv && plies >= S.iir_depth && (PV || cut_node)) {
        --p.depth;
        --plies;
    }

    // 7. The moves: none, or a draw by the fifty-move rule, ends the node.
    MoveEntry* const end = generate_all(pos, p);
    if (moves_settle(p, end, ply, settled)) return settled;
    killers_clear_below(ply);
    order_moves(pos, p, hash_mv, PV);

    // 8. The move loop: pruning of late moves near the leaves, reductions of late quiet moves,
    // and a null window for every move after the first.
    Best best;
    Move quiets[MAX_QUIETS_REMEMBERED];
    int quiet_count = 0, searched = 0;
    bool skip_quiets = false;
    const int move_count_limit = (S.move_count_base + plies * plies) / (2 - rising);
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        const bool quiet = is_quiet(m);
        const bool killer = (ordering_word(entry) & ORD_KILLER) != 0;
        if (quiet && skip_quiets) continue;
        if (best.score > -MATE_BOUND && !in_check) {
            if (quiet && plies <= S.move_count_depth && quiet_count >= move_count_limit) {
                skip_quiets = true;
                continue;
            }
            if (quiet && plies <= S.futility_depth && eval + S.futility_base + S.futility_margin * plies <= alpha) {
                skip_quiets = true;
                continue;
            }
            if (exchange_prunes(pos, p, entry, plies)) continue;
        }

        make_move(pos, p, m);
        ++stats.moves_made;
        const bool gives_check = child.check != 0;
        if (gives_check) ++stats.check_extensions;
        const int child_depth = child_depth_of(pos, p.depth, ply, gives_check);
        int s = 0;
        bool full_depth = !PV || searched > 0;
        if (searched > 0 && quiet && plies >= S.lmr_min_depth) {
            int r = lmr_reduction(plies, searched + 1);
            r += !PV;
            r += !rising;
            r -= killer;
            r -= gives_check;
            r -= history_of(p.side, m) / S.lmr_history_divisor;
            r = std::clamp(r, 0, child_depth);
            if (r > 0) {
                ++stats.reductions;
                child.depth = child_depth - r;
                s = -search_node<false>(pos, child, -alpha - 1, -alpha, true);
                full_depth = s > alpha;
                if (full_depth) ++stats.reduction_researches;
            }
        }
        if (full_depth) {
            child.depth = child_depth;
            s = -search_node<false>(pos, child, -alpha - 1, -alpha, !cut_node);
        }
        if (PV && (searched == 0 || (s > alpha && s < beta))) {
            if (searched > 0) ++stats.researches;
            child.depth = child_depth;
            s = -search_node<true>(pos, child, -beta, -alpha, false);
        }
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (update_best(p, best, entry, searched, s, alpha, beta)) {
            if (quiet) history_reward(p.side, m, quiets, quiet_count, plies);
            break;
        }
        if (quiet && quiet_count < MAX_QUIETS_REMEMBERED) quiets[quiet_count++] = m;
        ++searched;
    }

    // 9. End of node: the killers and the table learn the result.
    best.score = std::clamp(best.score, tb_bounds.floor, tb_bounds.ceiling);
    if (best.score > alpha_in && best.entry.move) killer_update(ply, best.entry, best.score);
    hash_store(p, ply, best.entry.move, best.score, alpha_in, beta);
    return best.score;
}

// Captures and queen promotions, or every evasion in check; captures that cannot reach alpha
// or that lose material are skipped.
int quiesce_captures(Position& pos, PlyState& p, int alpha, int beta, bool pv) {
    SearchControl& sc = pos.sc;
    const int ply = ply_index(pos, p);
    if (!quiescence_node_starts(pos, p)) return 0;
    if (is_repetition(pos, p)) return 0;
    alpha = std::max(alpha, ply - (MATE - 1));
    if (beta <= alpha) return alpha;
    sc.selective_depth = std::max(sc.selective_depth, ply);

    const int eval = evaluate(pos, p);
    if (ply >= MAX_PLY - 1 || !move_list_fits(pos, p)) return eval;
    if (!pv) {
        const std::optional<HashEntry> hit = hash_probe(p.key);
        int settled;
        if (hit && table_settles(*hit, -1, ply, alpha, beta, settled)) return settled;
    }

    int best = -INFINITY_SCORE;
    MoveEntry* end;
    if (p.check) {
        end = gen_evasions(pos, p, p.move_list);
        if (end == p.move_list) return ply - MATE;
    } else {
        if (eval >= beta) return eval;
        best = eval;
        alpha = std::max(alpha, eval);
        end = gen_captures(pos, p, p.move_list);
    }
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const Move m = e->move;
        set_ordering_word(*e, is_promotion(m) ? promotion_score(m) : is_capture(m) ? capture_score(pos, p, m) : 0);
    }

    PlyState& child = child_of(p);
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        if (!p.check && !is_promotion(m)) {
            // Ordered by exchange, so every capture after the first losing one loses too.
            if (ordering_class(ordering_word(entry)) == ORD_BAD_CAPTURE) break;
            if (eval + piece_value[move_captured(m)] + S.delta_margin <= alpha) continue;
        }
        make_move(pos, p, m);
        child.depth = p.depth - 1;
        const int s = -quiesce_captures(pos, child, -beta, -alpha, pv);
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;
        if (s <= best) continue;
        best = s;
        if (s <= alpha) continue;
        pv_extend(p, entry);
        alpha = s;
        if (s >= beta) break;
    }
    return best;
}

}  // namespace

void modern_clear() {
    SearchThread& t = *this_thread;
    for (auto& side : t.history)
        for (auto& from : side)
            for (int16_t& h : from) h = 0;
    std::fill(std::begin(t.static_eval), std::end(t.static_eval), NO_STATIC_EVAL);
}

int modern_search_pv(Position& pos, PlyState& p, int alpha, int beta) {
    return search_node<true>(pos, p, alpha, beta, false);
}

int modern_search_nw(Position& pos, PlyState& p, int alpha, int beta, bool cut_node) {
    return search_node<false>(pos, p, alpha, beta, cut_node);
}
