// King safety (the pawn shelter and the attacks on the king zone) and passed pawns.
#include "eval/king.h"

#include <cstdlib>
#include <initializer_list>

#include "board/attacks.h"
#include "eval/pawns.h"
#include "eval/weights.h"

namespace {

constexpr int zone_of_file[8] = {0, 0, 0, 1, 1, 1, 2, 2};
// Below every castling option: a king with no right keeps its own zone's value.
constexpr int NO_CASTLING_OPTION = -999;

// Value of the king zone's shelter record against n attacking units.
int shelter_value(const ShelterRecord& s, int n) { return s.base - s.slope * n; }

// Sum of the path costs of the given squares: every occupied one costs the same.
int path_cost(const Position& pos, std::initializer_list<int> squares) {
    int cost = 0;
    for (int sq : squares)
        if (pos.bb[BB_OCCUPIED] & bit_mask[sq]) cost += castle_path_cost;
    return cost;
}

// The shelter part of king safety for colour c.
int shelter_safety(const Position& pos, const PlyState& p, const EvalContext& ec, int c) {
    const int o = c ^ 1, k = pos.king_sq[c];
    const ShelterRecord* shelter = ec.pawns->side[c].shelter;
    // Pressure on the shelter: the enemy's attackers, one more, and half the weak squares rounded
    // up, so 2 attackers and 3 weak squares make 2 + 1 + 2 = 5. The attackers do not yet hold the
    // share that eval_king_attacks adds.
    const int n = ec.side[o].attackers + 1 + (ec.side[c].weak + 1) / 2;
    const int z = zone_of_file[file_of(k)];
    int v = shelter_value(shelter[z], n);
    // A centre king also weighs the shelters it could castle into. Being on files d to f keeps k +
    // 2 and k - 3 on its own rank. A right whose first square is attacked offers no option and
    // adjusts v instead.
    if (z == 1) {
        int alt = NO_CASTLING_OPTION;
        const int king_side = c == WHITE ? CR_WK : CR_BK, queen_side = c == WHITE ? CR_WQ : CR_BQ;
        if (p.castle & king_side) {
            if (!(ec.att[o] & bit_mask[k + 1]))
                alt = shelter_value(shelter[2], n);
            else
                v += KING_SIDE_ATTACKED;
            v += CASTLING_RIGHT_KEPT;
            alt -= path_cost(pos, {k + 1, k + 2});
        }
        if (p.castle & queen_side) {
            if (!(ec.att[o] & bit_mask[k - 1])) {
                const int t = shelter_value(shelter[0], n) - path_cost(pos, {k - 1, k - 2, k - 3});
                if (t > alt) alt = t;
            } else {
                v += QUEEN_SIDE_ATTACKED;
            }
            v += CASTLING_RIGHT_KEPT;
        }
        // A better option moves v a quarter of the way toward it: 20 with an option of 60 gives
        // (60 + 60) / 4 = 30.
        if (v < alt) v = (alt + 3 * v) / 4;
    }
    v *= SHELTER_SCALE_NUM;
    if (!pos.bb[piece_code(QUEEN, o)]) v /= 2;
    if (ec.piece_mat[o] < SHELTER_FULL_MATERIAL) v /= 2;
    return v / SHELTER_SCALE_DEN;
}

}  // namespace

void eval_kings(const Position& pos, const PlyState& p, EvalContext& ec) {
    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1;
        // Counted before the kings' moves enter the maps, so a square guarded by its king alone
        // still counts as weak.
        ec.side[c].weak = popcount((pos.bb[BB_BLACK + o] | ec.att[o]) & ec.king_area[c] & ~ec.att[c]);
    }
    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1, k = pos.king_sq[c];
        SideTerms& t = ec.side[c];
        t.mg += pst[KING][c][k];
        if (ec.piece_mat[o] > SHELTER_MATERIAL) t.safety += shelter_safety(pos, p, ec, c);
        ec.king_moves[c] = king_attacks[k] & ~ec.att[o];
        t.eg += king_end_table[c == WHITE ? k ^ 56 : k] +
                KING_SAFE_MOVE * popcount(ec.king_moves[c] & ~pos.bb[BB_BLACK + c]);
    }
    // Merged only after both kings are done; inside the loop above, the first king's moves would
    // bar squares to the second.
    for (int c = 0; c < 2; ++c) ec.att[c] |= ec.king_moves[c];
}

