// Static exchange evaluation: swapping off the captures on one square with least valuable
// attackers, without making a move.
#include "board/see.h"

#include <algorithm>

#include "board/attacks.h"

namespace {

// One entry per capture (at most 32 men), the initial one and at most one closing entry.
constexpr int SWAP_MAX = 40;

// The men of a type of both colours.
Bitboard both_colours(const Position& pos, int type) {
    return pos.bb[piece_code(type, BLACK)] | pos.bb[piece_code(type, WHITE)];
}
Bitboard diagonal_sliders(const Position& pos) { return both_colours(pos, QUEEN) | both_colours(pos, BISHOP); }
Bitboard straight_sliders(const Position& pos) { return both_colours(pos, QUEEN) | both_colours(pos, ROOK); }

Bitboard attackers_of(const Position& pos, int t, Bitboard occ) {
    // A white pawn attacks t from the squares a black pawn on t would attack, and so on.
    const Bitboard pawns = (pawn_attacks[BLACK][t] & pos.bb[piece_code(PAWN, WHITE)]) |
                           (pawn_attacks[WHITE][t] & pos.bb[piece_code(PAWN, BLACK)]);
    const Bitboard a = (king_attacks[t] & both_colours(pos, KING)) | pawns |
                       (knight_attacks[t] & both_colours(pos, KNIGHT)) |
                       (bishop_attacks(t, occ) & diagonal_sliders(pos)) |
                       (rook_attacks(t, occ) & straight_sliders(pos));
    return a & occ;
}

Bitboard side_men(const Position& pos, int colour) { return pos.bb[BB_BLACK + colour]; }

// Captures on t alternate, each side taking with its least valuable attacker; sliders behind a
// vacated square join in. Then each side stops the sequence where continuing would cost it.
int swap_off(const Position& pos, int t, Bitboard occ, Bitboard attackers, int side, int value, int* list) {
    const Bitboard diagonal = diagonal_sliders(pos);
    const Bitboard straight = straight_sliders(pos);
    int n = 1;
    for (;;) {
        // The least valuable attacker first: the types run from the pawn down to the king.
        int code = piece_code(PAWN, side);
        Bitboard from_set = attackers & pos.bb[code];
        while (!from_set) {
            code = piece_code(type_of(code) - 1, side);
            from_set = attackers & pos.bb[code];
        }
        occ &= ~(Bitboard(1) << lsb(from_set));
        attackers = (attackers | (bishop_attacks(t, occ) & diagonal) | (rook_attacks(t, occ) & straight)) & occ;
        list[n] = value - list[n - 1];
        ++n;
        value = see_value[code];
        side ^= 1;
        if (type_of(code) == KING) {
            // The king may not take into an attacked square.
            if (attackers & side_men(pos, side)) list[n++] = 10000;
            break;
        }
        if (!(attackers & side_men(pos, side))) break;
    }
    for (int i = n - 1; i > 0; --i) list[i - 1] = std::min(list[i - 1], -list[i]);
    return list[0];
}

}  // namespace

int see_move(Position& pos, PlyState& p, int from, int to) {
    const Bitboard occ = pos.bb[BB_OCCUPIED] & ~(Bitboard(1) << from);
    const Bitboard attackers = attackers_of(pos, to, occ);
    const int captured = see_value[pos.board[to]];
    if (!(attackers & side_men(pos, p.xside))) return captured;
    int list[SWAP_MAX];
    list[0] = captured;
    return swap_off(pos, to, occ, attackers, p.xside, see_value[pos.board[from]], list);
}

int see_square(Position& pos, PlyState& p, int sq) {
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    const Bitboard attackers = attackers_of(pos, sq, occ);
    if (!(attackers & side_men(pos, p.side))) return 0;
    int list[SWAP_MAX];
    list[0] = 0;
    return swap_off(pos, sq, occ, attackers, p.side, see_value[pos.board[sq]], list);
}
