// Move ordering: the score words of captures, promotions and quiet moves, the hash move and
// killer classes, and the killers kept per ply.
#include "search/ordering.h"

#include <array>
#include <utility>

#include "board/makemove.h"
#include "board/see.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threads.h"

// Gives each move of a node one unsigned word, so that choosing what to search next is a plain
// integer comparison. score_moves writes the whole word, flag_ordering then ORs the
// principal-variation, hash and killer bits into it, and order_pv_node may rewrite it from a
// child's score; scoring after flagging would wipe the bits. pick_next_move draws from the
// finished list. Killers belong to the running thread and sit one index above their ply, while
// mvv_table is shared and must be built before captures are scored.
uint32_t mvv_table[16][16];

namespace {

// Victim and attacker values by piece code: the exchange values, with a king worth 50 as a
// mover. As a mover, 14-15 is a promoting pawn, so every capture that promotes wins by values;
// as a victim, 12-13 is a pawn taken en passant.
constexpr auto mvv_value = [] {
    std::array<int, 16> values{};
    for (int code = 0; code < 16; ++code) values[code] = see_value[code];
    // At 50, a king taking anything worth more is classed as a winning capture, without an
    // exchange test.
    values[piece_code(KING, BLACK)] = values[piece_code(KING, WHITE)] = 50;
    return values;
}();

constexpr uint32_t QUIET_BASE = ORD_QUIET + 1000;
constexpr uint32_t QUIET_INTO_PAWN_ATTACK = ORD_QUIET + 900;
constexpr uint32_t QUIET_FLEES_PAWN_ATTACK = 50;
constexpr int PV_ORDER_SEARCH_DEPTH = 4;

// Moves forward get a little more: the destination rank against the origin's rank pair
// (square / 16), seen from the mover's side.
uint32_t advance_bonus(int side, Move move) {
    // White from square 12 to 28 gets 28 / 8 - 12 / 16 = 3. A long white retreat gives a negative
    // number, down to -3, which the unsigned conversion still subtracts correctly when it is added
    // to the word.
    const int t = move_to(move) >> 3;
    const int f = move_from(move) >> 4;
    return uint32_t(side == WHITE ? t - f : 7 - (t - f));
}

uint32_t quiet_score(int side, Move move, Bitboard enemy_pawn_attacks) {
    uint32_t word = QUIET_BASE;
    if (!is_pawn_move(move)) {
        // The gaps keep the groups apart: a move into a pawn's attack reaches at most 900 + 50 +
        // 10 = 960, while any other quiet move has at least 1000 - 3 = 997.
        if (enemy_pawn_attacks >> move_to(move) & 1) word = QUIET_INTO_PAWN_ATTACK;
        if (enemy_pawn_attacks >> move_from(move) & 1) word += QUIET_FLEES_PAWN_ATTACK;
    }
    return word + advance_bonus(side, move);
}

bool pushes_to_seventh(int side, Move move) {
    return is_pawn_move(move) && rank_of(move_to(move)) == (side == WHITE ? 6 : 1);
}

bool in_slots(const MoveEntry* slots, Move move) { return slots[0].move == move || slots[1].move == move; }

// Newest first. A move already in the second slot changes places with the first, so the two slots
// never hold the same move twice.
void shift_in(MoveEntry* slots, MoveEntry best) {
    if (slots[0].move == best.move) return;
    slots[1] = slots[0];
    slots[0] = best;
}

// Lists lie back to back, so the next ply's move_list must already point past p's last move.
MoveEntry* list_end(PlyState& p) { return (&p + 1)->move_list; }

}  // namespace

void mvv_table_init() {
    // Built once: searches on several threads call this at every think.
    static const bool built = [] {
        for (int mover = 0; mover < 16; ++mover)
            for (int captured = 0; captured < 16; ++captured) {
                const int d = mvv_value[captured] - mvv_value[mover];
                const uint32_t cls = d > 0 ? ORD_WIN_CAPTURE : d == 0 ? ORD_EVEN_CAPTURE : ORD_BAD_CAPTURE;
                // The offset keeps the low part positive for losing captures and must stay below
                // the class bits. Within a class the larger gain, or the smaller loss, comes
                // first.
                mvv_table[mover][captured] = cls + uint32_t(d + 2000);
            }
        return true;
    }();
    (void)built;
}

void killers_clear() {
    SearchThread& t = *this_thread;
    for (int i = 0; i < MAX_PLY; ++i)
        for (int s = 0; s < 2; ++s) t.killers[i][s] = t.mate_killers[i][s] = MoveEntry{};
}

uint32_t capture_score(Position& pos, PlyState& p, Move move) {
    const uint32_t word = mvv_table[move_piece(move)][move_captured(move)];
    // The exchange is computed only for captures that lose by values. One that turns out to win
    // gets ORD_SEE_WIN, which equals ORD_WIN_CAPTURE + 2000 and so ranks just below every capture
    // with a positive difference.
    if (ordering_class(word) != ORD_BAD_CAPTURE) return word;
    const int see = see_move(pos, p, move_from(move), move_to(move));
    return see > 0 ? ORD_SEE_WIN : see == 0 ? ORD_EVEN_CAPTURE : word;
}

uint32_t promotion_score(Move move) {
    const int promo = move_promo(move);
    return promo == PROMO_QUEEN ? ORD_QUEEN_PROMO : ORD_PROMO_SEVENTH + 100 - uint32_t(promo);
}

