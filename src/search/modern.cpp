// The Modern search style: its histories and evaluation correction, its pruning, reductions
// and extensions, the node procedure, and a quiescence search of captures.
#include "search/modern.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "eval/network.h"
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
constexpr int MAX_CAPTURES_REMEMBERED = 32;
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

// The history rows a node's quiet moves are scored by: its side's, and those that follow the
// last move, the move before it and the move of the side to move two moves ago (none after a
// null move or near the root).
using ContinuationRow = int16_t[16][64];
struct HistoryRows {
    int16_t (*butterfly)[64];
    ContinuationRow* follow[S.continuation_plies + 1];
};

HistoryRows history_rows(const Position& pos, const PlyState& p, int ply) {
    SearchThread& t = *this_thread;
    HistoryRows rows{t.history[p.side], {}};
    const auto follow = [&](int back) -> ContinuationRow* {
        const Move m = back <= ply ? pos.ply[ply - back].move : NO_MOVE;
        return m ? &t.continuation[move_piece(m)][move_to(m)] : nullptr;
    };
    for (int back = 1; back <= S.continuation_plies; ++back) rows.follow[back - 1] = follow(back);
    rows.follow[S.continuation_plies] = follow(S.continuation_far_ply);
    return rows;
}

int history_score(const HistoryRows& rows, Move m) {
    int score = rows.butterfly[move_from(m)][move_to(m)];
    for (const ContinuationRow* row : rows.follow)
        if (row) score += (*row)[move_piece(m)][move_to(m)];
    return score;
}

// The history moves toward the bound by the bonus, the less the nearer it is, so that it
// stays within ±history_max and new results outweigh old ones.
void history_add(int16_t& h, int bonus) { h = int16_t(h + bonus - h * std::abs(bonus) / S.history_max); }

void history_add(const HistoryRows& rows, Move m, int bonus) {
    history_add(rows.butterfly[move_from(m)][move_to(m)], bonus);
    for (ContinuationRow* row : rows.follow)
        if (row) history_add((*row)[move_piece(m)][move_to(m)], bonus);
}

// Every count of a history table, whatever its rank, at half weight.
void halve(int16_t& h) { h /= 2; }
template <class Row, size_t N>
void halve(Row (&table)[N]) {
    for (Row& row : table) halve(row);
}

int history_bonus(int plies) { return std::min(16 * plies * plies, S.history_bonus_max); }

// A quiet move that cut off gains, the quiet moves searched before it lose as much.
void history_reward(const HistoryRows& rows, Move best, const Move* quiets, int quiet_count, int plies) {
    const int bonus = history_bonus(plies);
    history_add(rows, best, bonus);
    for (int i = 0; i < quiet_count; ++i)
        if (quiets[i] != best) history_add(rows, quiets[i], -bonus);
}

int16_t& capture_history(Move m) { return this_thread->capture_history[move_piece(m)][move_to(m)][move_captured(m)]; }

// A capture that cut off gains, the captures searched before the best move lose as much.
void capture_history_reward(Move best, const Move* captures, int capture_count, int plies) {
    const int bonus = history_bonus(plies);
    if (is_capture(best)) history_add(capture_history(best), bonus);
    for (int i = 0; i < capture_count; ++i)
        if (captures[i] != best) history_add(capture_history(captures[i]), -bonus);
}

// The plain quiet moves follow the killers by their history instead of by squares; captures
// stay in their class by value and exchange, and within it follow their history too.
void order_by_history(PlyState& p, const HistoryRows& rows) {
    for (MoveEntry* e = p.move_list; e < child_of(p).move_list; ++e) {
        const uint32_t word = ordering_word(*e);
        if (ordering_class(word) == ORD_QUIET) {
            set_ordering_word(*e, ORD_QUIET + uint32_t(history_score(rows, e->move) + 3 * S.history_max));
        } else if (is_capture(e->move)) {
            const int low = int(word & ~ORD_CLASS_MASK) + capture_history(e->move) / S.capture_history_divisor;
            set_ordering_word(*e, ordering_class(word) | uint32_t(std::max(low, 0)));
        }
    }
}

// What the table knows of a node, its score counted from this ply; depth -1 when nothing.
struct TableHint {
    int depth = -1;
    int bound = 0;
    int score = 0;
    Move move = NO_MOVE;
};

