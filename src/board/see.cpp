#include "board/see.h"

#include <algorithm>

#include "board/attacks.h"

namespace {

// One entry per capture (at most 32 men), the initial one and at most one closing entry.
constexpr int SWAP_MAX = 40;

Bitboard diagonal_sliders(const Position& pos) { return pos.bb[2] | pos.bb[3] | pos.bb[6] | pos.bb[7]; }
Bitboard straight_sliders(const Position& pos) { return pos.bb[2] | pos.bb[3] | pos.bb[4] | pos.bb[5]; }

Bitboard attackers_of(const Position& pos, int t, Bitboard occ) {
    const Bitboard* bb = pos.bb;
    Bitboard a = (king_attacks[t] & (bb[0] | bb[1])) | (pawn_attacks[BLACK][t] & bb[11]) |
                 (pawn_attacks[WHITE][t] & bb[10]) | (knight_attacks[t] & (bb[8] | bb[9])) |
                 (bishop_attacks(t, occ) & diagonal_sliders(pos)) | (rook_attacks(t, occ) & straight_sliders(pos));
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
        int code = side + 10;
        Bitboard from_set = attackers & pos.bb[code];
        while (!from_set) {
            code -= 2;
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
