/*
 * Scores a position for the side to move, trying ready answers first: a finished ply record, the
 * cache, the bitbases, then a recognizer for the material. What is left goes to the network or to
 * the hand-written terms, which gather by colour in one EvalContext, are blended by phase and
 * subtracted. The order of the passes matters: the context is cleared and given its counts first,
 * the pawn sums overwrite mg and eg, and the blend must read finished sums. eval_tables_init has
 * to run before the first evaluation, since pst and dist are filled there.
 */
#include "eval/evaluate.h"

#include <cstdlib>

#include "board/attacks.h"
#include "eval/cache.h"
#include "eval/egbb.h"
#include "eval/endgame.h"
#include "eval/king.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "eval/pieces.h"

int pst[6][2][64];
uint8_t dist[64][64];

namespace {

constexpr int phase_index(int men) { return men < 7 ? men : 7; }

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
    // Slot 0 of piece_mat is the side to move, while king squares go by colour. Each rule comes as
    // a pair, the second with its sign turned, so the score stays the mover's.
    const int us = p.side, them = us ^ 1;
    const int mine = p.piece_mat[0], theirs = p.piece_mat[1];
    const int ks = pos.king_sq[us], ko = pos.king_sq[them];
    constexpr int TWO_KNIGHTS = 2 * KNIGHT_VALUE, BISHOP_AND_KNIGHT = BISHOP_VALUE + KNIGHT_VALUE;
    const auto lone_major = [](int material) { return material == ROOK_VALUE || material == QUEEN_VALUE; };
    if (mine == TWO_KNIGHTS && is_lone_minor_or_none(theirs)) return score = MINOR_EDGE, true;
    if (theirs == TWO_KNIGHTS && is_lone_minor_or_none(mine)) return score = -MINOR_EDGE, true;
    // The deduction favours a cornered king with the other close by: an enemy king on a centre
    // square and 2 steps away costs 30 + 2 = 32, one on the edge at the same distance only 2.
    if (lone_major(mine) && theirs == 0) return score = mine + LONE_MAJOR_BONUS - edge_table[ko] - dist[ks][ko], true;
    if (mine == 0 && lone_major(theirs))
        return score = -(theirs + LONE_MAJOR_BONUS - edge_table[ks] - dist[ks][ko]), true;
    if (mine == BISHOP_AND_KNIGHT) {
        if (is_lone_minor(theirs)) return score = MINOR_EDGE, true;
        if (theirs == 0) return score = kbnk_eval(pos, us), true;
    }
    if (theirs == BISHOP_AND_KNIGHT) {
        if (is_lone_minor(mine)) return score = -MINOR_EDGE, true;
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
    // These sums are assigned, not added, so this must run before any other pass writes mg or eg.
    // A king on files a to c takes the first advance sum, weighted; one on d to h takes the second
    // as it stands.
    t.mg = ps.pawn_mg + (file_of(k) <= 2 ? ADVANCE_FAR_WING * ps.advance_fh : ps.advance_ac) + ps.advance_all;
    t.eg = ps.pawn_eg;
    for (Bitboard b = ps.candidates; b; b &= b - 1) {
        const int front = lsb(b) + (c == WHITE ? 8 : -8);
        t.eg += CANDIDATE_ENEMY_KING * dist[front][enemy_king] - CANDIDATE_OWN_KING * dist[front][k];
    }
}

// Material balance terms and the mobility share of colour c.
template <class Trace>
void score_balance(const Position& pos, EvalContext& ec, int c, Trace& trace) {
    const int o = c ^ 1;
    SideTerms& t = ec.side[c];
    // Minor pieces with few pawns to work with are worth less.
    if (pos.bb[piece_code(BISHOP, c)] | pos.bb[piece_code(KNIGHT, c)])
        t.material -= minor_pawn_penalty[ec.pawn_count[c]];
    trace.add_term(TERM_MINOR_PAWNS, ec, c);
    // Being ahead in pieces by more than a pawn's value counts by the own pawns when the side also
    // has more men, and flatly otherwise. Men and mobility are read in this function, so the piece
    // pass must be finished.
    if (ec.piece_mat[o] < ec.piece_mat[c] - PAWN_VALUE) {
        if (ec.side[o].men < t.men)
            add(t, AHEAD_PER_PAWN, ec.pawn_count[c]);
        else
            add(t, AHEAD_FLAT);
    }
    trace.add_term(TERM_AHEAD, ec, c);
    t.mg += (MOBILITY_MG_NUM * t.mobility) / MOBILITY_MG_DEN;
    t.eg += t.mobility / MOBILITY_EG_DEN;
    trace.add_term(TERM_MOBILITY, ec, c);
    if (pos.bb[piece_code(KNIGHT, c)] && pos.piece_count[piece_code(BISHOP, o)] == 1)
        t.mg += ec.pawns->centre_pawns - KNIGHT_CENTRE_PAWNS;
    trace.add_term(TERM_KNIGHT_BISHOP, ec, c);
}

Blend blend(const EvalContext& ec, int c) {
    const SideTerms& t = ec.side[c];
    // The opponent's men choose the weights, so the two colours can be blended at different
    // phases: a side facing a bare king reads entry 1 whatever it has itself.
    const int phase = phase_index(ec.side[c ^ 1].men);
    Blend b{phase_mg[phase], phase_eg[phase], 0, 0, 0};
    b.mg = (b.phase_mg * t.mg) / PHASE_DEN;
    b.eg = (b.phase_eg * t.eg) / PHASE_DEN;
    b.total = t.material + t.misc + b.mg + b.eg;
    return b;
}

// Without pawns and with less than a rook, a side cannot win.
template <class Trace>
int held_by_material(const PlyState& p, int score, Trace& trace) {
    trace.add_step(STEP_BLEND, score);
    // The score is the mover's, so a positive one tests the mover's material and a negative one
    // the opponent's. A bare king scored +40 drops to 0, while -40 stands if the opponent has a
    // pawn.
    if (score > 0 && p.piece_mat[0] < ROOK_VALUE && p.pawn_mat[0] == 0) score = 0;
    if (score < 0 && p.piece_mat[1] < ROOK_VALUE && p.pawn_mat[1] == 0) score = 0;
    trace.add_step(STEP_DRAW_RULE, score);
    return score;
}

// The network's score under the same rules as the hand-written one's: the material rules of
// pawnless endings, and no win without pawns and with less than a rook.
template <class Trace>
int network_score(Position& pos, PlyState& p, uint64_t cache_key, Trace& trace) {
    int score;
    if (p.pawn_mat[0] == 0 && p.pawn_mat[1] == 0 && pawnless_rule(pos, p, score)) {
        trace.add_exit(EXIT_MATERIAL_RULE, score, 0);
        return score;
    }
    score = net_evaluate(pos, p);
    trace.add_network(score);
    // Applied before the store, so a cached network score needs no further correction when it is
    // read back.
    score = held_by_material(p, score, trace);
    ++eval_tables->stats.finished;
    if constexpr (Trace::on) {
        if (trace.cache_hit) return finish(p, trace.cache_score, 0);
    }
    eval_cache_store(cache_key, score);
    return finish(p, score, 0);
}

// The evaluation itself; a trace that is on also hears of each term and step. Forced inline,
// so that evaluate is the body itself rather than a call to it, as callers measured it before.
template <class Trace>
[[gnu::always_inline]] inline int evaluate_with(Position& pos, PlyState& p, Trace& trace) {
    if (p.eval_valid && !p.eval_busy) return p.eval_score;
    trace.start(p.side);
    ++eval_tables->stats.calls;
    p.eval_kind = 0;

    // The network's scores are kept under keys of their own, never mixed with these.
    const bool network = pos.sc.evaluation == EVALUATION_NETWORK;
    const uint64_t cache_key = network ? p.key ^ active_network->cache_salt : p.key;
    int score;
    if (eval_cache_probe(cache_key, score)) {
        if constexpr (!Trace::on) {
            ++eval_tables->stats.cache_hits;
            ++eval_tables->stats.finished;
            // Kind 0 fits a hit because the stores in this code keep scores finished with kind 0;
            // bitbase, recognizer and material-rule results are not stored.
            return finish(p, score, 0);
        }
        trace.add_cached(score);
    }

    EvalContext ec;
    eval_context_init(pos, p, ec);

    const int pawns = ec.pawn_count[BLACK] + ec.pawn_count[WHITE];
    // The men counts include both kings, so the limit is four men on the board: king and two pawns
    // against king passes with 2 + 1 + 1 = 4.
    if (pawns <= 2 && pawns + ec.side[BLACK].men + ec.side[WHITE].men <= 4 && egbb_loaded) {
        const int probed = egbb_probe(pos, p);
        if (probed != EGBB_NONE) {
            ++eval_tables->stats.recognized;
            trace.add_exit(EXIT_BITBASE, probed, EVAL_EXACT);
            return finish(p, probed, EVAL_EXACT);
        }
    }

    if (const Recognizer recognizer = recognizer_table[pos.piece_types[WHITE] & 31][pos.piece_types[BLACK] & 31]) {
        RecognizerResult r{0, 0, 0};
        if (recognizer(pos, p, r)) {
            // A result that is not final keeps its stronger kind only in a quiet position;
            // elsewhere the kind is lowered to heuristic and the score is kept.
            if (!r.final && r.kind != EVAL_HEURISTIC && !position_is_quiet(pos, p)) r.kind = EVAL_HEURISTIC;
            ++eval_tables->stats.recognized;
            trace.add_exit(EXIT_RECOGNIZER, r.score, r.kind);
            return finish(p, r.score, r.kind);
        }
    }

    p.eval_busy = 1;
    if (network) return network_score(pos, p, cache_key, trace);
    ec.pawns = pawn_probe(pos, p);
    const int us = p.side, them = us ^ 1;
    if (p.pawn_mat[0] == 0 && p.pawn_mat[1] == 0 && pawnless_rule(pos, p, score)) {
        trace.add_exit(EXIT_MATERIAL_RULE, score, 0);
        return score;
    }
    trace.add_term(TERM_MATERIAL, ec);

    for (int c = 0; c < 2; ++c) seed_from_pawns(pos, ec, c);
    trace.add_term(TERM_PAWNS, ec);
    // What the passes read fixes their order: the kings need the pieces' attack maps and attacker
    // counts, the passers need the maps with the kings' moves merged in, and the king attacks need
    // the weak squares counted by eval_kings.
    eval_pieces(pos, p, ec, trace);
    eval_kings(pos, p, ec);
    trace.add_term(TERM_KINGS, ec);
    eval_passers(pos, p, ec);
    trace.add_term(TERM_PASSERS, ec);
    eval_blocked_centre(pos, ec);
    trace.add_term(TERM_BLOCKED_CENTRE, ec);
    eval_space(ec);
    trace.add_term(TERM_SPACE, ec);
    eval_king_attacks(ec);
    trace.add_term(TERM_KING_SAFETY, ec);
    for (int c = 0; c < 2; ++c) score_balance(pos, ec, c, trace);

    const Blend mine = blend(ec, us), theirs = blend(ec, them);
    trace.add_blend(us, mine);
    trace.add_blend(them, theirs);
    score = held_by_material(p, mine.total - theirs.total, trace);
    ++eval_tables->stats.finished;

    // The bounds on k keep the look back inside the records: 5 plies back needs k >= 5, and 9 back
    // needs k >= 9. Checks at 1, 3 and 5 plies back scale the score once; those at 7 and 9 as well
    // scale it again.
    const int k = ply_index(pos, p);
    if (k >= 5 && checks_given(pos, k, 1, 5)) {
        score = (CHECK_SEQUENCE_NUM * score) / CHECK_SEQUENCE_DEN;
        if (k >= 9 && checks_given(pos, k, 7, 9)) score = (CHECK_SEQUENCE_NUM * score) / CHECK_SEQUENCE_DEN;
        trace.add_step(STEP_CHECKS, score);
    } else {
        if (ec.opposite_bishops) score /= 2;
        trace.add_step(STEP_OPPOSITE_BISHOPS, score);
        // Rounds to an even number toward zero: 37 becomes 36 and -37 becomes -36. Clearing the
        // low bit of -37 directly would give -38, and the two sides would no longer get opposite
        // scores.
        score = score >= 0 ? score & ~1 : -((-score) & ~1);
        trace.add_step(STEP_ROUNDING, score);
    }
    if constexpr (Trace::on) {
        // The cache keeps what it holds: the breakdown changes nothing the search would see.
        if (trace.cache_hit) return finish(p, trace.cache_score, 0);
    }
    eval_cache_store(p.key, score);
    return finish(p, score, 0);
}

}  // namespace

