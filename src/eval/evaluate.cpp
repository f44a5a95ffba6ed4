#include "eval/evaluate.h"

#include <cstdlib>

#include "board/attacks.h"
#include "eval/cache.h"
#include "eval/egbb.h"
#include "eval/endgame.h"
#include "eval/king.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

int pst[6][2][64];
uint8_t dist[64][64];

namespace {

// White's view, rank 8 first; Black reads them mirrored.
// clang-format off
constexpr int pst_base[6][64] = {
    {-20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -7, -15, -15, -15, -15, -15, -15, -7,
     -5, -5, -12, -12, -12, -12, -1, -1,
     0, 5, 4, -12, -9, -12, 5, 0},
    {-2, 0, 2, 2, 2, 2, 0, 0,
     -2, 8, 8, 8, 8, 8, 8, 0,
     -2, 4, 4, 5, 5, 4, 4, 0,
     0, 0, 0, 2, 2, 0, 0, 0,
     0, 0, 0, 2, 2, 0, 0, 0,
     0, 1, 1, 1, 1, 0, 0, 0,
     0, 0, 1, 1, 1, 0, 0, 0,
     -2, -2, -2, 0, 0, -2, -2, -2},
    {0, 3, 3, 3, 3, 3, 3, 0,
     8, 8, 8, 8, 8, 8, 8, 8,
     -2, 5, 5, 5, 5, 5, 5, -2,
     -2, 0, 3, 4, 4, 3, 0, -2,
     -2, 0, 3, 4, 4, 3, 0, -2,
     -2, 0, 3, 5, 5, 3, 0, -2,
     -4, 0, 3, 6, 6, 3, 0, -4,
     -4, 0, 3, 6, 6, 3, 0, -4},
    {0, 0, 0, 0, 0, 0, 0, 0,
     0, 4, 4, 4, 4, 4, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 7, 5, 5, 5, 5, 7, 0,
     -12, -12, -12, -12, -12, -12, -12, -12},
    {-9, -5, -5, -5, -5, -5, -5, -9,
     -4, 0, 2, 4, 4, 2, 0, -4,
     -4, 4, 4, 6, 6, 4, 4, -4,
     -2, 6, 6, 8, 8, 6, 6, -2,
     -2, 4, 5, 8, 8, 5, 4, -2,
     -8, 5, 8, 5, 5, 8, 5, -8,
     -8, 0, 2, 7, 7, 2, 0, -8,
     -17, -13, -13, -13, -13, -13, -13, -17},
    {0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 4, 4, 0, 0, 0,
     1, 2, 4, 6, 6, 0, 0, 0,
     1, 2, 4, 7, 7, 2, 0, 0,
     2, 2, 5, 7, 7, 4, 0, 0,
     2, 2, 1, 2, 2, 0, 2, 0,
     5, 5, 2, -5, -5, 5, 5, 5,
     0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

// Phase weights in eighths by the opponent's men; seven and more read the last entry.
constexpr int phase_mg[8] = {0, 0, 0, 2, 4, 6, 7, 8};
constexpr int phase_eg[8] = {8, 8, 8, 6, 4, 2, 1, 0};
constexpr int phase_index(int men) { return men < 7 ? men : 7; }

constexpr int minor_pawn_penalty[9] = {75, 15, 0, 0, 0, 0, 0, 0, 0};

bool is_lone_minor_or_none(int material) { return material == 0 || is_lone_minor(material); }

// A finished result of an early exit or of the full evaluation, kept in the ply record.
int finish(PlyState& p, int score, int kind) {
    p.eval_valid = 1;
    p.eval_busy = 0;
    p.eval_score = score;
    p.eval_kind = kind;
    return score;
}

// The material rules for positions without pawns; true with a score when one applies.
bool pawnless_rule(const Position& pos, const PlyState& p, int& score) {
    const int us = p.side, them = us ^ 1;
    const int mine = p.piece_mat[0], theirs = p.piece_mat[1];
    const int ks = pos.king_sq[us], ko = pos.king_sq[them];
    constexpr int TWO_KNIGHTS = 2 * KNIGHT_VALUE, BISHOP_AND_KNIGHT = BISHOP_VALUE + KNIGHT_VALUE;
    const auto lone_major = [](int material) { return material == ROOK_VALUE || material == QUEEN_VALUE; };
    if (mine == TWO_KNIGHTS && is_lone_minor_or_none(theirs)) return score = 50, true;
    if (theirs == TWO_KNIGHTS && is_lone_minor_or_none(mine)) return score = -50, true;
    if (lone_major(mine) && theirs == 0) return score = mine + 150 - edge_table[ko] - dist[ks][ko], true;
    if (mine == 0 && lone_major(theirs)) return score = -(theirs + 150 - edge_table[ks] - dist[ks][ko]), true;
    if (mine == BISHOP_AND_KNIGHT) {
        if (is_lone_minor(theirs)) return score = 50, true;
        if (theirs == 0) return score = kbnk_eval(pos, us), true;
    }
    if (theirs == BISHOP_AND_KNIGHT) {
        if (is_lone_minor(mine)) return score = -50, true;
        if (mine == 0) return score = -kbnk_eval(pos, them), true;
    }
    return false;
}

// True when the records `from`, `from` + 2, ..., `to` plies back all show check: the side to
// move gave check with each of those moves.
bool checks_given(const Position& pos, int k, int from, int to) {
    for (int back = from; back <= to; back += 2)
        if (!pos.ply[k - back].check) return false;
    return true;
}

// Seeds a colour's sums from the pawn entry.
void seed_from_pawns(const Position& pos, EvalContext& ec, int c) {
    const PawnSide& ps = ec.pawns->side[c];
    SideTerms& t = ec.side[c];
    const int k = pos.king_sq[c], enemy_king = pos.king_sq[c ^ 1];
    t.mg = ps.pawn_mg + (file_of(k) <= 2 ? 2 * ps.advance_fh : ps.advance_ac) + ps.advance_all;
    t.eg = ps.pawn_eg;
    for (Bitboard b = ps.candidates; b; b &= b - 1) {
        const int front = lsb(b) + (c == WHITE ? 8 : -8);
        t.eg += 2 * dist[front][enemy_king] - dist[front][k];
    }
}

// Material balance terms and the mobility share of colour c.
void score_balance(const Position& pos, EvalContext& ec, int c) {
    const int o = c ^ 1;
    SideTerms& t = ec.side[c];
    if (pos.bb[piece_code(BISHOP, c)] | pos.bb[piece_code(KNIGHT, c)])
        t.material -= minor_pawn_penalty[ec.pawn_count[c]];
    if (ec.piece_mat[o] < ec.piece_mat[c] - PAWN_VALUE) {
        if (ec.side[o].men < t.men) {
            t.mg += 20 * ec.pawn_count[c];
            t.eg += 20 * ec.pawn_count[c];
        } else {
            t.mg += 35;
        }
    }
    t.mg += (2 * t.mobility) / 3;
    t.eg += t.mobility / 2;
    if (pos.bb[piece_code(KNIGHT, c)] && pos.piece_count[piece_code(BISHOP, o)] == 1)
        t.mg += ec.pawns->centre_pawns - 6;
}

int blended(const EvalContext& ec, int c) {
    const SideTerms& t = ec.side[c];
    const int phase = phase_index(ec.side[c ^ 1].men);
    return t.material + t.misc + (phase_mg[phase] * t.mg) / 8 + (phase_eg[phase] * t.eg) / 8;
}

}  // namespace

void eval_tables_init() {
    for (int r = 0; r < 8; ++r) passer_rank_bonus[WHITE][r] = passer_rank_bonus[BLACK][7 - r];
    for (int t = 0; t < 6; ++t)
        for (int sq = 0; sq < 64; ++sq) {
            pst[t][WHITE][sq] = pst_base[t][sq ^ 56];
            pst[t][BLACK][sq] = pst_base[t][sq];
        }
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            dist[a][b] = uint8_t(std::max(std::abs(file_of(a) - file_of(b)), std::abs(rank_of(a) - rank_of(b))));
    piece_tables_init();
}

void eval_context_init(const Position& pos, const PlyState& p, EvalContext& ec) {
    ec = EvalContext{};
    for (int c = 0; c < 2; ++c) {
        ec.side[c].men = 1 + pos.piece_count[piece_code(QUEEN, c)] + pos.piece_count[piece_code(ROOK, c)] +
                         pos.piece_count[piece_code(BISHOP, c)] + pos.piece_count[piece_code(KNIGHT, c)];
        ec.pawn_count[c] = pos.piece_count[piece_code(PAWN, c)];
    }
    const int us = p.side, them = us ^ 1;
    ec.piece_mat[us] = p.piece_mat[0];
    ec.piece_mat[them] = p.piece_mat[1];
    ec.side[us].material = p.piece_mat[0] + p.pawn_mat[0];
    ec.side[them].material = p.piece_mat[1] + p.pawn_mat[1];
}

int evaluate(Position& pos, PlyState& p) {
    if (p.eval_valid && !p.eval_busy) return p.eval_score;
    ++eval_tables->stats.calls;
    p.eval_kind = 0;

    int score;
    if (eval_cache_probe(p.key, score)) {
        ++eval_tables->stats.cache_hits;
        ++eval_tables->stats.finished;
        return finish(p, score, 0);
    }

    EvalContext ec;
    eval_context_init(pos, p, ec);

    const int pawns = ec.pawn_count[BLACK] + ec.pawn_count[WHITE];
    if (pawns <= 2 && pawns + ec.side[BLACK].men + ec.side[WHITE].men <= 4 && egbb_loaded) {
        const int probed = egbb_probe(pos, p);
        if (probed != EGBB_NONE) {
            ++eval_tables->stats.recog;
            return finish(p, probed, EVAL_EXACT);
        }
    }

    if (const Recognizer recognizer = recognizer_table[pos.piece_types[WHITE] & 31][pos.piece_types[BLACK] & 31]) {
        RecognizerResult r{0, 0, 0};
        if (recognizer(pos, p, r)) {
            if (!r.final && r.kind != EVAL_HEURISTIC && !position_is_quiet(pos, p)) r.kind = EVAL_HEURISTIC;
            ++eval_tables->stats.recog;
            return finish(p, r.score, r.kind);
        }
    }

    p.eval_busy = 1;
    ec.pawns = pawn_probe(pos, p);
    const int us = p.side, them = us ^ 1;
    if (p.pawn_mat[0] == 0 && p.pawn_mat[1] == 0 && pawnless_rule(pos, p, score)) return score;

    for (int c = 0; c < 2; ++c) seed_from_pawns(pos, ec, c);
    eval_pieces(pos, p, ec);
    eval_kings(pos, p, ec);
    eval_passers(pos, p, ec);
    eval_space(pos, ec);
    eval_king_attacks(ec);
    for (int c = 0; c < 2; ++c) score_balance(pos, ec, c);

    score = blended(ec, us) - blended(ec, them);
    // Without pawns and with less than a rook, a side cannot win.
    if (score > 0 && p.piece_mat[0] < ROOK_VALUE && p.pawn_mat[0] == 0) score = 0;
    if (score < 0 && p.piece_mat[1] < ROOK_VALUE && p.pawn_mat[1] == 0) score = 0;
    ++eval_tables->stats.finished;

    const int k = ply_index(pos, p);
    if (k >= 5 && checks_given(pos, k, 1, 5)) {
        score = (3 * score) / 4;
        if (k >= 9 && checks_given(pos, k, 7, 9)) score = (3 * score) / 4;
    } else {
        if (ec.opposite_bishops) score /= 2;
        score = score >= 0 ? score & ~1 : -((-score) & ~1);
    }
    eval_cache_store(p.key, score);
    return finish(p, score, 0);
}
