// The pieces' terms: knights, bishops, rooks and queens by placement, mobility and features,
// the attack maps they leave, the blocked centre and space.
#include "eval/pieces.h"

#include "board/attacks.h"
#include "eval/pawns.h"
#include "eval/weights.h"

// Scores the knights, bishops, rooks and queens of both colours into the side terms of an
// EvalContext and gathers each colour's attacked squares in ec.att on the way. eval_pieces derives
// the king areas, seeds the attack maps from the pawn entry and runs one loop per piece type, so
// ec.pawns, ec.piece_mat and ec.pawn_count must be filled before it. eval_space comes afterwards,
// because it reads those attack maps and the men counts that the queen loop raises. The bishop
// patterns must have been filled by piece_tables_init before the first evaluation.
Bitboard trapped_bishop[2][64];
Bitboard blocked_bishop[2][64];

namespace {

// The table starts with rank 8 while squares count from a1 = 0, so White flips the rank and Black
// reads directly: a White knight on e5 (36) and a Black one on e4 (28) both read entry 28, worth
// 7.
constexpr int outpost_value(int c, int sq) { return outpost_table[c == WHITE ? sq ^ 56 : sq]; }

constexpr Bitboard bit(int sq) { return 1ULL << sq; }
// Squares of colour c's side of the board: White's as they are, Black's mirrored top to bottom.
constexpr int own_square(int c, int sq) { return c == WHITE ? sq : sq ^ 56; }

constexpr int A1 = 0, B1 = 1, C1 = 2, F1 = 5, G1 = 6, H1 = 7;
constexpr int B2 = 9, D2 = 11, E2 = 12, G2 = 14, D3 = 19, E3 = 20;
constexpr int B6 = 41, G6 = 46, A7 = 48, C7 = 50, F7 = 53, H7 = 55;

// Where attacks count for space: the enemy's half and the four squares in front of it.
constexpr Bitboard space_attack_region[2] = {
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
    // Without this return a worthless square would still earn 0 / 2 + 1 = 1 for each condition
    // below.
    if (v == 0) return;
    // The two halves are paid independently: a value of 7 gives 4 for either condition and 8 for
    // both.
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
        // Squares of own men stay in the attack map, as they are defended, but are masked out of
        // the mobility count below.
        ec.att[c] |= a;
        t.mobility += mob_knight[popcount(a & ~own)];
        score_outpost(ec, c, sq);
        // bears_on_king does its counting inside the condition. Only a knight that does not reach
        // the king area yet gets the second test, which adds units without raising the attacker
        // count.
        if (!bears_on_king(ec, c, a, PIECE_ATTACK_UNITS) && (knight_reach2[sq] & king_zone[pos.king_sq[o]]))
            t.units += KNIGHT_NEAR_UNITS;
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
        // A zero mask means the square has no pattern; without that test (x & 0) == 0 would match
        // everywhere. The equality asks for every pawn of the pattern: a White bishop on a7 needs
        // Black pawns on both b6 and c7.
        if (trap && (their_pawns & trap) == trap) t.misc += TRAPPED_BISHOP;
        if (block && (own_pawns & block) == block) t.misc += BLOCKED_BISHOP;
        const Bitboard a = bishop_attacks(sq, occ);
        ec.att[c] |= a;
        t.mobility += mob_bishop[popcount(a & ~own)];
        score_outpost(ec, c, sq);
        bears_on_king(ec, c, a, PIECE_ATTACK_UNITS);
        add(t, BISHOP_PRESENCE);
    }
    // Paid once per side, not per bishop. With centre_pawns at 4 and no castling right left the
    // pair brings 49 - 4 = 45 in the middle game; a single remaining right already selects the
    // uncastled weight.
    if (popcount(bishops) > 1) {
        t.mg -= ec.pawns->centre_pawns;
        const int rights = c == WHITE ? CR_WK | CR_WQ : CR_BK | CR_BQ;
        add(t, p.castle & rights ? BISHOP_PAIR_UNCASTLED : BISHOP_PAIR_CASTLED);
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
        bears_on_king(ec, c, a, PIECE_ATTACK_UNITS);
        // Both squares are turned to the rook's side, where rank index 6 is the seventh rank: a
        // Black rook on a2 (8, turned to 48) with the White king on g1 (turned to 62) qualifies.
        if (rank_of(own_square(c, sq)) == 6 && rank_of(own_square(c, pos.king_sq[o])) >= 6) add(t, ROOK_ON_SEVENTH);
        if (!mine.file_has_pawn[f]) {
            add(t, theirs.file_has_pawn[f] ? ROOK_HALF_OPEN_FILE : ROOK_OPEN_FILE);
        } else {
            if (!theirs.file_has_pawn[f]) t.misc += ROOK_OWN_PAWN_ONLY_FILE;
            // The whole file is tested, so the rook may stand in front of the passer or behind it.
            if (mine.passers & file_mask[f]) add(t, ROOK_PASSER_FILE);
        }
        add(t, ec.piece_mat[o] < ROOK_VALUE ? ROOK_AGAINST_MINORS : ROOK_PRESENCE);
        if (mine.file_has_pawn[f]) {
            const int rs = own_square(c, sq);
            // Mirrored squares let one test serve both colours: a Black rook on h8 (63) reads as
            // h1 and its king on g8 (62) as g1.
            if (((rs == A1 || rs == B1) && (own_king == B1 || own_king == C1)) ||
                ((rs == G1 || rs == H1) && (own_king == F1 || own_king == G1)))
                add(t, ROOK_TRAPPED_BY_KING);
        }
    }
}