TableHint table_hint(uint64_t key, int ply) {
    const std::optional<HashEntry> hit = hash_probe(key);
    if (!hit) return {};
    return {hit->depth, hash_bound(*hit), hash_score_from_table(hit->score, ply), hash_move(*hit)};
}

// Within this many plies the fifty-move rule may draw the game: neither the table, which may
// hold the result of the same position at a lower count, nor the evaluation can tell.
bool fifty_moves_near(const PlyState& p, int plies) { return p.fifty + plies >= FIFTY_MOVE_DRAW; }

// A stored result at least as deep that settles the null window, unless the fifty-move rule
// may come first.
bool table_settles(const PlyState& p, const TableHint& hint, int depth, int alpha, int beta) {
    return hint.depth >= 0 && hint.depth >= depth && !fifty_moves_near(p, depth + 1) &&
           bound_settles(hint.bound, hint.score, alpha, beta);
}

// The table's score is a better guess than the static evaluation when its bound points past it.
int refined_eval(int eval, const TableHint& hint) {
    if (hint.depth < 0 || std::abs(hint.score) >= TB_WIN_BOUND) return eval;
    const bool past = (hint.bound == BOUND_LOWER && hint.score > eval) ||
                      (hint.bound == BOUND_UPPER && hint.score < eval);
    return past || hint.bound == BOUND_EXACT ? hint.score : eval;
}

// How far searches found the side to move's pawn structure from its static evaluation, in
// 64ths of a centipawn.
constexpr int CORRECTION_GRAIN = 64;
int16_t& eval_correction(const PlyState& p) {
    return this_thread->eval_correction[p.side][p.pawn_key % EVAL_CORRECTION_SIZE];
}

int corrected_eval(const PlyState& p, int raw) {
    if (std::abs(raw) >= TB_WIN_BOUND) return raw;
    return raw + eval_correction(p) / CORRECTION_GRAIN;
}

// A searched score moves the correction toward its difference from the evaluation, by
// min(plies, correction_weight_max) 256ths; a bound on the evaluation's own side says nothing.
void correction_learn(const PlyState& p, int raw, int static_eval, int score, int alpha, int beta, int plies) {
    if (std::abs(raw) >= TB_WIN_BOUND || std::abs(score) >= TB_WIN_BOUND) return;
    if ((score >= beta && score <= static_eval) || (score <= alpha && score >= static_eval)) return;
    const int weight = std::min(plies, S.correction_weight_max);
    const int limit = S.correction_limit * CORRECTION_GRAIN;
    const int target = std::clamp((score - raw) * CORRECTION_GRAIN, -limit, limit);
    int16_t& c = eval_correction(p);
    c = int16_t((c * (256 - weight) + target * weight) / 256);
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

// The opponent moves twice, its reply searched to depth; a free move that still leaves beta
// standing makes the node fail high.
int search_null_move(Position& pos, PlyState& p, int beta, int depth) {
    PlyState& child = child_of(p);
    make_null(pos, p);
    net_push(pos, p, NO_MOVE);
    child.depth = depth;
    const int s = -modern_search_nw(pos, child, -beta, -beta + 1, false);
    unmake_null(pos, p);
    return s;
}

int quiesce_captures(Position& pos, PlyState& p, int alpha, int beta, bool pv);

// A capture that wins enough material to stay above beta by a margin, first in the quiescence
// search and then at a reduced depth, makes the node fail high: its score, or -INFINITY_SCORE.
int search_probcut(Position& pos, PlyState& p, int beta, int eval, bool cut_node) {
    PlyState& child = child_of(p);
    const int probcut_beta = beta + S.probcut_margin;
    MoveEntry* const end = gen_captures(pos, p, p.move_list);
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const Move m = e->move;
        if (!is_capture(m) || see_move(pos, p, move_from(m), move_to(m)) < probcut_beta - eval) continue;
        make_move(pos, p, m);
        net_push(pos, p, m);
        child.depth = -1;
        int s = -quiesce_captures(pos, child, -probcut_beta, -probcut_beta + 1, false);
        if (s >= probcut_beta) {
            child.depth = p.depth - S.probcut_reduction;
            s = -modern_search_nw(pos, child, -probcut_beta, -probcut_beta + 1, !cut_node);
        }
        unmake_move(pos, p, m);
        if (search_stopped(pos) || s >= probcut_beta) return s;
    }
    return -INFINITY_SCORE;
}

