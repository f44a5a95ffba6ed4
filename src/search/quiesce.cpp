#include "search/quiesce.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "search/node.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

constexpr int PRUNE_MATERIAL = ROOK_VALUE;  // both sides need this much for either pruning
constexpr int FUTILITY_MARGIN = 55;
constexpr int CHECKS_BELOW = 162;  // quiet checks only while the score is this low
constexpr int CHECKS_MATERIAL = ROOK_VALUE;
constexpr int CHECKS_GAIN_LIMIT = 25;  // checks that raise best this much rule out the threat test
constexpr int THREAT_MARGIN = 75;
constexpr int NULL_MOVE_LOOKBACK = 4;  // a null move this many plies up rules out the threat test

// The node's window and best score, which every searched move may change.
struct Window {
    int alpha;
    int beta;
    int best;
};

// What the capture loop may skip: nothing in check or with little material on either side.
// Otherwise the first losing capture ends the loop, and in a null window a capture that cannot
// reach alpha even with the margin is skipped, unless it gives check on the first ply.
struct Pruning {
    bool on = false;
    bool futility = false;
    bool keep_checks = false;
    int futility_base = 0;
};

enum class Outcome { below_best, new_best, cutoff };

// Non-capturing one-square pushes to the seventh rank, appended at end. A pinned pawn may
// only advance along its pin line.
MoveEntry* add_seventh_pushes(Position& pos, PlyState& p, MoveEntry* end) {
    const int us = p.side;
    const int pawn = piece_code(PAWN, us);
    Bitboard pawns = pos.bb[pawn] & (us == WHITE ? RANK_6 : RANK_3);
    const int forward = us == WHITE ? 8 : -8;
    const int king = pos.king_sq[us];
    for (; pawns; pawns &= pawns - 1) {
        const int from = lsb(pawns), to = from + forward;
        if (pos.bb[BB_OCCUPIED] & bit_mask[to]) continue;
        if (p.pinned & bit_mask[from]) {
            bool on_line = false;
            for (Bitboard pinners = p.pinners; pinners; pinners &= pinners - 1) {
                const int pinner = lsb(pinners);
                if (between[pinner][king] & bit_mask[from]) on_line = (between[pinner][king] & bit_mask[to]) != 0;
            }
            if (!on_line) continue;
        }
        *end++ = MoveEntry{make_move_word(from, to, pawn), 0};
    }
    return end;
}

// Promotions first (capturing or not), then captures by value and exchange; quiet moves 0,
// except a push to the seventh rank that does not lose the pawn.
void score_quiescence_moves(Position& pos, PlyState& p, MoveEntry* end) {
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const Move m = e->move;
        uint32_t word = 0;
        if (is_promotion(m))
            word = promotion_score(m);
        else if (is_capture(m))
            word = capture_score(pos, p, m);
        else if (is_pawn_move(m) && rank_of(move_to(m)) == (p.side == WHITE ? 6 : 1) &&
                 see_move(pos, p, move_from(m), move_to(m)) >= 0)
            word = ORD_EVEN_CAPTURE;
        set_ordering_word(*e, word);
    }
}

// The move e, already made, searched in the child and taken back; its score folded into w.
// At a cut-off w.best is the score to return.
Outcome search_move(Position& pos, PlyState& p, const MoveEntry& e, Window& w) {
    PlyState& child = child_of(p);
    child.depth = p.depth - 1;
    const int s = -quiesce(pos, child, -w.beta, -w.alpha, false);
    unmake_move(pos, p, e.move);
    if (s >= w.beta) {
        w.best = s;
        pv_extend(p, e);
        return Outcome::cutoff;
    }
    if (s <= w.best) return Outcome::below_best;
    w.best = s;
    pv_extend(p, e);
    w.alpha = std::max(w.alpha, s);
    return Outcome::new_best;
}

// The generated list, best word first; new_best when a searched move raised best.
Outcome search_moves(Position& pos, PlyState& p, MoveEntry* end, Window& w, const Pruning& pruning) {
    SearchStats& stats = this_thread->stats;
    const PlyState& child = child_of(p);
    bool raised = false;
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        net_push(pos, p, m);
        if (pruning.on && !is_promotion(m) && !is_pawn_move(m)) {
            // The list is ordered, so every move after the first losing capture loses too.
            if (ordering_class(ordering_word(entry)) == ORD_BAD_CAPTURE) {
                ++stats.quiesce_pruned;
                unmake_move(pos, p, m);
                break;
            }
            const int futility = pruning.futility_base + piece_value[move_captured(m)];
            if (pruning.futility && !(child.check && pruning.keep_checks) && futility <= w.alpha) {
                ++stats.quiesce_pruned;
                unmake_move(pos, p, m);
                if (futility > w.best) {
                    w.best = futility;
                    p.pv_length = 0;
                }
                continue;
            }
        }
        const Outcome o = search_move(pos, p, entry, w);
        if (o == Outcome::cutoff) return o;
        raised |= o == Outcome::new_best;
    }
    return raised ? Outcome::new_best : Outcome::below_best;
}