void eval_tables_init() {
    // The base tables are laid out from Black's side, so White reads them with the ranks flipped:
    // a White passer on rank index 6 takes entry 1, and e2 (12) takes entry 12 ^ 56 = 52.
    for (int r = 0; r < 8; ++r) {
        passer_rank_bonus[BLACK][r] = passer_rank_base[r];
        passer_rank_bonus[WHITE][r] = passer_rank_base[7 - r];
    }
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
    NoTrace quiet;
    return evaluate_with(pos, p, quiet);
}

int evaluate_traced(Position& pos, PlyState& p, EvalTrace& trace) { return evaluate_with(pos, p, trace); }

void EvalTrace::start(int side_to_move) {
    *this = EvalTrace{};
    side = side_to_move;
}

void EvalTrace::add_term(EvalTerm t, const EvalContext& ec, int colour) {
    const SideTerms& s = ec.side[colour];
    // A term's share is the change since the last call for this colour: a middle-game sum that
    // goes from 40 to 65 is booked as 25. Leaving out a call would push its change into the next
    // row.
    const TermShare now = {s.mg, s.eg, s.material + s.misc};
    TermShare& before = sum[colour];
    term[t][colour] = {now.mg - before.mg, now.eg - before.eg, now.flat - before.flat};
    before = now;
}

void EvalTrace::add_term(EvalTerm t, const EvalContext& ec) {
    add_term(t, ec, BLACK);
    add_term(t, ec, WHITE);
}

void EvalTrace::add_blend(int colour, const Blend& b) { blend[colour] = b; }

void EvalTrace::add_step(EvalStep s, int score) {
    step[s] = score;
    // The flag tells a step that left 0 from one that was not taken, such as the rounding after a
    // run of checks.
    step_done[s] = true;
}

void EvalTrace::add_exit(EvalExit e, int score, int kind) {
    exit = e;
    exit_score = score;
    exit_kind = kind;
}

void EvalTrace::add_network(int score) {
    network = true;
    network_score = score;
}

void EvalTrace::add_cached(int score) {
    cache_hit = true;
    cache_score = score;
}