void eval_passers(const Position& pos, const PlyState& p, EvalContext& ec) {
    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1, d = c == WHITE ? 8 : -8;
        const int k = pos.king_sq[c], enemy_king = pos.king_sq[o];
        const Bitboard own_pawns = pos.bb[piece_code(PAWN, c)];
        SideTerms& t = ec.side[c];
        for (Bitboard b = ec.pawns->side[c].passers; b; b &= b - 1) {
            const int sq = lsb(b), r = rank_of(sq), f = file_of(sq);
            const int v = passer_rank_bonus[c][r];
            // The pawn's own rank and the one behind it, where a neighbour stands beside it or
            // guards it: rank indexes 4 and 3 for a White pawn on 4.
            const Bitboard ranks = rank_bits(r) | rank_bits(r - d / 8);
            if (own_pawns & neighbour_files[f] & ranks) {
                t.mg += v;
                t.eg += v / 2;
            }
            // Steps of path credit, 0 to 3. A White pawn on e5 with e6, e7 and e8 empty and
            // unattacked ends at 3. The last-rank test comes after the attack test, so an attacked
            // promotion square earns no full credit, and its break keeps q on the board.
            int n = 0;
            for (int i = 1, q = sq + d; i <= 3; ++i, q += d) {
                const Bitboard qb = bit_mask[q];
                if (pos.bb[BB_BLACK + o] & qb) {
                    add(ec.side[o], PASSER_BLOCKER);
                    if ((ec.att[c] & qb) && !(ec.att[o] & qb)) n += 1;
                    break;
                }
                if (pos.bb[BB_BLACK + c] & qb) break;
                if (ec.att[o] & qb) {
                    if (ec.att[c] & qb) n += 1;
                    break;
                }
                if (rank_of(q) == 0 || rank_of(q) == 7) {
                    n = 3;
                    break;
                }
                n += 1;
            }
            const int u = (v * passer_path_mult[n]) / PASSER_PATH_DEN;
            const int q1 = sq + d;
            t.mg += u;
            t.eg += PASSER_PATH_EG * u + PASSER_ENEMY_KING * dist[q1][enemy_king] - PASSER_OWN_KING * dist[q1][k];
            if (ec.piece_mat[o] == 0 && file_of(k) != f) {
                const int to_go = c == WHITE ? 7 - r : r;
                // The defender to move gains one step. A White pawn on e5 has 3 ranks to go;
                // against a king on a8, 4 files away, 3 < 4 wins the race with White to move, but
                // 3 + 1 < 4 fails with Black to move.
                const int m = p.side == o ? 1 : 0;
                const int promotion_rank = c == WHITE ? 7 : 0;
                const int rank_distance = std::abs(rank_of(enemy_king) - promotion_rank);
                const int file_distance = std::abs(file_of(enemy_king) - f);
                if (to_go + m < rank_distance || to_go + m < file_distance)
                    t.eg += UNSTOPPABLE_PASSER - UNSTOPPABLE_PER_RANK * to_go;
            }
        }
    }
}

void eval_king_attacks(EvalContext& ec) {
    for (int c = 0; c < 2; ++c) {
        SideTerms& t = ec.side[c];
        // Each turn writes the enemy's attackers and the own safety and mg, so the colours may go
        // in either order. Safety joins mg here, and a second call would count it twice.
        SideTerms& enemy = ec.side[c ^ 1];
        enemy.attackers += t.weak / WEAK_SQUARES_PER_ATTACKER;
        t.safety -= ((enemy.units + t.weak) * attack_weight(enemy.attackers)) / ATTACK_WEIGHT_DEN;
        t.mg += t.safety;
    }
}
