/*
 * Scores knights, bishops, rooks and queens for placement, mobility, outposts, files and fixed
 * patterns, and counts their pressure on the enemy king. eval_pieces first builds the king areas
 * and seeds each attack map with the pawns' attacks; the score functions then take one piece type
 * of one colour at a time, widening ec.att and adding to that side's SideTerms. The caller must
 * have set ec.pawns, the piece material and the pawn counts. eval_space has to run afterwards, as
 * it reads the attack maps and the men counts that queens raise.
 */
#include "eval/pieces.h"

#include "board/attacks.h"
#include "eval/pawns.h"

Bitboard trapped_bishop[2][64];
Bitboard blocked_bishop[2][64];

namespace {

// Indexed by the number of attacked squares not held by own men, so each table has one entry more
// than the piece's widest reach: 8 for a knight, 13 for a bishop, 14 for a rook and 27 for a
// queen.
constexpr int mob_knight[9] = {-11, -7, -3, 0, 5, 9, 11, 11, 11};
constexpr int mob_bishop[14] = {-11, -9, -7, -5, -3, 0, 3, 7, 9, 11, 15, 15, 15, 15};
constexpr int mob_rook[15] = {-11, -5, -2, 0, 2, 5, 8, 11, 12, 13, 13, 13, 13, 13, 13};
constexpr int mob_queen[28] = {-12, -9, -6, -4, -1, 0, 2, 3, 5, 6, 7, 8, 8, 9,
                               9, 10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 15, 15, 15};

// White's view, rank 8 first.
// clang-format off
constexpr int outpost_base[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 3, 5, 5, 3, 0, 0,
    0, 0, 5, 7, 7, 5, 0, 0,
    0, 0, 5, 7, 7, 5, 0, 0,
    0, 0, 2, 5, 5, 2, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on
constexpr int outpost_value(int c, int sq) { return outpost_base[c == WHITE ? sq ^ 56 : sq]; }

constexpr Bitboard bit(int sq) { return 1ULL << sq; }
// Squares of colour c's side of the board: White's as they are, Black's mirrored top to bottom.
constexpr int own_square(int c, int sq) { return c == WHITE ? sq : sq ^ 56; }

constexpr int A1 = 0, B1 = 1, C1 = 2, F1 = 5, G1 = 6, H1 = 7;
constexpr int B2 = 9, D2 = 11, E2 = 12, G2 = 14, D3 = 19, E3 = 20;
constexpr int B6 = 41, G6 = 46, A7 = 48, C7 = 50, F7 = 53, H7 = 55;

// Black's entry comes first, with ranks 1 to 4 plus c5 to f5; White's is ranks 5 to 8 plus c4 to
// f4. Each is the enemy half and four centre squares of the own half.
constexpr Bitboard space_region[2] = {
    0x00000000FFFFFFFFULL | bit(34) | bit(35) | bit(36) | bit(37),
    0xFFFFFFFF00000000ULL | bit(26) | bit(27) | bit(28) | bit(29),
};

// Counts a piece whose attacks reach the enemy king area; true when they do.
bool bears_on_king(EvalContext& ec, int c, Bitboard attacks, int units) {
    if (!(attacks & ec.king_area[c ^ 1])) return false;
    ec.side[c].attackers += 1;
    ec.side[c].units += units;
    return true;
}

// Adds the outpost bonus of a minor piece on sq.
void score_outpost(EvalContext& ec, int c, int sq) {
    const int v = outpost_value(c, sq);
    if (v == 0) return;
    // The two halves are independent: one for a square no enemy pawn attacks now, one for a square
    // an own pawn guards. For White on d5 v is 7, so each half is 7 / 2 + 1 = 4 and both make 8.
    if (!(ec.pawns->side[c ^ 1].pawn_attack_map & bit(sq))) ec.side[c].mg += v / 2 + 1;
    if (ec.pawns->side[c].pawn_attack_map & bit(sq)) ec.side[c].mg += v / 2 + 1;
}

void score_knights(const Position& pos, EvalContext& ec, int c) {
    const int o = c ^ 1;
    SideTerms& t = ec.side[c];
    const Bitboard own = pos.bb[BB_BLACK + c];
    for (Bitboard b = pos.bb[piece_code(KNIGHT, c)]; b; b &= b - 1) {
        const int sq = lsb(b);
        t.mg += pst[KNIGHT][c][sq];
        const Bitboard a = knight_attacks[sq];
        ec.att[c] |= a;
        t.mobility += mob_knight[popcount(a & ~own)];
        score_outpost(ec, c, sq);
        // A knight that misses the king area can still add the 2 units through knight_reach2, but
        // is not counted as an attacker.
        if (!bears_on_king(ec, c, a, 2) && (knight_reach2[sq] & king_zone[pos.king_sq[o]])) t.units += 2;
    }
}

void score_bishops(const Position& pos, const PlyState& p, EvalContext& ec, int c) {
    const int o = c ^ 1;
    SideTerms& t = ec.side[c];
    const Bitboard own = pos.bb[BB_BLACK + c];
    const Bitboard own_pawns = pos.bb[piece_code(PAWN, c)], their_pawns = pos.bb[piece_code(PAWN, o)];
    // The bishop sees through its own queen.
    const Bitboard occ = pos.bb[BB_OCCUPIED] & ~pos.bb[piece_code(QUEEN, c)];
    const Bitboard bishops = pos.bb[piece_code(BISHOP, c)];
    for (Bitboard b = bishops; b; b &= b - 1) {
        const int sq = lsb(b);
        t.mg += pst[BISHOP][c][sq];
        const Bitboard trap = trapped_bishop[c][sq], block = blocked_bishop[c][sq];
        // Most squares have no pattern, and an empty mask would match every position, so it is
        // tested for non-zero first.
        if (trap && (their_pawns & trap) == trap) t.misc -= 125;
        if (block && (own_pawns & block) == block) t.misc -= 25;
        const Bitboard a = bishop_attacks(sq, occ);
        ec.att[c] |= a;
        t.mobility += mob_bishop[popcount(a & ~own)];
        score_outpost(ec, c, sq);
        bears_on_king(ec, c, a, 2);
        t.eg += 20;
    }
    // Two bishops count as a pair whatever their square colours. The bonus shrinks by one for each
    // centre pawn and is full only once the side has no castling right left; until then it is 24
    // in the middle game and nothing in the end game.
    if (popcount(bishops) > 1) {
        t.mg -= ec.pawns->centre_pawns;
        const int rights = c == WHITE ? CR_WK | CR_WQ : CR_BK | CR_BQ;
        if (!(p.castle & rights)) {
            t.mg += 49;
            t.eg += 45;
        } else {
            t.mg += 24;
        }
    }
}

void score_rooks(const Position& pos, EvalContext& ec, int c) {
    const int o = c ^ 1;
    SideTerms& t = ec.side[c];
    const Bitboard own = pos.bb[BB_BLACK + c];
    // Rooks see through their own rooks and queens.
    const Bitboard occ = pos.bb[BB_OCCUPIED] & ~(pos.bb[piece_code(ROOK, c)] | pos.bb[piece_code(QUEEN, c)]);
    const PawnSide& mine = ec.pawns->side[c];
    const PawnSide& theirs = ec.pawns->side[o];
    const int own_king = own_square(c, pos.king_sq[c]);
    for (Bitboard b = pos.bb[piece_code(ROOK, c)]; b; b &= b - 1) {
        const int sq = lsb(b), f = file_of(sq);
        t.mg += pst[ROOK][c][sq];
        const Bitboard a = rook_attacks(sq, occ);
        ec.att[c] |= a;
        t.mobility += mob_rook[popcount(a & ~own)];
        bears_on_king(ec, c, a, 2);
        if (rank_of(own_square(c, sq)) == 6 && rank_of(own_square(c, pos.king_sq[o])) >= 6) t.eg += 10;
        if (!mine.file_has_pawn[f]) {
            t.mg += theirs.file_has_pawn[f] ? 5 : 10;
        } else {
            if (!theirs.file_has_pawn[f]) t.misc += 4;
            if (mine.passers & file_mask[f]) t.eg += 5;
        }
        t.eg += ec.piece_mat[o] < ROOK_VALUE ? 70 : 30;
        // A rook shut in beside its king, such as h1 with the king on g1, loses 50, but only while
        // an own pawn stands somewhere on its file.
        if (mine.file_has_pawn[f]) {
            const int rs = own_square(c, sq);
            if (((rs == A1 || rs == B1) && (own_king == B1 || own_king == C1)) ||
                ((rs == G1 || rs == H1) && (own_king == F1 || own_king == G1)))
                t.mg -= 50;
        }
    }
}

void score_queens(const Position& pos, EvalContext& ec, int c) {
    SideTerms& t = ec.side[c];
    const Bitboard own = pos.bb[BB_BLACK + c];
    // Each kind of line sees through the own piece that moves along it, rooks on ranks and files,
    // bishops on diagonals; another own queen still blocks.
    const Bitboard rook_occ = pos.bb[BB_OCCUPIED] & ~pos.bb[piece_code(ROOK, c)];
    const Bitboard bishop_occ = pos.bb[BB_OCCUPIED] & ~pos.bb[piece_code(BISHOP, c)];
    for (Bitboard b = pos.bb[piece_code(QUEEN, c)]; b; b &= b - 1) {
        const int sq = lsb(b);
        t.mg += pst[QUEEN][c][sq];
        const Bitboard a = rook_attacks(sq, rook_occ) | bishop_attacks(sq, bishop_occ);
        ec.att[c] |= a;
        t.mobility += mob_queen[popcount(a & ~own)];
        bears_on_king(ec, c, a, 3);
        t.eg += 75;
        t.men += 1;
    }
}

}  // namespace

void piece_tables_init() {
    struct Pattern {
        int bishop;
        Bitboard pawns;
    };
    constexpr Pattern trapped[] = {{A7, bit(B6) | bit(C7)}, {H7, bit(G6) | bit(F7)}};
    constexpr Pattern blocked[] = {{A1, bit(B2)}, {C1, bit(B2) | bit(D2)}, {F1, bit(E2) | bit(G2)}, {H1, bit(G2)}};
    for (int c = 0; c < 2; ++c)
        for (int sq = 0; sq < 64; ++sq) trapped_bishop[c][sq] = blocked_bishop[c][sq] = 0;
    for (const Pattern& t : trapped) {
        trapped_bishop[WHITE][t.bishop] = t.pawns;
        // Swapping the bytes flips the ranks of the whole mask as ^ 56 does for one square:
        // White's a7 with b6 and c7 becomes Black's a2 with b3 and c2.
        trapped_bishop[BLACK][t.bishop ^ 56] = __builtin_bswap64(t.pawns);
    }
    for (const Pattern& t : blocked) {
        blocked_bishop[WHITE][t.bishop] = t.pawns;
        blocked_bishop[BLACK][t.bishop ^ 56] = __builtin_bswap64(t.pawns);
    }
}

void eval_pieces(const Position& pos, const PlyState& p, EvalContext& ec) {
    for (int c = 0; c < 2; ++c) {
        const Bitboard a = king_attacks[pos.king_sq[c]];
        // Stretches the king's neighbourhood by one rank up and down; what leaves the board drops
        // out. A king on e4 gets d2 to f6, one on e1 gets d1 to f3. Both areas must exist before
        // the first bears_on_king call.
        ec.king_area[c] = a | (a << 8) | (a >> 8);
    }
    for (int c = 0; c < 2; ++c) {
        ec.att[c] = ec.pawns->side[c].pawn_attack_map;
        // All pawns of a side together count as one attacker with 1 unit.
        bears_on_king(ec, c, ec.att[c], 1);
    }
    score_knights(pos, ec, BLACK);
    score_knights(pos, ec, WHITE);
    score_bishops(pos, p, ec, BLACK);
    score_bishops(pos, p, ec, WHITE);

    ec.opposite_bishops = false;
    if (ec.piece_mat[BLACK] == BISHOP_VALUE && ec.piece_mat[WHITE] == BISHOP_VALUE &&
        ec.pawn_count[BLACK] - ec.pawn_count[WHITE] <= 2 && ec.pawn_count[WHITE] - ec.pawn_count[BLACK] <= 2) {
        // Material equal to one bishop's value does not prove a bishop, so both sets must be
        // non-empty before their square colours are compared.
        const Bitboard b = pos.bb[piece_code(BISHOP, BLACK)], w = pos.bb[piece_code(BISHOP, WHITE)];
        ec.opposite_bishops = b && w && !(b & LIGHT_SQUARES) != !(w & LIGHT_SQUARES);
    }

    score_rooks(pos, ec, BLACK);
    score_rooks(pos, ec, WHITE);
    score_queens(pos, ec, BLACK);
    score_queens(pos, ec, WHITE);
}

void eval_space(const Position& pos, EvalContext& ec) {
    const Bitboard wp = pos.bb[piece_code(PAWN, WHITE)], bp = pos.bb[piece_code(PAWN, BLACK)];
    const Bitboard white = pos.bb[BB_WHITE], black = pos.bb[BB_BLACK];
    if ((white & bit(E3)) && (wp & bit(E2))) ec.side[WHITE].mg -= 25;
    if ((white & bit(D3)) && (wp & bit(D2))) ec.side[WHITE].mg -= 25;
    if ((black & bit(E3 ^ 56)) && (bp & bit(E2 ^ 56))) ec.side[BLACK].mg -= 25;
    if ((black & bit(D3 ^ 56)) && (bp & bit(D2 ^ 56))) ec.side[BLACK].mg -= 25;
    // With 9 region squares attacked, pawn space 5 and an enemy men count of 4, a side gains 9 / 2
    // + 5 * 6 / 2 = 4 + 15 = 19.
    for (int c = 0; c < 2; ++c)
        ec.side[c].mg += popcount(ec.att[c] & space_region[c]) / 2 +
                         (ec.pawns->side[c].space * (ec.side[c ^ 1].men + 2)) / 2;
}