// The quiet moves that give check, in generation order; true at a cut-off. A single check by a
// man the opponent wins is no threat worth a search.
bool search_quiet_checks(Position& pos, PlyState& p, MoveEntry* end, Window& w) {
    PlyState& child = child_of(p);
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const Move m = e->move;
        make_move(pos, p, m);
        net_push(pos, p, m);
        if (!child.check || (child.check <= 2 && see_square(pos, child, move_to(m)) < 0)) {
            unmake_move(pos, p, m);
            continue;
        }
        if (search_move(pos, p, *e, w) == Outcome::cutoff) return true;
    }
    return false;
}

// The opponent moves twice (a null move into the child): this side's score then, raised by
// the margin, so that a result at or below alpha means a threat standing pat did not see.
int score_after_null_move(Position& pos, PlyState& p, const Window& w) {
    PlyState& child = child_of(p);
    make_null(pos, p);
    net_push(pos, p, NO_MOVE);
    child.depth = p.depth - 1;
    const int s = quiesce(pos, child, THREAT_MARGIN - w.beta, THREAT_MARGIN - w.alpha, true);
    unmake_null(pos, p);
    return THREAT_MARGIN - s;
}

}  // namespace

int quiesce(Position& pos, PlyState& p, int alpha, int beta, bool with_checks) {
    SearchControl& sc = pos.sc;
    const int ply = ply_index(pos, p);
    // 1. Count the node.
    if (!quiescence_node_starts(pos, p)) return 0;
    const bool open_window = beta != alpha + 1;

    // 2. Repetition, and the mate distance raises alpha.
    if (is_repetition(pos, p)) return 0;
    if (alpha < ply - (MATE - 1)) {
        alpha = ply - (MATE - 1);
        if (beta <= alpha) return beta;
    }
    const int alpha_start = alpha;

    // 3. Static evaluation. The last ply record has no child, and a list must fit the move stack.
    const int eval = evaluate(pos, p);
    if (ply >= MAX_PLY - 1 || !move_list_fits(pos, p)) return eval;

    // 4. Out of check the side may stand pat and tries captures, promotions and pushes to the
    // seventh rank; in check it tries every evasion.
    Window w{alpha, beta, -INFINITY_SCORE};
    Pruning pruning;
    MoveEntry* end;
    if (!p.check) {
        if (eval >= beta) return eval;
        w.best = eval;
        w.alpha = std::max(alpha, eval);
        pruning.on = p.piece_mat[0] + p.pawn_mat[0] >= PRUNE_MATERIAL &&
                     p.piece_mat[1] + p.pawn_mat[1] >= PRUNE_MATERIAL;
        pruning.futility = !open_window;
        pruning.keep_checks = with_checks;
        pruning.futility_base = eval + FUTILITY_MARGIN;
        end = add_seventh_pushes(pos, p, gen_captures(pos, p, p.move_list));
        child_of(p).move_list = end;
    } else {
        end = gen_evasions(pos, p, p.move_list);
    }
    sc.selective_depth = std::max(sc.selective_depth, ply + 1);

    // 5. The moves, best word first.
    score_quiescence_moves(pos, p, end);
    const Outcome moves = search_moves(pos, p, end, w, pruning);
    if (moves == Outcome::cutoff) return w.best;
    bool any_move = end != p.move_list;
    if (p.check) return any_move ? w.best : ply - MATE;

    // 6. On the first ply, quiet checks while the score is low; without any move it is stalemate.
    const bool raised = moves == Outcome::new_best;
    const int best_before_checks = raised ? -INFINITY_SCORE : w.best;
    if (with_checks && w.best < CHECKS_BELOW && p.piece_mat[0] >= CHECKS_MATERIAL) {
        end = gen_quiet(pos, p, p.move_list);
        any_move |= end != p.move_list;
        if (!any_move) return 0;
        if (search_quiet_checks(pos, p, end, w)) return w.best;
    }
    if (!any_move) return w.best;

    // 7. Standing pat may hide a threat: let the opponent move twice, and when that costs this
    // side the margin below alpha, search the node in full at depth 0. That search would come
    // straight back here at the main search's ply limit.
    const bool first_ply = p.depth >= -1;
    const bool after_null = ply >= NULL_MOVE_LOOKBACK && pos.ply[ply - NULL_MOVE_LOOKBACK].null_move;
    if (first_ply && !raised && w.best - best_before_checks < CHECKS_GAIN_LIMIT && w.best > alpha_start &&
        !after_null && ply < SEARCH_PLY_LIMIT) {
        ++this_thread->stats.quiesce_threat_tests;
        const int t = score_after_null_move(pos, p, w);
        if (t <= w.alpha) {
            p.null_move = 1;
            p.depth = 0;
            p.reduced = 0;
            return search_pv(pos, p, t, w.beta);
        }
    }
    return w.best;
}