void score_queens(const Position& pos, EvalContext& ec, int c) {
    SideTerms& t = ec.side[c];
    const Bitboard own = pos.bb[BB_BLACK + c];
    // Each direction has its own occupancy: the queen sees through own rooks along ranks and files
    // and through own bishops on diagonals, while a second own queen still blocks.
    const Bitboard rook_occ = pos.bb[BB_OCCUPIED] & ~pos.bb[piece_code(ROOK, c)];
    const Bitboard bishop_occ = pos.bb[BB_OCCUPIED] & ~pos.bb[piece_code(BISHOP, c)];
    for (Bitboard b = pos.bb[piece_code(QUEEN, c)]; b; b &= b - 1) {
        const int sq = lsb(b);
        t.mg += pst[QUEEN][c][sq];
        const Bitboard a = rook_attacks(sq, rook_occ) | bishop_attacks(sq, bishop_occ);
        ec.att[c] |= a;
        t.mobility += mob_queen[popcount(a & ~own)];
        bears_on_king(ec, c, a, QUEEN_ATTACK_UNITS);
        add(t, QUEEN_PRESENCE);
        // eval_space multiplies a side's space by the opponent's men, so a queen here raises the
        // other side's space term.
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
        // Flipping the bishop's rank and swapping the mask's bytes are the same mirror: a7 with b6
        // and c7 becomes a2 with b3 and c2.
        trapped_bishop[BLACK][t.bishop ^ 56] = __builtin_bswap64(t.pawns);
    }
    for (const Pattern& t : blocked) {
        blocked_bishop[WHITE][t.bishop] = t.pawns;
        blocked_bishop[BLACK][t.bishop ^ 56] = __builtin_bswap64(t.pawns);
    }
}

template <class Trace>
void eval_pieces(const Position& pos, const PlyState& p, EvalContext& ec, Trace& trace) {
    // Both areas must exist before the next loop, as bears_on_king reads the opponent's. The
    // shifts widen the king's moves by a rank each way and drop what leaves the board: a king on
    // g1 gets the nine squares f1 to h3, its own included.
    for (int c = 0; c < 2; ++c) {
        const Bitboard a = king_attacks[pos.king_sq[c]];
        ec.king_area[c] = a | (a << 8) | (a >> 8);
    }
    for (int c = 0; c < 2; ++c) {
        // This assignment starts the map afresh; the piece loops only add to it.
        ec.att[c] = ec.pawns->side[c].pawn_attack_map;
        // The whole pawn map is passed at once, so a side's pawns count as one attacker however
        // many of them reach the area.
        bears_on_king(ec, c, ec.att[c], PAWN_ATTACK_UNITS);
    }
    score_knights(pos, ec, BLACK);
    score_knights(pos, ec, WHITE);
    // ec holds running sums, so each call passes the total so far and must follow both colours'
    // loops.
    trace.add_term(TERM_KNIGHTS, ec);
    score_bishops(pos, p, ec, BLACK);
    score_bishops(pos, p, ec, WHITE);
    trace.add_term(TERM_BISHOPS, ec);

    ec.opposite_bishops = false;
    if (ec.piece_mat[BLACK] == BISHOP_VALUE && ec.piece_mat[WHITE] == BISHOP_VALUE &&
        ec.pawn_count[BLACK] - ec.pawn_count[WHITE] <= 2 && ec.pawn_count[WHITE] - ec.pawn_count[BLACK] <= 2) {
        const Bitboard b = pos.bb[piece_code(BISHOP, BLACK)], w = pos.bb[piece_code(BISHOP, WHITE)];
        // Material equal to a bishop does not prove there is one, and an empty set would read as a
        // dark-squared bishop, hence the tests of b and w.
        ec.opposite_bishops = b && w && !(b & LIGHT_SQUARES) != !(w & LIGHT_SQUARES);
    }

    score_rooks(pos, ec, BLACK);
    score_rooks(pos, ec, WHITE);
    trace.add_term(TERM_ROOKS, ec);
    score_queens(pos, ec, BLACK);
    score_queens(pos, ec, WHITE);
    trace.add_term(TERM_QUEENS, ec);
}

// The template's body is visible in this file only, so each trace type needs an instantiation here
// to link.
template void eval_pieces(const Position&, const PlyState&, EvalContext&, NoTrace&);
template void eval_pieces(const Position&, const PlyState&, EvalContext&, EvalTrace&);

void eval_blocked_centre(const Position& pos, EvalContext& ec) {
    const Bitboard wp = pos.bb[piece_code(PAWN, WHITE)], bp = pos.bb[piece_code(PAWN, BLACK)];
    const Bitboard white = pos.bb[BB_WHITE], black = pos.bb[BB_BLACK];
    // Any own man in front of the pawn counts, another pawn included.
    if ((white & bit(E3)) && (wp & bit(E2))) add(ec.side[WHITE], BLOCKED_CENTRE_PAWN);
    if ((white & bit(D3)) && (wp & bit(D2))) add(ec.side[WHITE], BLOCKED_CENTRE_PAWN);
    if ((black & bit(E3 ^ 56)) && (bp & bit(E2 ^ 56))) add(ec.side[BLACK], BLOCKED_CENTRE_PAWN);
    if ((black & bit(D3 ^ 56)) && (bp & bit(D2 ^ 56))) add(ec.side[BLACK], BLOCKED_CENTRE_PAWN);
}

// Both halves round down: 9 attacked squares in the region give 4, and a space of 3 against 5
// enemy men gives 3 * 7 / 2 = 10.
void eval_space(EvalContext& ec) {
    for (int c = 0; c < 2; ++c)
        ec.side[c].mg += popcount(ec.att[c] & space_attack_region[c]) / 2 +
                         (ec.pawns->side[c].space * (ec.side[c ^ 1].men + 2)) / 2;
}
