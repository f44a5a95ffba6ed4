// Endgame knowledge: the recognizers of drawn and won material balances, the KPK bitbase and
// its probe, the KBNK mating score, and the quiet-position test.
#include "eval/endgame.h"

#include <climits>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/files.h"
#include "base/output.h"
#include "board/attacks.h"
#include "eval/egbb.h"
#include "eval/evaluate.h"
#include "eval/pawns.h"
#include "eval/weights.h"

Recognizer recognizer_table[32][32];

namespace {

// One bit for each index: 2 sides to move times 64 * 64 * 64 squares is 524288 bits, or 65536
// bytes.
uint8_t kpk_table[KPK_BYTES];
bool kpk_ready = false;

bool is_dark(int sq) { return (DARK_SQUARES >> sq) & 1; }

Bitboard men(const Position& pos, int type, int colour) { return pos.bb[piece_code(type, colour)]; }
int count(const Position& pos, int type, int colour) { return pos.piece_count[piece_code(type, colour)]; }

// Rank from the colour's own side, 0 to 7.
int relative_rank(int sq, int colour) { return colour == WHITE ? rank_of(sq) : 7 - rank_of(sq); }

// Every man of `by` that attacks sq under the occupancy occ.
Bitboard attackers(const Position& pos, int sq, int by, Bitboard occ) {
    const Bitboard diagonal = men(pos, BISHOP, by) | men(pos, QUEEN, by);
    const Bitboard straight = men(pos, ROOK, by) | men(pos, QUEEN, by);
    // The squares from which a pawn of `by` attacks sq are those that a pawn of the other colour
    // would attack from sq, hence the flipped colour.
    return (pawn_attacks[by ^ 1][sq] & men(pos, PAWN, by)) | (knight_attacks[sq] & men(pos, KNIGHT, by)) |
           (king_attacks[sq] & men(pos, KING, by)) | (bishop_attacks(sq, occ) & diagonal) |
           (rook_attacks(sq, occ) & straight);
}

// All of s's pawns on a rook file whose promotion corner w's king holds.
bool corner_draw(const Position& pos, int s) {
    const Bitboard pawns = men(pos, PAWN, s);
    const int promotion_rank = s == WHITE ? 7 : 0;
    const int wk = pos.king_sq[s ^ 1];
    // The test asks that no pawn stands off the a-file, so pawns split between the a-file and the
    // h-file match neither line. The king holds the corner when it is on it or one step away. An
    // empty pawn set would pass too, so the callers must know that s has a pawn.
    if (!(pawns & ~FILE_A)) return dist[wk][make_square(0, promotion_rank)] <= 1;
    if (!(pawns & ~FILE_H)) return dist[wk][make_square(7, promotion_rank)] <= 1;
    return false;
}

// A result found for s, turned to the side to move's view.
bool result(const PlyState& p, RecognizerResult& r, int s, int kind, int score, bool final) {
    // Negating a score also swaps its bounds: "at least 500" for s is "at most -500" for the
    // opponent. Exact scores and estimates keep their kind. The return value is true in each case,
    // so a recognizer can end with this call.
    if (p.side != s) {
        score = -score;
        if (kind == EVAL_LOWER)
            kind = EVAL_UPPER;
        else if (kind == EVAL_UPPER)
            kind = EVAL_LOWER;
    }
    r.kind = kind;
    r.score = score;
    r.final = final;
    return true;
}

// WHITE is an arbitrary choice here: an exact 0 is the same from both sides.
bool draw(const PlyState& p, RecognizerResult& r, bool final) { return result(p, r, WHITE, EVAL_EXACT, 0, final); }

// The estimate for a lone pawn against a minor piece: the further the pawn and the closer
// its king, the better.
int pawn_progress(const Position& pos, int s, int pawn) {
    return PAWN_PROGRESS_RANK * relative_rank(pawn, s) - PAWN_PROGRESS_KING * dist[pawn][pos.king_sq[s]] +
           PAWN_PROGRESS_BASE;
}

bool kk(Position&, PlyState& p, RecognizerResult& r) { return draw(p, r, true); }

// The table is indexed by which piece types are present, not by how many, so the recognizers check
// the counts themselves. Two bishops reach this one as well and get no result.
template <int S>
bool kbk(Position& pos, PlyState& p, RecognizerResult& r) {
    return count(pos, BISHOP, S) == 1 && draw(p, r, true);
}

// One knight is a draw whatever is pending, two only in a quiet position, and three or more give
// no result.
template <int S>
bool knk(Position& pos, PlyState& p, RecognizerResult& r) {
    const int knights = count(pos, KNIGHT, S);
    return knights <= 2 && draw(p, r, knights == 1);
}

template <int S>
bool kpk(Position& pos, PlyState& p, RecognizerResult& r) {
    // The bitbase knows a single pawn only. With more pawns the one thing recognized is the held
    // corner, and only for quiet positions.
    if (count(pos, PAWN, S) > 1) return corner_draw(pos, S) && draw(p, r, false);
    if (!kpk_ready) return false;
    // The table is laid out for a pawn moving up the board. For Black, ^ 56 mirrors the ranks: a
    // pawn on e7 (52) becomes one on e2 (12). All three squares must be turned together.
    const int flip = S == WHITE ? 0 : 56;
    const int pawn = lsb(men(pos, PAWN, S)) ^ flip;
    const int strong = pos.king_sq[S] ^ flip, weak = pos.king_sq[S ^ 1] ^ flip;
    // Mind the order of the kings: kpk_index takes the weak king first, kpk_score the strong one.
    if (!kpk_probe(kpk_index(p.side == S, pawn, weak, strong))) return draw(p, r, true);
    return result(p, r, S, EVAL_LOWER, kpk_score(pawn, strong, weak), true);
}

// The defending king in the corner is taken as a draw whatever the bishop's colour: a cheap
// rule that gives up the few wins with the bishop of the corner's colour.
template <int S>
bool kbpk(Position& pos, PlyState& p, RecognizerResult& r) {
    if (count(pos, BISHOP, S) != 1 || !corner_draw(pos, S)) return false;
    return draw(p, r, true);
}

template <int S>
bool kpkb(Position& pos, PlyState& p, RecognizerResult& r) {
    constexpr int W = S ^ 1;
    if (count(pos, BISHOP, W) != 1) return false;
    if (corner_draw(pos, S)) return draw(p, r, true);
    if (count(pos, PAWN, S) > 1) return false;
    // Exactly one pawn is left here: the signature promises at least one, and more have been
    // turned away.
    const int pawn = lsb(men(pos, PAWN, S));
    const Bitboard front = forward_file[S][pawn];
    // A king standing in the pawn's path draws outright. A bishop that only attacks a square of
    // the path, with the present men blocking its lines, draws just in a quiet position. Otherwise
    // the pawn's progress gives an estimate.
    if (front & men(pos, KING, W)) return draw(p, r, true);
    if (front & bishop_attacks(lsb(men(pos, BISHOP, W)), pos.bb[BB_OCCUPIED])) return draw(p, r, false);
    return result(p, r, S, EVAL_HEURISTIC, pawn_progress(pos, S, pawn), false);
}

template <int S>
bool kpkn(Position& pos, PlyState& p, RecognizerResult& r) {
    if (count(pos, KNIGHT, S ^ 1) != 1) return false;
    if (corner_draw(pos, S)) return draw(p, r, true);
    if (count(pos, PAWN, S) > 1) return false;
    return result(p, r, S, EVAL_HEURISTIC, pawn_progress(pos, S, lsb(men(pos, PAWN, S))), false);
}

bool kbkb(Position& pos, PlyState& p, RecognizerResult& r) {
    const int white = count(pos, BISHOP, WHITE), black = count(pos, BISHOP, BLACK);
    if (white > 2 || black > 2) return false;
    // One bishop each is an exact draw once the position is quiet; with a pair on either side the
    // 0 is only an estimate.
    if (white == 1 && black == 1) return draw(p, r, false);
    return result(p, r, WHITE, EVAL_HEURISTIC, 0, false);
}

bool krkr(Position& pos, PlyState& p, RecognizerResult& r) {
    return count(pos, ROOK, WHITE) == 1 && count(pos, ROOK, BLACK) == 1 && draw(p, r, false);
}

bool kqkq(Position& pos, PlyState& p, RecognizerResult& r) {
    return count(pos, QUEEN, WHITE) == 1 && count(pos, QUEEN, BLACK) == 1 &&
           result(p, r, WHITE, EVAL_HEURISTIC, 0, false);
}

template <int S>
bool kbpkb(Position& pos, PlyState& p, RecognizerResult& r) {
    constexpr int W = S ^ 1;
    if (count(pos, PAWN, S) != 1 || count(pos, BISHOP, S) != 1 || count(pos, BISHOP, W) != 1) return false;
    const int pawn = lsb(men(pos, PAWN, S));
    const bool own_dark = is_dark(lsb(men(pos, BISHOP, S)));
    const int wk = pos.king_sq[W];
    // The defending king blocks the pawn from a square that the attacker's bishop can never
    // attack, so the bishop cannot drive it away.
    if ((forward_file[S][pawn] & men(pos, KING, W)) && is_dark(wk) != own_dark) return draw(p, r, false);
    int score = pawn_progress(pos, S, pawn);
    // Bishops on opposite colours halve the estimate.
    if (is_dark(lsb(men(pos, BISHOP, W))) != own_dark) score /= 2;
    return result(p, r, S, EVAL_HEURISTIC, score, false);
}

template <int S>
bool kqkp(Position& pos, PlyState& p, RecognizerResult& r) {
    constexpr int W = S ^ 1;
    if (count(pos, QUEEN, S) != 1 || count(pos, PAWN, W) != 1) return false;
    const int pawn = lsb(men(pos, PAWN, W));
    // Only a pawn one step from promotion is handled; a pawn further back gives no result.
    if (relative_rank(pawn, W) != 6) return false;
    const int score = KQKP_BASE + KQKP_WEAK_KING * dist[pawn][pos.king_sq[W]] -
                      KQKP_STRONG_KING * dist[pawn][pos.king_sq[S]];
    return result(p, r, S, EVAL_HEURISTIC, score, false);
}

template <int S>
bool kqkr(Position& pos, PlyState& p, RecognizerResult& r) {
    constexpr int W = S ^ 1;
    if (count(pos, QUEEN, S) != 1 || count(pos, ROOK, W) != 1) return false;
    const int wk = pos.king_sq[W];
    // The extra term counts only when the queen's side is both to move and in check.
    const int base = KQKR_BASE + (p.side == S && p.check ? KQKR_IN_CHECK : 0);
    const int score = base + KQKR_ROOK_KING * dist[lsb(men(pos, ROOK, W))][wk] -
                      KQKR_KINGS * dist[pos.king_sq[S]][wk] - edge_table[wk];
    return result(p, r, S, EVAL_HEURISTIC, score, false);
}

// Rook and pawn against rook: closeness of the kings to the pawn, and the defending king
// cut off from it by the rook along a rank or a file.
template <int S>
int krpkr_score(const Position& pos, int pawn, int rook) {
    constexpr int W = S ^ 1;
    const int sk = pos.king_sq[S], wk = pos.king_sq[W];
    const int f = file_of(pawn), g = file_of(rook), wf = file_of(wk);
    // Steps left to promotion: a pawn on relative rank 4 has 3 to go.
    const int t = 7 - relative_rank(pawn, S);
    int h = KRPKR_BASE + KRPKR_WEAK_KING * dist[pawn][wk] - KRPKR_STRONG_KING * dist[pawn][sk] - KRPKR_PER_RANK * t;

    const int wr = rank_of(wk), rr = rank_of(rook), pr = rank_of(pawn);
    // The rook cuts the king off along a rank when it stands between the king behind and the pawn
    // ahead, as with White's pawn on rank index 5, the rook on 3 and the king on 1. These are
    // board ranks, so the comparisons turn round for Black.
    if (S == WHITE ? wr < rr && rr < pr : wr > rr && rr > pr) h += KRPKR_RANK_CUT - KRPKR_RANK_CUT_PER_RANK * t;

    // Files from pawn to rook, counted only when the rook stands strictly between the pawn and the
    // defending king. Pawn on file 2, rook on 4 and king on 6 give 2; with the king on file 3 the
    // cut stays 0.
    int cut = 0;
    if (f < g && g < wf)
        cut = g - f;
    else if (wf < g && g < f)
        cut = f - g;
    if (cut > 0 && f != 0 && f != 7) {
        // The score if the file cut counts. It is only a candidate: h keeps its value unless one
        // of the cases below accepts it. Rook pawns never get this far.
        const int u = h - KRPKR_FILE_CUT_PER_RANK * t + KRPKR_FILE_CUT;
        const int rook_rank = relative_rank(rook, S);
        if (dist[pawn][sk] <= 1 && t <= 2) {
            // The two conditions add as 0 or 1 each, so a cut of 2 files with the rook on relative
            // rank 5 earns two steps.
            h = u + KRPKR_FILE_CUT_STEP * ((cut >= 2) + (rook_rank >= 4 && rook_rank <= 6));
        } else if (t == 3 || t == 4) {
            if (f >= 2 && f <= 5) {
                if ((t == 4 && cut >= 2) || (t == 3 && cut >= 3)) h = u;
            } else if (cut >= 3) {
                h = u;
            }
        }
    }
    return h;
}

template <int S>
bool krpkr(Position& pos, PlyState& p, RecognizerResult& r) {
    if (count(pos, PAWN, S) != 1 || count(pos, ROOK, S) != 1 || count(pos, ROOK, S ^ 1) != 1) return false;
    const int score = krpkr_score<S>(pos, lsb(men(pos, PAWN, S)), lsb(men(pos, ROOK, S)));
    return result(p, r, S, EVAL_HEURISTIC, score, false);
}

// The rows that stand once for each colour as S; signatures are given as (S's, W's).
template <int S>
void register_one_sided() {
    // The table is indexed by White's types first, so the pair is swapped when S is Black:
    // kqkr<BLACK> goes to row PT_ROOK, column PT_QUEEN.
    const auto add = [](Recognizer recognizer, int strong, int weak) {
        if (S == WHITE)
            recognizer_register(recognizer, strong, weak);
        else
            recognizer_register(recognizer, weak, strong);
    };
    add(kbk<S>, PT_BISHOP, 0);
    add(knk<S>, PT_KNIGHT, 0);
    add(kpk<S>, PT_PAWN, 0);
    add(kbpk<S>, PT_BISHOP | PT_PAWN, 0);
    add(kpkb<S>, PT_PAWN, PT_BISHOP);
    add(kpkn<S>, PT_PAWN, PT_KNIGHT);
    add(kbpkb<S>, PT_BISHOP | PT_PAWN, PT_BISHOP);
    add(kqkp<S>, PT_QUEEN, PT_PAWN);
    add(kqkr<S>, PT_QUEEN, PT_ROOK);
    add(krpkr<S>, PT_ROOK | PT_PAWN, PT_ROOK);
}

// The working folder first, then beside the executable, then the share folder of an installed
// engine: <prefix>/bin/velkor reads <prefix>/share/velkor/kpk.bit.
bool kpk_find(const char* name) {
    if (kpk_load(name)) return true;
    char folder[PATH_MAX];
    if (!executable_folder(folder, sizeof folder)) return false;
    for (const char* beside : {"", "../share/velkor/"}) {
        // The parts are joined with no separator between them, so the folder must end with its own
        // slash.
        char path[PATH_MAX + 32];
        std::snprintf(path, sizeof path, "%s%s%s", folder, beside, name);
        if (kpk_load(path)) return true;
    }
    return false;
}

}  // namespace

