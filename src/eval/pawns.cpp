// Pawn structure: the pawn hash and its sizing, and the evaluation of one pawn placement kept
// in it (passed, candidate, backward, doubled and isolated pawns, space, the king shelters).
#include "eval/pawns.h"

#include <cstring>
#include <new>

#include "base/output.h"
#include "board/attacks.h"
#include "eval/evaluate.h"
#include "eval/tables.h"
#include "eval/weights.h"

// Builds the record that the evaluation keeps for one pawn placement and stores it in a hash table
// owned by the thread's evaluation tables. A probe looks the pawn key up and, on a miss, has the
// entry rebuilt from the two pawn bitboards. The build runs in stages that feed each other: attack
// maps, then passed pawns, candidates and file counts, then the score of each pawn, then shelters.
// The span and file masks must be filled by the table initialisation before the first build.
// Colour index 1 is the side whose pawns move up the board, index 0 the side moving down.
int passer_rank_bonus[2][8];
Bitboard file_mask[8];
Bitboard neighbour_files[8];
Bitboard front_span[2][64];
Bitboard rear_span[2][64];
Bitboard forward_file[2][64];

namespace {

// Files c to f over a span of ranks (0-based, inclusive).
constexpr Bitboard centre_block(int r_low, int r_high) {
    Bitboard b = 0;
    for (int r = r_low; r <= r_high; ++r) b |= 0x3CULL << (8 * r);
    return b;
}
constexpr Bitboard CENTRE_PAWN_SQUARES = centre_block(2, 5);
// The centre squares that a side's pawn attacks count for its space.
constexpr Bitboard pawn_space_region[2] = {centre_block(1, 4), centre_block(3, 6)};

// Edge files are masked off before the shift so that captures don't wrap round the board: a pawn
// on a4 (square 24) shifted by 7 would otherwise land on h4 (31).
Bitboard pawn_attack_set(Bitboard pawns, int c) {
    if (c == 1) return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
    return ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

// Rank 1 here is the side's own pawn home rank: rank index 1 for colour 1, index 6 for colour 0.
int relative_square(int c, int file, int rel_rank) { return make_square(file, c == 1 ? rel_rank : 7 - rel_rank); }

}  // namespace

// Front spans leave out the pawn's own rank but rear spans include it, so a pawn standing directly
// beside counts as support. For colour 1 on e4 the front span is d5-d8 and f5-f8, the rear span
// d1-d4 and f1-f4.
void pawn_tables_init() {
    for (int f = 0; f < 8; ++f) file_mask[f] = FILE_A << f;
    for (int f = 0; f < 8; ++f) neighbour_files[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
    for (int sq = 0; sq < 64; ++sq) {
        int f = file_of(sq), r = rank_of(sq);
        Bitboard above = 0, below = 0;
        for (int q = r + 1; q < 8; ++q) above |= rank_bits(q);
        for (int q = 0; q < r; ++q) below |= rank_bits(q);
        front_span[1][sq] = neighbour_files[f] & above;
        front_span[0][sq] = neighbour_files[f] & below;
        rear_span[1][sq] = neighbour_files[f] & (below | rank_bits(r));
        rear_span[0][sq] = neighbour_files[f] & (above | rank_bits(r));
        forward_file[1][sq] = file_mask[f] & above;
        forward_file[0][sq] = file_mask[f] & below;
    }
}

EvalTables engine_eval_tables;
// Each thread starts out pointing at the same engine tables, and everything below reaches the hash
// through this pointer, so a thread that must not share them has to repoint it before probing.
constinit thread_local EvalTables* eval_tables = &engine_eval_tables;

namespace {
constexpr long PAWN_DEFAULT_BYTES = 1048576;
constexpr long PAWN_FALLBACK_ENTRIES = 1024;

// The largest power of two number of entries whose double-size fits the byte count.
long pawn_entries_for(long bytes) {
    // The loop tests the doubled size before doubling, so the result fits: 1048576 bytes pass the
    // test up to n = 4096, which gives 8192 entries of 128 bytes. Below 256 bytes the result is 1.
    long n = 1;
    while (n * 256 <= bytes) n *= 2;
    return n;
}

// Needs n to be a power of two, since n - 1 becomes the index mask. The old table is freed first,
// so its contents are lost even if the new allocation fails; then the pointer is null and both
// size and mask are 0.
bool pawn_table_make(EvalTables& t, long n) {
    delete[] t.pawn_table;
    t.pawn_table = new (std::nothrow) PawnEntry[n];
    t.pawn_entries = t.pawn_table ? n : 0;
    t.pawn_mask = t.pawn_table ? uint32_t(n - 1) : 0;
    // The new array isn't initialised by the allocation; clearing it sets every valid flag to 0,
    // so no leftover bytes can pass for a stored entry.
    pawn_table_clear(t);
    return t.pawn_table != nullptr;
}
}  // namespace

bool pawn_table_alloc(EvalTables& t, long bytes) {
    // A size out of range is replaced by the default, not by the nearest limit.
    if (bytes < PAWN_MIN_BYTES || bytes > PAWN_MAX_BYTES) bytes = PAWN_DEFAULT_BYTES;
    t.pawn_bytes = bytes;
    return pawn_table_make(t, pawn_entries_for(bytes));
}

void pawn_table_clear(EvalTables& t) {
    if (t.pawn_table) std::memset(static_cast<void*>(t.pawn_table), 0, t.pawn_entries * sizeof(PawnEntry));
}

bool pawn_alloc(long bytes) {
    EvalTables& t = *eval_tables;
    // The same range check as in the allocation itself, repeated so that the size announced
    // beforehand is the one really requested.
    if (bytes < PAWN_MIN_BYTES || bytes > PAWN_MAX_BYTES) bytes = PAWN_DEFAULT_BYTES;
    const long n = pawn_entries_for(bytes);
    output_diag("%d Kbytes pawn hash memory (%d entries of %d bytes)", int(n * 128 / 1024), int(n), 128);
    if (pawn_table_alloc(t, bytes)) return true;
    output_diag("Can't allocate pawn hash memory: %d bytes", int(n * 128));
    output_diag("%d Kbytes pawn hash memory", 128);
    if (pawn_table_make(t, PAWN_FALLBACK_ENTRIES)) return true;
    output_diag("Can't allocate pawn hash memory: %d bytes", int(PAWN_FALLBACK_ENTRIES * 128));
    return false;
}

// Gives the byte count last requested after the range check, not the size rounded down to a power
// of two entries.
long pawn_alloc_size() { return eval_tables->pawn_bytes; }

void pawn_clear() { pawn_table_clear(*eval_tables); }

namespace {

// The working state of one pawn evaluation.
struct PawnWork {
    Bitboard pawns[2];
    Bitboard all;
    Bitboard passers[2];
    Bitboard isolated[2];
    // Holds all pawns of a file with two or more, the front one included, so each of them pays its
    // own penalty.
    Bitboard doubled[2];
    Weight score[2];
    bool queen_side[2];  // a candidate on files a to c that no backward pawn there spoils
};

// Passed pawns: no enemy pawn ahead on the own or a neighbouring file.
void find_passers(PawnWork& w) {
    for (int c = 0; c < 2; ++c) {
        for (Bitboard b = w.pawns[c]; b; b &= b - 1) {
            const int sq = lsb(b);
            if (w.pawns[c ^ 1] & (forward_file[c][sq] | front_span[c][sq])) continue;
            // Only the front-most passed pawn of a file is kept.
            if (w.pawns[c] & forward_file[c][sq]) continue;
            w.passers[c] |= bit_mask[sq];
        }
    }
}

// Unopposed pawns with a supporter and at most one sentry.
void score_candidates(PawnWork& w, PawnSide& s, int c) {
    const int o = c ^ 1;
    for (Bitboard b = w.pawns[c]; b; b &= b - 1) {
        const int sq = lsb(b);
        if ((w.pawns[o] & forward_file[c][sq]) || (w.passers[c] & bit_mask[sq])) continue;
        const int supporters = popcount(w.pawns[c] & rear_span[c][sq]);
        const int sentries = popcount(w.pawns[o] & front_span[c][sq]);
        if (supporters < 1 || sentries > 1) continue;
        s.candidates |= bit_mask[sq];
        if (s.pawn_attack_map & bit_mask[sq]) w.score[c] += CANDIDATE_DEFENDED;
        const int half = passer_rank_bonus[c][rank_of(sq)] / 2;
        // Together with the endgame half that every pawn gets in its placement score, a candidate
        // earns the same rank bonus as a passed pawn.
        w.score[c] += {half, half};
    }
    // Only provisional: scoring the pawns later withdraws it when a backward pawn turns up on
    // these files.
    w.queen_side[c] = (s.candidates & (file_mask[0] | file_mask[1] | file_mask[2])) != 0;
}

// Files with pawns, doubled and isolated pawns, and the advance counts.
void count_files(PawnWork& w, PawnSide& s, int c) {
    const int o = c ^ 1;
    int advance[8];
    for (int f = 0; f < 8; ++f) {
        const Bitboard on_file = w.pawns[c] & file_mask[f];
        if (on_file) {
            s.file_has_pawn[f] = 1;
            if (on_file & (on_file - 1)) w.doubled[c] |= on_file;
            if (!(w.pawns[c] & neighbour_files[f])) w.isolated[c] |= on_file;
        }
        // A file without pawns on these ranks counts 6. Otherwise the count is the free squares
        // between the side's home rank and the first pawn of either colour: a first pawn on
        // relative rank 3 gives 2.
        advance[f] = 6;
        for (int rr = 1; rr <= 6; ++rr) {
            const int sq = relative_square(c, f, rr);
            if (!(w.all & bit_mask[sq])) continue;
            advance[f] = rr - 1;
            const int ahead = sq + (c == 1 ? 8 : -8);
            // An own pawn blocked head-on by an enemy pawn loses one more, so a pawn blocked on
            // its home rank gives -1. The square ahead is always on the board because rr stops at
            // 6.
            if ((w.pawns[c] & bit_mask[sq]) && (w.pawns[o] & bit_mask[ahead])) advance[f] -= 1;
            break;
        }
    }
    s.advance_ac = int8_t(advance[0] + advance[1] + advance[2]);
    s.advance_de = int8_t(advance[3] + advance[4]);
    s.advance_fh = int8_t(advance[5] + advance[6] + advance[7]);
    s.advance_all = int8_t(s.advance_ac + s.advance_de + s.advance_fh);
}

// A pawn that no own pawn beside or behind it can support: backward when an enemy pawn
// controls a square on its way before an own pawn does.
bool is_backward(const PawnEntry& e, int c, int sq) {
    const int forward = c == 1 ? 8 : -8;
    const Bitboard own_map = e.side[c].pawn_attack_map, their_map = e.side[c ^ 1].pawn_attack_map;
    for (int q = sq + forward; q >= 0 && q < 64; q += forward) {
        // Own control is tested first, so a square that both sides attack counts as supported and
        // ends the search.
        if (own_map & bit_mask[q]) return false;
        if (their_map & bit_mask[q]) return true;
    }
    return false;
}

// Each pawn's placement and its weaknesses: passed, supported, backward, doubled, isolated.
void score_pawns(const PawnEntry& e, PawnWork& w, int c) {
    // The branches are exclusive: a passed pawn is never also judged as backward or in phalanx,
    // and those two are considered only for pawns neither doubled nor isolated.
    const int o = c ^ 1;
    const int d = doubled_penalty[popcount(w.pawns[c])];
    Weight& score = w.score[c];
    for (Bitboard b = w.pawns[c]; b; b &= b - 1) {
        const int sq = lsb(b), f = file_of(sq), r = rank_of(sq);
        const int half = passer_rank_bonus[c][r] / 2;
        // Half the rank bonus goes into every pawn's endgame score; a passed pawn gets the half
        // again in both phases. A bonus of 41 would thus give a passer 20 in the middlegame and 40
        // in the endgame.
        const Weight base = {pst[PAWN][c][sq] + pawn_file_mg[f], pawn_file_eg[f] + half};
        const bool is_doubled = w.doubled[c] & bit_mask[sq], is_isolated = w.isolated[c] & bit_mask[sq];
        const bool file_open_for_them = !(w.pawns[o] & file_mask[f]);
        score += base;
        if (w.passers[c] & bit_mask[sq]) {
            score += {half, half};
            if (is_doubled) score += {-(d / 2), -(d / 2)};
            if (is_isolated) score += PASSER_ISOLATED;
        } else if (!is_isolated && !is_doubled) {
            if (w.pawns[c] & neighbour_files[f] & rank_bits(r)) {
                score += PAWN_PHALANX;
            } else if (!(w.pawns[c] & rear_span[c][sq]) && is_backward(e, c, sq)) {
                score += PAWN_BACKWARD;
                if (file_open_for_them) score += BACKWARD_OPEN_FILE;
                if (f <= 2) w.queen_side[c] = false;
            }
        } else if (!is_isolated) {
            score += {-d, -d};
        } else if (!is_doubled) {
            score += PAWN_ISOLATED;
            if (file_open_for_them) score += ISOLATED_OPEN_FILE;
        } else {
            score += {-d, -d};
            score += PAWN_ISOLATED_DOUBLED;
            if (file_open_for_them) score += ISOLATED_DOUBLED_OPEN_FILE;
        }
    }
}

// Space and the shelter records of the three king zones.
void pawn_shelter(const PawnWork& w, PawnSide& s, int c) {
    const int o = c ^ 1;
    s.space = uint8_t(popcount(s.pawn_attack_map & pawn_space_region[c]));
    // The f-file belongs to both the second and the third zone.
    static constexpr int zone_files[3][3] = {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}};
    for (int z = 0; z < 3; ++z) {
        int base = 0, slope = 0;
        for (int f : zone_files[z]) {
            if (w.pawns[c] & bit_mask[relative_square(c, f, 1)])
                base += SHELTER_HOME;
            else if (w.pawns[c] & bit_mask[relative_square(c, f, 2)])
                base += SHELTER_ADVANCED;
            else
                base -= open_file_base[f], slope += open_file_slope[f];

            bool storm = false;
            for (int rr = 1; rr <= 3 && !storm; ++rr)
                if (w.pawns[o] & bit_mask[relative_square(c, f, rr)]) {
                    // Ranks are tried from the home rank outwards and the search stops at the
                    // first hit, so only the enemy pawn nearest the king's side of the board
                    // counts on each file.
                    base += storm_base[rr - 1], slope += STORM_SLOPE;
                    storm = true;
                }
            // With no enemy pawn on the file either, the open-file terms apply a second time if
            // the own shelter was missing too. An enemy pawn beyond relative rank 3 is neither a
            // storm nor an open file.
            if (!storm && !(w.pawns[o] & file_mask[f])) base -= open_file_base[f], slope += open_file_slope[f];
        }
        s.shelter[z] = {int16_t(base), int16_t(slope)};
    }
}

}  // namespace

// Rebuilds and overwrites the slot without looking at what it holds; the probe is the way to reuse
// a stored entry.
PawnEntry& pawn_eval(Position& pos, PlyState& p) {
    PawnEntry& e = eval_tables->pawn_table[uint32_t(p.pawn_key) & eval_tables->pawn_mask];
    pawn_build(pos, p.pawn_key, e);
    return e;
}

// The key is stored as given, so the caller must pass the one that belongs to the pawns in pos.
void pawn_build(const Position& pos, uint64_t pawn_key, PawnEntry& e) {
    PawnWork w{};
    w.pawns[BLACK] = pos.bb[piece_code(PAWN, BLACK)];
    w.pawns[WHITE] = pos.bb[piece_code(PAWN, WHITE)];
    w.all = w.pawns[BLACK] | w.pawns[WHITE];

    // The stages below only set bits and flags in the entry, so remains of the previous placement
    // must go first.
    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.centre_pawns = uint8_t(popcount(w.all & CENTRE_PAWN_SQUARES));
    // Both maps are needed before any scoring, because the backward test reads the opponent's map
    // as well.
    for (int c = 0; c < 2; ++c) e.side[c].pawn_attack_map = pawn_attack_set(w.pawns[c], c);
    find_passers(w);
    for (int c = 0; c < 2; ++c) {
        e.side[c].passers = w.passers[c];
        score_candidates(w, e.side[c], c);
        count_files(w, e.side[c], c);
    }
    for (int c = 0; c < 2; ++c) score_pawns(e, w, c);
    // Compared only after both sides are scored, when the flags are final; if both sides have such
    // a candidate, neither gets the bonus.
    if (w.queen_side[WHITE] && !w.queen_side[BLACK]) w.score[WHITE] += QUEEN_SIDE_CANDIDATE;
    if (w.queen_side[BLACK] && !w.queen_side[WHITE]) w.score[BLACK] += QUEEN_SIDE_CANDIDATE;
    for (int c = 0; c < 2; ++c) {
        pawn_shelter(w, e.side[c], c);
        e.side[c].pawn_mg = int16_t(w.score[c].mg);
        e.side[c].pawn_eg = int16_t(w.score[c].eg);
    }
    e.key = pawn_key;
    e.valid = 1;
}

PawnEntry* pawn_probe(Position& pos, PlyState& p) {
    EvalTables& t = *eval_tables;
    ++t.stats.pawn_probes;
    PawnEntry& e = t.pawn_table[uint32_t(p.pawn_key) & t.pawn_mask];
    // The index uses just the low bits of the key, so the full key is compared to tell colliding
    // placements apart. The valid flag keeps a cleared slot, whose key is 0, from matching a pawn
    // key of 0.
    if (e.valid && e.key == p.pawn_key) return &e;
    ++t.stats.pawn_builds;
    return &pawn_eval(pos, p);
}