// The order of the tests matters: a promotion that captures is scored as a capture, and only then
// are other promotions and pushes to the seventh told apart from quiet moves.
void score_moves(Position& pos, PlyState& p, const PawnEntry* pe) {
    const Bitboard enemy_pawn_attacks = pe->side[p.xside].pawn_attack_map;
    for (MoveEntry* e = p.move_list; e < list_end(p); ++e) {
        const Move move = e->move;
        uint32_t word;
        if (is_capture(move))
            word = capture_score(pos, p, move);
        else if (is_promotion(move))
            word = promotion_score(move);
        else if (pushes_to_seventh(p.side, move))
            word = ORD_PROMO_SEVENTH;
        else
            word = quiet_score(p.side, move, enemy_pawn_attacks);
        set_ordering_word(*e, word);
    }
}

void flag_ordering(Position& pos, PlyState& p, Move hash_move, bool pv_node) {
    SearchThread& t = *this_thread;
    const int ply = ply_index(pos, p);
    MoveEntry* const end = list_end(p);
    if (pv_node && t.pv_follow[ply + 1].move) {
        const Move predicted = t.pv_follow[ply + 1].move;
        for (MoveEntry* e = p.move_list; e < end; ++e)
            if (e->move == predicted) set_ordering_word(*e, ordering_word(*e) | ORD_PV);
        // Cleared even when the predicted move is not in the list, so the prediction serves one
        // node only.
        t.pv_follow[ply + 1].move = NO_MOVE;
    }
    if (hash_move)
        for (MoveEntry* e = p.move_list; e < end; ++e)
            if (e->move == hash_move) set_ordering_word(*e, ordering_word(*e) | ORD_HASH);
    const MoveEntry* mate_killers = t.mate_killers[ply + 1];
    // Slots of ply n are at index n + 1, so index ply - 1 below means two plies up: a node at ply
    // 4 reads index 3, the slots of ply 2.
    const MoveEntry* killers = t.killers[ply + 1];
    // The killers of the same side one full move earlier; the root has none.
    const MoveEntry* old_killers = ply >= 1 ? t.killers[ply - 1] : nullptr;
    for (MoveEntry* e = p.move_list; e < end; ++e) {
        uint32_t bonus;
        if (in_slots(mate_killers, e->move))
            bonus = ORD_KILLER | ORD_MATE_KILLER_BONUS;
        else if (in_slots(killers, e->move))
            bonus = ORD_KILLER | ORD_KILLER_BONUS;
        else if (old_killers && in_slots(old_killers, e->move))
            bonus = ORD_KILLER | ORD_OLD_KILLER_BONUS;
        else
            continue;
        // The killer bit lifts a quiet move from 0x200000 to 0x1200000, above pushes to the
        // seventh and below even captures.
        set_ordering_word(*e, ordering_word(*e) | bonus);
        ++t.stats.killer_flags;
    }
}

void killers_clear_below(int ply) {
    // With the shift by one, this index is ply + 4. Resetting the move alone is enough, since
    // in_slots compares nothing else.
    const int index = ply + 5;
    if (index >= MAX_PLY) return;
    SearchThread& t = *this_thread;
    for (int s = 0; s < 2; ++s) t.killers[index][s].move = t.mate_killers[index][s].move = NO_MOVE;
}

void killer_update(int ply, MoveEntry best, int best_score) {
    if (best_score >= MATE_BOUND) {
        shift_in(this_thread->mate_killers[ply + 1], best);
        return;
    }
    // Winning and even captures and queen promotions are tried early anyway.
    if (ordering_word(best) & (ORD_WIN_CAPTURE | ORD_EVEN_CAPTURE)) return;
    shift_in(this_thread->killers[ply + 1], best);
}

void order_pv_node(Position& pos, PlyState& p, int alpha, int beta) {
    PlyState& child = *(&p + 1);
    for (MoveEntry* e = p.move_list; e < list_end(p); ++e) {
        uint32_t cls = ordering_class(ordering_word(*e));
        // Principal-variation, hash and queen promotion words stay as they are; this must precede
        // make_move, because skipping later would leave the move on the board.
        if (cls > ORD_WIN_CAPTURE) continue;
        if (cls == ORD_PROMO_SEVENTH || cls == ORD_KILLER) cls = ORD_QUIET;
        make_move(pos, p, e->move);
        net_push(pos, p, e->move);
        const std::optional<HashEntry> hit = hash_probe(child.key);
        // Without a table entry and below depth 4 the move keeps its earlier word.
        if (hit || p.depth >= PV_ORDER_SEARCH_DEPTH) {
            int value;
            if (hit) {
                value = -hash_score_from_table(hit->score, ply_index(pos, child));
            } else {
                // At depth 4 the child is searched at depth 1 instead of the usual 3, with the
                // window negated and swapped for the other side.
                child.depth = p.depth - 3;
                value = -search_pv(pos, child, -beta, -alpha);
            }
            if (child.check) value -= 5;
            // The 40000 keeps negative scores from borrowing out of the class: -150 gives 39850,
            // still ahead of unsearched quiet moves near 1000.
            set_ordering_word(*e, cls + uint32_t(40000 + value));
        }
        unmake_move(pos, p, e->move);
    }
}

// One step of a selection sort, so a cut-off saves sorting the rest. The range must not be empty,
// and entries before next stay untouched.
MoveEntry* pick_next_move(MoveEntry* next, MoveEntry* end) {
    MoveEntry* best = next;
    for (MoveEntry* e = next + 1; e < end; ++e)
        if (ordering_word(*e) > ordering_word(*best)) best = e;
    std::swap(*best, *next);
    return next;
}