// The masks keep the low five bits, so the indices stay inside the 32 by 32 table. A second
// registration for the same pair replaces the first.
void recognizer_register(Recognizer recognizer, int white_types, int black_types) {
    recognizer_table[white_types & 31][black_types & 31] = recognizer;
}

bool kpk_loaded() { return kpk_ready; }

bool kpk_load(const char* path) {
    // Marked absent before anything can fail, so a failed load also retires a table loaded
    // earlier.
    kpk_ready = false;
    FILE* file = std::fopen(path, "rb");
    if (!file) return false;
    const size_t n = std::fread(kpk_table, 1, KPK_BYTES, file);
    std::fclose(file);
    // A short file has already overwritten part of the table, so only a full read makes it usable.
    // Bytes beyond the first 65536 are not read.
    kpk_ready = n == size_t(KPK_BYTES);
    return kpk_ready;
}

// Eight positions to a byte, lowest bit first: index 13 is bit 5 of byte 1.
bool kpk_probe(int index) { return (kpk_table[index >> 3] >> (index & 7)) & 1; }

// The rank measures the pawn's progress only because the caller has already turned the squares to
// the pawn side's view.
int kpk_score(int pawn, int strong_king, int weak_king) {
    return KPK_WIN + KPK_WIN_PER_RANK * rank_of(pawn) + dist[pawn][strong_king] -
           KPK_WEAK_KING * dist[pawn][weak_king];
}

