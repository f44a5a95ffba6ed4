#include "search/quiesce.h"

#include <algorithm>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/see.h"
#include "eval/evaluate.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

constexpr int PRUNE_MATERIAL = 500;     // both sides need this much for either pruning
constexpr int FUTILITY_MARGIN = 55;
constexpr int CHECKS_BELOW = 162;       // quiet checks only while the score is this low
constexpr int CHECKS_MATERIAL = 500;
constexpr int CHECKS_GAIN_LIMIT = 25;   // checks that raise best this much rule out the threat test
constexpr int THREAT_MARGIN = 75;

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
        e->score = int32_t(word);
    }
}

}  // namespace

int quiesce(Position& pos, PlyState& p, int alpha, int beta, bool with_checks) {
    SearchControl& sc = pos.sc;
    const int ply = ply_index(pos, p);
    if (++sc.nodes >= sc.next_poll) search_poll(pos, p, POLL_INTERVAL_NW);
    // A stopped search leaves at once: a quiescence subtree may be large.
    if (search_stopped(pos)) return 0;
    ++this_thread->stats.quiesce_nodes;
    p.pv_length = 0;
    const bool open_window = beta != alpha + 1;

    if (is_repetition(pos, p)) return 0;
    if (alpha < ply - (MATE - 1)) {
        alpha = ply - (MATE - 1);
        if (beta <= alpha) return beta;
    }
    const int alpha_start = alpha;
    const int eval = evaluate(pos, p);
    // The last ply record has no child, and a list must fit the move stack.
    if (ply >= MAX_PLY - 1 || !move_list_fits(pos, p)) return eval;

    const bool in_check = p.check != 0;
    int best, futility_base;
    MoveEntry* end;
    if (!in_check) {
        if (eval >= beta) return eval;
        best = eval;
        alpha = std::max(alpha, eval);
        futility_base = eval + FUTILITY_MARGIN;
        end = add_seventh_pushes(pos, p, gen_captures(pos, p, p.move_list));
        (&p)[1].move_list = end;
    } else {
        end = gen_evasions(pos, p, p.move_list);
        best = -INFINITY_SCORE;
        futility_base = INFINITY_SCORE;
    }
    const bool any_capture_phase_move = end != p.move_list;
    sc.selective_depth = std::max(sc.selective_depth, ply + 1);
    score_quiescence_moves(pos, p, end);

    PlyState& child = (&p)[1];
    const bool pruning = !in_check && p.piece_mat[0] + p.pawn_mat[0] >= PRUNE_MATERIAL &&
                         p.piece_mat[1] + p.pawn_mat[1] >= PRUNE_MATERIAL;
    bool raised = false;
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        const MoveEntry entry = *pick_next_move(e, end);
        const Move m = entry.move;
        make_move(pos, p, m);
        if (pruning && !is_promotion(m) && !is_pawn_move(m)) {
            // The list is ordered, so every move after the first losing capture loses too.
            if (ordering_class(uint32_t(entry.score)) == ORD_BAD_CAPTURE) {
                ++this_thread->stats.quiesce_pruned;
                unmake_move(pos, p, m);
                break;
            }
            if (!(child.check && with_checks)) {
                const int futility = futility_base + piece_value[move_captured(m)];
                if (!open_window && futility <= alpha) {
                    ++this_thread->stats.quiesce_pruned;
                    unmake_move(pos, p, m);
                    if (futility > best) {
                        best = futility;
                        p.pv_length = 0;
                    }
                    continue;
                }
            }
        }
        child.depth = p.depth - 1;
        const int s = -quiesce(pos, child, -beta, -alpha, false);
        unmake_move(pos, p, m);
        if (s >= beta) {
            pv_extend(p, entry);
            return s;
        }
        if (s > best) {
            best = s;
            raised = true;
            pv_extend(p, entry);
            alpha = std::max(alpha, s);
        }
    }

    bool any_move = any_capture_phase_move;
    if (!in_check) {
        const int best_before_checks = raised ? -INFINITY_SCORE : best;
        if (with_checks && best < CHECKS_BELOW && p.piece_mat[0] >= CHECKS_MATERIAL) {
            end = gen_quiet(pos, p, p.move_list);
            any_move |= end != p.move_list;
            if (!any_move) return 0;
            for (MoveEntry* e = p.move_list; e < end; ++e) {
                const Move m = e->move;
                make_move(pos, p, m);
                // A single check by a man the opponent wins is no threat worth a search.
                if (!child.check || (child.check <= 2 && see_square(pos, child, move_to(m)) < 0)) {
                    unmake_move(pos, p, m);
                    continue;
                }
                child.depth = p.depth - 1;
                const int s = -quiesce(pos, child, -beta, -alpha, false);
                unmake_move(pos, p, m);
                if (s >= beta) {
                    pv_extend(p, *e);
                    return s;
                }
                if (s > best) {
                    best = s;
                    pv_extend(p, *e);
                    alpha = std::max(alpha, s);
                }
            }
        }
        if (!any_move) return best;

        // Standing pat may hide a threat: let the opponent move twice. The threat test's full
        // search would come straight back here at the main search's ply limit.
        const bool first_ply = p.depth >= -1;
        const bool after_null = ply + 1 > 4 && pos.ply[ply - 4].null_move;
        if (first_ply && !raised && best - best_before_checks < CHECKS_GAIN_LIMIT && best > alpha_start &&
            !after_null && ply < SEARCH_PLY_LIMIT) {
            ++this_thread->stats.quiesce_threat_tests;
            make_null(pos, p);
            child.depth = p.depth - 1;
            const int s = quiesce(pos, child, THREAT_MARGIN - beta, THREAT_MARGIN - alpha, true);
            unmake_null(pos, p);
            const int t = THREAT_MARGIN - s;
            if (t <= alpha) {
                p.null_move = 1;
                p.depth = 0;
                p.reduced = 0;
                return search_pv(pos, p, t, beta);
            }
        }
        return best;
    }
    if (!any_move) return ply - MATE;
    return best;
}