// Moves are ordered by the table's move, captures by value and exchange, killers, then quiet
// moves by history.
void order_moves(Position& pos, PlyState& p, const HistoryRows& rows, Move hash_mv, bool pv_node) {
    score_moves(pos, p, pawn_probe(pos, p));
    order_by_history(p, rows);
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
int search_node(Position& pos, PlyState& p, int alpha, int beta, bool cut_node);

// A static null move: far enough above beta this shallow, the node stands on its evaluation.
bool static_null_move_stands(int eval, int plies, bool rising, int beta) {
    return plies <= S.reverse_futility_depth && eval - S.reverse_futility_margin * (plies - rising) >= beta &&
           eval < TB_WIN_BOUND;
}

// Razoring: hopelessly below alpha this shallow, only captures may save the node. True, with
// the score, when they do not (or the search stopped).
bool razoring_settles(Position& pos, PlyState& p, int eval, int plies, int alpha, int& result) {
    if (plies > S.razor_depth || eval + S.razor_margin * plies > alpha || alpha >= MATE_BOUND) return false;
    const int v = quiesce_captures(pos, p, alpha, alpha + 1, false);
    const bool stopped = search_stopped(pos);
    result = stopped ? 0 : v;
    return stopped || v <= alpha;
}

// In zugzwang the free move is worth more than any real one, and deep down a wrong cut hides
// the winning line: the node itself, searched to the null move's depth with no null move of
// its own side for most of that search, must fail high too. Its score, or 0 if stopped.
int verify_null_move(Position& pos, PlyState& p, int beta, int depth) {
    SearchThread& t = *this_thread;
    const int node_depth = p.depth;
    ++t.stats.null_verifications;
    t.null_min_ply = ply_index(pos, p) + 3 * (depth + 1) / 4;
    t.null_side = p.side;
    p.depth = depth;
    const int v = search_node<false>(pos, p, beta - 1, beta, false);
    p.depth = node_depth;
    t.null_min_ply = 0;
    return v;
}

// The null move, with pieces on the board, not twice in a row, and not by the side whose fail
// high is being verified: true, with the score, when even a free move leaves beta standing
// (verified from null_verify_depth on, unless inside another verification), or the search stopped.
bool null_move_settles(Position& pos, PlyState& p, int eval, int plies, int beta, int& result) {
    SearchThread& t = *this_thread;
    const bool verifying_side = ply_index(pos, p) < t.null_min_ply && p.side == t.null_side;
    if (plies < S.null_min_depth || eval < beta || p.null_move || p.piece_mat[0] <= 0 || beta >= MATE_BOUND ||
        verifying_side)
        return false;
    ++t.stats.null_moves;
    const int depth = p.depth - null_move_reduction(plies, eval, beta);
    const int s = search_null_move(pos, p, beta, depth);
    result = 0;
    if (search_stopped(pos)) return true;
    if (s < beta) return false;
    ++t.stats.null_cutoffs;
    if (plies >= S.null_verify_depth && !t.null_min_ply) {
        const int v = verify_null_move(pos, p, beta, depth);
        if (search_stopped(pos)) return true;
        if (v < beta) return false;
    }
    result = s >= TB_WIN_BOUND ? beta : s;
    return true;
}

// ProbCut, unless the table holds a result from at least that deep below its margin: true,
// with the score, when a winning capture fails the node high (or the search stopped).
bool probcut_settles(Position& pos, PlyState& p, const TableHint& hint, int eval, int plies, int beta, bool cut_node,
                     int& result) {
    const bool table_denies = hint.depth >= p.depth - S.probcut_reduction + 1 && hint.score < beta + S.probcut_margin;
    if (plies < S.probcut_depth || std::abs(beta) >= TB_WIN_BOUND || table_denies) return false;
    const int s = search_probcut(pos, p, beta, eval, cut_node);
    const bool stopped = search_stopped(pos);
    result = stopped ? 0 : s;
    return stopped || s >= beta;
}

// Without the table's move an expected principal-variation or cut node is searched a ply shallower.
bool internal_reduction_applies(Move hash_mv, int plies, bool pv, bool cut_node) {
    return !hash_mv && plies >= S.iir_depth && (pv || cut_node);
}

// The table's move is singular when every other move, searched shallower, fails low below its
// score: `singular` is set and the move is searched a ply deeper. When even the others beat
// beta, so does the node: true, with the score (or when the search stopped).
bool singular_settles(Position& pos, PlyState& p, const TableHint& hint, int plies, int beta, bool cut_node,
                      bool& singular, int& result) {
    if (!hint.move || plies < S.singular_depth || hint.depth < p.depth - S.singular_table_lag ||
        !(hint.bound & BOUND_LOWER) || std::abs(hint.score) >= TB_WIN_BOUND)
        return false;
    SearchThread& t = *this_thread;
    const int ply = ply_index(pos, p);
    const int singular_beta = hint.score - S.singular_margin * plies;
    const int depth = p.depth;
    t.excluded[ply] = hint.move;
    p.depth = (plies - 1) / 2 - 1;
    const int s = search_node<false>(pos, p, singular_beta - 1, singular_beta, cut_node);
    t.excluded[ply] = NO_MOVE;
    p.depth = depth;
    result = 0;
    if (search_stopped(pos)) return true;
    if (s < singular_beta) {
        singular = true;
        return false;
    }
    result = singular_beta;
    return singular_beta >= beta;
}

// Move-count and futility pruning: near the leaves a quiet move after enough others, or one
// that cannot lift the evaluation to alpha, is not worth its search; once one is pruned by
// count, so are the quiet moves after it.
bool late_quiet_prunes(bool skip_quiets, int plies, int quiets_searched, int move_count_limit, int eval, int alpha) {
    return skip_quiets || (plies <= S.move_count_depth && quiets_searched >= move_count_limit) ||
           (plies <= S.futility_depth && eval + S.futility_base + S.futility_margin * plies <= alpha);
}

// A move keeps its parent's depth when it gives check or is the singular table move.
bool extends(bool gives_check, bool singular, Move m, Move hash_mv) {
    return gives_check || (singular && m == hash_mv);
}

// Late-move reduction: the plies a late quiet move (or losing capture) is searched shallower,
// less for killers, checks and a good history, more off the principal variation and when the
// evaluation falls; 0 for the first move and near the leaves.
int late_move_reduction(const MoveEntry& entry, int searched, int plies, bool pv, bool rising, bool gives_check,
                        const HistoryRows& rows, int child_depth) {
    const Move m = entry.move;
    const bool quiet = is_quiet(m);
    const bool losing_capture = is_capture(m) && ordering_class(ordering_word(entry)) == ORD_BAD_CAPTURE;
    if (searched == 0 || !(quiet || (S.lmr_captures && losing_capture)) || plies < S.lmr_min_depth) return 0;
    int r = lmr_reduction(plies, searched + 1);
    r += !pv;
    r += !rising;
    r -= (ordering_word(entry) & ORD_KILLER) != 0;
    r -= gives_check;
    if (quiet) r -= history_score(rows, m) / S.lmr_history_divisor;
    return std::clamp(r, 0, child_depth);
}

// A move's searches, its move made: reduced first when it may be, then a null window at full
// depth where that failed high or off the principal variation, and the open window for the
// first move of a principal-variation node or one that lands inside its window.
template <bool PV>
int search_move(Position& pos, PlyState& p, int child_depth, int reduction, int searched, int alpha, int beta,
                bool cut_node) {
    SearchStats& stats = this_thread->stats;
    PlyState& child = child_of(p);
    int s = 0;
    bool full_depth = !PV || searched > 0;
    if (reduction > 0) {
        ++stats.reductions;
        child.depth = child_depth - reduction;
        s = -search_node<false>(pos, child, -alpha - 1, -alpha, true);
        full_depth = s > alpha;
        if (full_depth) ++stats.reduction_researches;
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
    return s;
}

// The moves searched before the best, as far as the histories remember them, and how many
// quiet moves were searched in all: move-count pruning counts those, whatever the memory holds.
struct TriedMoves {
    Move quiets[MAX_QUIETS_REMEMBERED];
    Move captures[MAX_CAPTURES_REMEMBERED];
    int quiet_count = 0;
    int capture_count = 0;
    int quiets_searched = 0;
};

void remember_tried(TriedMoves& tried, Move m) {
    tried.quiets_searched += is_quiet(m);
    if (is_quiet(m) && tried.quiet_count < MAX_QUIETS_REMEMBERED) tried.quiets[tried.quiet_count++] = m;
    if (is_capture(m) && tried.capture_count < MAX_CAPTURES_REMEMBERED) tried.captures[tried.capture_count++] = m;
}

// The best move gains in the histories, the moves searched beside it lose.
void reward_best(const HistoryRows& rows, Move m, const TriedMoves& tried, int plies) {
    if (is_quiet(m)) history_reward(rows, m, tried.quiets, tried.quiet_count, plies);
    capture_history_reward(m, tried.captures, tried.capture_count, plies);
}

// A quiet table move whose bound cuts the node off gains in the histories as a searched one would.
void reward_table_cutoff(const Position& pos, const PlyState& p, int ply, const TableHint& hint, int beta) {
    if (hint.score >= beta && hint.move && is_quiet(hint.move))
        history_add(history_rows(pos, p, ply), hint.move, history_bonus(p.depth + 1));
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

    // 2. Repetition and the fifty-move rule, the table, the Syzygy tables, mate distance and
    // the recognizers.
    int settled;
    if (is_repetition(pos, p)) return 0;
    if (fifty_moves_settle(pos, p, ply, settled)) return settled;
    const int alpha_in = alpha;
    const Move excluded = t.excluded[ply];
    const TableHint hint = excluded ? TableHint{} : table_hint(p.key, ply);
    if (!PV && table_settles(p, hint, p.depth, alpha, beta)) {
        ++stats.hash_cutoffs;
        reward_table_cutoff(pos, p, ply, hint, beta);
        return hint.score;
    }
    const Move hash_mv = hint.move;
    TablebaseBounds tb_bounds;
    if (!excluded && tablebase_probe_node(pos, p, ply, alpha, beta, settled, tb_bounds)) return settled;
    alpha = std::max(alpha, tb_bounds.floor);
    const int raw_eval = evaluate(pos, p);
    if (window_settles(p, ply, true, alpha, beta, settled)) return settled;

    // 3. The static evaluation, corrected by what searches found of its pawn structure and
    // refined by the table, and whether it rose since this side's last move.
    const bool in_check = p.check != 0;
    t.static_eval[ply] = in_check ? NO_STATIC_EVAL : corrected_eval(p, raw_eval);
    const int eval = in_check ? NO_STATIC_EVAL : refined_eval(t.static_eval[ply], hint);
    const bool rising = improving(t, ply);
    int plies = p.depth + 1;

    // 4. Pruning on the evaluation, off the principal variation. Once a mate is certain within
    // the window, only a quicker mate or a longer defence can change the score, and the
    // evaluation says nothing of either: nothing is pruned by it.
    const bool mate_window = alpha >= MATE_BOUND || beta <= -MATE_BOUND;
    if (!PV && !in_check && !excluded && !mate_window && !fifty_moves_near(p, plies)) {
        if (static_null_move_stands(eval, plies, rising, beta)) return eval;
        if (razoring_settles(pos, p, eval, plies, alpha, settled)) return settled;
        if (null_move_settles(pos, p, eval, plies, beta, settled)) return settled;
        if (probcut_settles(pos, p, hint, eval, plies, beta, cut_node, settled)) return settled;
    }

    // 5. Internal reduction, then the singular test of the table's move.
    if (internal_reduction_applies(hash_mv, plies, PV, cut_node)) {
        --p.depth;
        --plies;
    }
    bool singular = false;
    if (singular_settles(pos, p, hint, plies, beta, cut_node, singular, settled)) return settled;

    // 6. The moves: none, or a draw by the fifty-move rule, ends the node. The razoring, null
    // move verification and singular searches ran on this node's record: its line starts afresh.
    p.pv_length = 0;
    MoveEntry* const end = generate_all(pos, p);
    if (moves_settle(p, end, ply, settled)) return settled;
    killers_clear_below(ply);
    const HistoryRows rows = history_rows(pos, p, ply);
    order_moves(pos, p, rows, hash_mv, PV);

    // 7. The move loop: pruning of late moves near the leaves, extensions, reductions of late
    // moves, and a null window for every move after the first.
    Best best;
    TriedMoves tried;
    int searched = 0;
    bool skip_quiets = false;
    const int move_count_limit = (S.move_count_base + plies * plies) / (2 - rising);
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        if (m == excluded) continue;
        // Near the leaves, late quiet moves and losing exchanges are not worth a search unless
        // they give check: the pruning is decided before the move, the check seen after it.
        const bool may_prune = best.score > -MATE_BOUND && !in_check && !mate_window;
        const bool late_quiet = may_prune && is_quiet(m) &&
                                late_quiet_prunes(skip_quiets, plies, tried.quiets_searched, move_count_limit, eval,
                                                  alpha);
        const bool losing = may_prune && !late_quiet && exchange_prunes(pos, p, entry, plies);
        make_move(pos, p, m);
        net_push(pos, p, m);
        const bool gives_check = child.check != 0;
        if ((late_quiet || losing) && !gives_check) {
            skip_quiets |= late_quiet;
            unmake_move(pos, p, m);
            continue;
        }
        ++stats.moves_made;
        if (gives_check) ++stats.check_extensions;
        const int child_depth = child_depth_of(pos, p.depth, ply, extends(gives_check, singular, m, hash_mv));
        const int reduction = late_move_reduction(entry, searched, plies, PV, rising, gives_check, rows, child_depth);
        const int s = search_move<PV>(pos, p, child_depth, reduction, searched, alpha, beta, cut_node);
        unmake_move(pos, p, m);
        if (search_stopped(pos)) return 0;

        if (update_best(p, best, entry, searched, s, alpha, beta)) {
            reward_best(rows, m, tried, plies);
            break;
        }
        remember_tried(tried, m);
        ++searched;
    }

    // 8. End of node: the killers, the evaluation's correction (unless a capture or promotion
    // decided) and the table learn the result.
    // A best move that raised alpha without a cut-off gains as if it had cut off.
    if (best.entry.move && best.score < beta) reward_best(rows, best.entry.move, tried, plies);
    best.score = std::clamp(best.score, tb_bounds.floor, tb_bounds.ceiling);
    if (best.score > alpha_in && best.entry.move) killer_update(ply, best.entry, best.score);
    if (!excluded && !in_check && (!best.entry.move || is_quiet(best.entry.move)))
        correction_learn(p, raw_eval, t.static_eval[ply], best.score, alpha_in, beta, plies);
    if (!excluded) hash_store(p, ply, best.entry.move, best.score, alpha_in, beta);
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

    const int eval = corrected_eval(p, evaluate(pos, p));
    if (ply >= MAX_PLY - 1 || !move_list_fits(pos, p)) return eval;
    int settled;
    if (fifty_moves_settle(pos, p, ply, settled)) return settled;
    if (!pv) {
        const TableHint hint = table_hint(p.key, ply);
        if (table_settles(p, hint, -1, alpha, beta)) return hint.score;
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
        net_push(pos, p, m);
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

void modern_forget(SearchThread& t) {
    std::memset(t.history, 0, sizeof t.history);
    std::memset(t.continuation, 0, sizeof t.continuation);
    std::memset(t.capture_history, 0, sizeof t.capture_history);
    std::memset(t.eval_correction, 0, sizeof t.eval_correction);
}

void modern_prepare() {
    SearchThread& t = *this_thread;
    halve(t.history);
    halve(t.capture_history);
    halve(t.continuation);
    std::fill(std::begin(t.static_eval), std::end(t.static_eval), NO_STATIC_EVAL);
    std::fill(std::begin(t.excluded), std::end(t.excluded), NO_MOVE);
    t.null_min_ply = 0;
}

int modern_search_pv(Position& pos, PlyState& p, int alpha, int beta) {
    return search_node<true>(pos, p, alpha, beta, false);
}

int modern_search_nw(Position& pos, PlyState& p, int alpha, int beta, bool cut_node) {
    return search_node<false>(pos, p, alpha, beta, cut_node);
}