int kbnk_eval(const Position& pos, int colour) {
    const int weak = pos.king_sq[colour ^ 1];
    // kbnk_table is read as it stands for a dark-squared bishop. For a light-squared one ^ 7
    // mirrors the files, which swaps the square colours: a1 (0) is looked up as h1 (7). The colour
    // must own a bishop and a knight, since their squares are taken with lsb.
    const int lookup = is_dark(lsb(men(pos, BISHOP, colour))) ? weak : weak ^ 7;
    return KBNK_BASE - KBNK_KING_DISTANCE * dist[pos.king_sq[colour]][weak] -
           dist[lsb(men(pos, KNIGHT, colour))][weak] - kbnk_table[lookup];
}

// A capture counts whatever it wins or loses, and pins are not considered. The king is the
// exception: it may take only a man that no enemy defends.
bool captures_exist(const Position& pos, int colour) {
    const int them = colour ^ 1;
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    const Bitboard targets = pos.bb[BB_BLACK + them];
    for (Bitboard b = men(pos, KNIGHT, colour); b; b &= b - 1)
        if (knight_attacks[lsb(b)] & targets) return true;
    for (Bitboard b = men(pos, BISHOP, colour) | men(pos, QUEEN, colour); b; b &= b - 1)
        if (bishop_attacks(lsb(b), occ) & targets) return true;
    for (Bitboard b = men(pos, ROOK, colour) | men(pos, QUEEN, colour); b; b &= b - 1)
        if (rook_attacks(lsb(b), occ) & targets) return true;
    for (Bitboard b = king_attacks[pos.king_sq[colour]] & targets; b; b &= b - 1)
        if (!attackers(pos, lsb(b), them, occ)) return true;
    const Bitboard pawns = men(pos, PAWN, colour);
    for (Bitboard b = pawns; b; b &= b - 1)
        if (pawn_attacks[colour][lsb(b)] & targets) return true;
    // A pawn one step from promotion with an empty square ahead counts as a capture too, because
    // promoting changes the material just as much.
    const Bitboard last_but_one = colour == WHITE ? RANK_7 : RANK_2;
    const Bitboard pushed = colour == WHITE ? (pawns & last_but_one) << 8 : (pawns & last_but_one) >> 8;
    return pushed & ~occ;
}

// Recognizer results whose `final` is 0 hold only where this is true. Both colours are tested, so
// a capture waiting for the side not to move also makes the position unquiet.
bool position_is_quiet(const Position& pos, const PlyState& p) {
    return !p.check && !captures_exist(pos, WHITE) && !captures_exist(pos, BLACK);
}

void initEG() {
    output_diag("# start of initEG");
    const uint32_t start = ticks();

    // Cleared first, so that pairs without a recognizer stay null and a repeated start builds the
    // same table.
    for (auto& row : recognizer_table)
        for (Recognizer& cell : row) cell = nullptr;
    // These four treat both colours alike and need one entry each; the others are registered once
    // for each colour as the stronger side.
    recognizer_register(kk, 0, 0);
    recognizer_register(kbkb, PT_BISHOP, PT_BISHOP);
    recognizer_register(krkr, PT_ROOK, PT_ROOK);
    recognizer_register(kqkq, PT_QUEEN, PT_QUEEN);
    register_one_sided<WHITE>();
    register_one_sided<BLACK>();

    if (!kpk_find("kpk.bit")) {
        // A found file takes precedence over the built-in table. The copy covers all the bytes, so
        // nothing remains of a file that was read only in part, and the ready flag is set here
        // because the failed loads left it false.
        std::memcpy(kpk_table, kpk_builtin, KPK_BYTES);
        kpk_ready = true;
    }

    output_diag("# end of initEG t=%d", int(ticks_since(start)));
}
