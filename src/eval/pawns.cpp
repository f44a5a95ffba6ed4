#include "eval/pawns.h"

#include <cstring>
#include <new>

#include "base/output.h"
#include "board/attacks.h"
#include "eval/evaluate.h"
#include "eval/tables.h"

int passer_rank_bonus[2][8] = {{0, 36, 23, 13, 8, 6, 4, 0}, {}};
Bitboard file_mask[8];
Bitboard neighbour_files[8];
Bitboard front_span[2][64];
Bitboard rear_span[2][64];
Bitboard forward_file[2][64];

namespace {

constexpr int doubled_penalty[9] = {0, 0, 30, 25, 18, 15, 11, 9, 6};
constexpr int pawn_file_mg[8] = {-5, 0, 0, 0, 0, 0, 0, -5};
constexpr int pawn_file_eg[8] = {10, 5, 0, 0, 0, 0, 5, 10};
constexpr int open_file_base[8] = {9, 6, 6, 6, 6, 3, 6, 9};
constexpr int open_file_slope[8] = {3, 2, 2, 2, 2, 1, 2, 3};

// Files c to f over a span of ranks (0-based, inclusive).
constexpr Bitboard centre_block(int r_low, int r_high) {
    Bitboard b = 0;
    for (int r = r_low; r <= r_high; ++r) b |= 0x3CULL << (8 * r);
    return b;
}
constexpr Bitboard CENTRE_PAWN_SQUARES = centre_block(2, 5);
constexpr Bitboard space_region[2] = {centre_block(1, 4), centre_block(3, 6)};


Bitboard pawn_attack_set(Bitboard pawns, int c) {
    if (c == 1) return ((pawns & ~FILE_A) << 7) | ((pawns & ~FILE_H) << 9);
    return ((pawns & ~FILE_A) >> 9) | ((pawns & ~FILE_H) >> 7);
}

int relative_square(int c, int file, int rel_rank) { return make_square(file, c == 1 ? rel_rank : 7 - rel_rank); }

}  // namespace

void pawn_tables_init() {
    for (int f = 0; f < 8; ++f) file_mask[f] = FILE_A << f;
    for (int f = 0; f < 8; ++f)
        neighbour_files[f] = (f > 0 ? file_mask[f - 1] : 0) | (f < 7 ? file_mask[f + 1] : 0);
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
constinit thread_local EvalTables* eval_tables = &engine_eval_tables;

namespace {
constexpr long PAWN_DEFAULT_BYTES = 1048576;
constexpr long PAWN_MAX_BYTES = 268435456;
constexpr long PAWN_FALLBACK_ENTRIES = 1024;

// The largest power of two number of entries whose double-size fits the byte count.
long pawn_entries_for(long bytes) {
    long n = 1;
    while (n * 256 <= bytes) n *= 2;
    return n;
}

bool pawn_table_make(EvalTables& t, long n) {
    delete[] t.pawn_table;
    t.pawn_table = new (std::nothrow) PawnEntry[n];
    t.pawn_entries = t.pawn_table ? n : 0;
    t.pawn_mask = t.pawn_table ? uint32_t(n - 1) : 0;
    pawn_table_clear(t);
    return t.pawn_table != nullptr;
}
}  // namespace

bool pawn_table_alloc(EvalTables& t, long bytes) {
    if (bytes < 1 || bytes > PAWN_MAX_BYTES) bytes = PAWN_DEFAULT_BYTES;
    t.pawn_bytes = bytes;
    return pawn_table_make(t, pawn_entries_for(bytes));
}

void pawn_table_clear(EvalTables& t) {
    if (t.pawn_table) std::memset(static_cast<void*>(t.pawn_table), 0, t.pawn_entries * sizeof(PawnEntry));
}

bool pawn_alloc(long bytes) {
    EvalTables& t = *eval_tables;
    if (bytes < 1 || bytes > PAWN_MAX_BYTES) bytes = PAWN_DEFAULT_BYTES;
    const long n = pawn_entries_for(bytes);
    output_diag("%d Kbytes pawn hash memory (%d entries of %d bytes)", int(n * 128 / 1024), int(n), 128);
    if (pawn_table_alloc(t, bytes)) return true;
    output_diag("Can't allocate pawn hash memory: %d bytes", int(n * 128));
    output_diag("%d Kbytes pawn hash memory", 128);
    if (pawn_table_make(t, PAWN_FALLBACK_ENTRIES)) return true;
    output_diag("Can't allocate pawn hash memory: %d bytes", int(PAWN_FALLBACK_ENTRIES * 128));
    return false;
}

long pawn_alloc_size() { return eval_tables->pawn_bytes; }

void pawn_clear() { pawn_table_clear(*eval_tables); }

PawnEntry& pawn_eval(Position& pos, PlyState& p) {
    PawnEntry& e = eval_tables->pawn_table[uint32_t(p.pawn_key) & eval_tables->pawn_mask];
    const Bitboard pawns[2] = {pos.bb[piece_code(PAWN, 0)], pos.bb[piece_code(PAWN, 1)]};
    const Bitboard all_pawns = pawns[0] | pawns[1];
    int mg[2] = {0, 0}, eg[2] = {0, 0};
    Bitboard passers[2] = {0, 0}, isolated[2] = {0, 0}, doubled[2] = {0, 0};
    bool queen_side[2];

    std::memset(static_cast<void*>(&e), 0, sizeof e);
    e.centre_pawns = uint8_t(popcount(all_pawns & CENTRE_PAWN_SQUARES));
    for (int c = 0; c < 2; ++c) e.side[c].pawn_attack_map = pawn_attack_set(pawns[c], c);

    for (int c = 0; c < 2; ++c) {
        for (Bitboard b = pawns[c]; b; b &= b - 1) {
            int sq = lsb(b);
            if (pawns[c ^ 1] & (forward_file[c][sq] | front_span[c][sq])) continue;
            // Only the front-most passed pawn of a file is kept.
            if (pawns[c] & forward_file[c][sq]) continue;
            passers[c] |= bit_mask[sq];
        }
    }

    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1;
        PawnSide& s = e.side[c];
        s.passers = passers[c];
        for (Bitboard b = pawns[c]; b; b &= b - 1) {
            int sq = lsb(b);
            if ((pawns[o] & forward_file[c][sq]) || (passers[c] & bit_mask[sq])) continue;
            int supporters = popcount(pawns[c] & rear_span[c][sq]);
            int sentries = popcount(pawns[o] & front_span[c][sq]);
            if (supporters < 1 || sentries > 1) continue;
            s.candidates |= bit_mask[sq];
            if (s.pawn_attack_map & bit_mask[sq]) mg[c] += 3, eg[c] += 3;
            mg[c] += passer_rank_bonus[c][rank_of(sq)] / 2;
            eg[c] += passer_rank_bonus[c][rank_of(sq)] / 2;
        }
        queen_side[c] = (s.candidates & (file_mask[0] | file_mask[1] | file_mask[2])) != 0;

        int advance[8];
        for (int f = 0; f < 8; ++f) {
            Bitboard on_file = pawns[c] & file_mask[f];
            if (on_file) {
                s.file_has_pawn[f] = 1;
                if (on_file & (on_file - 1)) doubled[c] |= on_file;
                if (!(pawns[c] & neighbour_files[f])) isolated[c] |= on_file;
            }
            advance[f] = 6;
            for (int rr = 1; rr <= 6; ++rr) {
                int sq = relative_square(c, f, rr);
                if (!(all_pawns & bit_mask[sq])) continue;
                advance[f] = rr - 1;
                int ahead = sq + (c == 1 ? 8 : -8);
                if ((pawns[c] & bit_mask[sq]) && (pawns[o] & bit_mask[ahead])) advance[f] -= 1;
                break;
            }
        }
        s.advance_ac = int8_t(advance[0] + advance[1] + advance[2]);
        s.advance_de = int8_t(advance[3] + advance[4]);
        s.advance_fh = int8_t(advance[5] + advance[6] + advance[7]);
        s.advance_all = int8_t(s.advance_ac + s.advance_de + s.advance_fh);
    }

    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1;
        const int forward = c == 1 ? 8 : -8;
        const int d = doubled_penalty[popcount(pawns[c])];
        const Bitboard own_map = e.side[c].pawn_attack_map, their_map = e.side[o].pawn_attack_map;
        for (Bitboard b = pawns[c]; b; b &= b - 1) {
            const int sq = lsb(b), f = file_of(sq), r = rank_of(sq);
            const int base_mg = pst[PAWN][c][sq] + pawn_file_mg[f];
            const int half = passer_rank_bonus[c][r] / 2;
            const int base_eg = pawn_file_eg[f] + half;
            const bool is_doubled = doubled[c] & bit_mask[sq], is_isolated = isolated[c] & bit_mask[sq];
            const bool file_open_for_them = !(pawns[o] & file_mask[f]);
            if (passers[c] & bit_mask[sq]) {
                mg[c] += base_mg + half;
                eg[c] += base_eg + half;
                if (is_doubled) mg[c] -= d / 2, eg[c] -= d / 2;
                if (is_isolated) mg[c] -= 10, eg[c] -= 5;
            } else if (!is_isolated && !is_doubled) {
                if (pawns[c] & neighbour_files[f] & rank_bits(r)) {
                    mg[c] += base_mg + 3;
                    eg[c] += base_eg + 3;
                } else if (pawns[c] & rear_span[c][sq]) {
                    mg[c] += base_mg;
                    eg[c] += base_eg;
                } else {
                    bool backward = false;
                    for (int q = sq + forward; q >= 0 && q < 64; q += forward) {
                        if (own_map & bit_mask[q]) break;
                        if (their_map & bit_mask[q]) {
                            backward = true;
                            break;
                        }
                    }
                    if (backward) {
                        mg[c] += base_mg - 7 - (file_open_for_them ? 7 : 0);
                        eg[c] += base_eg - 7;
                        if (f <= 2) queen_side[c] = false;
                    } else {
                        mg[c] += base_mg;
                        eg[c] += base_eg;
                    }
                }
            } else if (!is_isolated) {
                mg[c] += base_mg - d;
                eg[c] += base_eg - d;
            } else if (!is_doubled) {
                mg[c] += base_mg - 10 - (file_open_for_them ? 6 : 0);
                eg[c] += base_eg - 2 - (file_open_for_them ? 1 : 0);
            } else {
                mg[c] += base_mg - d - 5 - (file_open_for_them ? 3 : 0);
                eg[c] += base_eg - d - 2 - (file_open_for_them ? 1 : 0);
            }
        }
    }
    if (queen_side[1] && !queen_side[0]) mg[1] += 7;
    if (queen_side[0] && !queen_side[1]) mg[0] += 7;

    for (int c = 0; c < 2; ++c) {
        const int o = c ^ 1;
        PawnSide& s = e.side[c];
        s.space = uint8_t(popcount(s.pawn_attack_map & space_region[c]));
        static constexpr int zone_files[3][3] = {{0, 1, 2}, {3, 4, 5}, {5, 6, 7}};
        for (int z = 0; z < 3; ++z) {
            int base = 0, slope = 0;
            for (int f : zone_files[z]) {
                if (pawns[c] & bit_mask[relative_square(c, f, 1)]) base += 6;
                else if (pawns[c] & bit_mask[relative_square(c, f, 2)]) base += 3;
                else base -= open_file_base[f], slope += open_file_slope[f];

                if (pawns[o] & bit_mask[relative_square(c, f, 1)]) base -= 40, slope += 1;
                else if (pawns[o] & bit_mask[relative_square(c, f, 2)]) base -= 20, slope += 1;
                else if (pawns[o] & bit_mask[relative_square(c, f, 3)]) base -= 7, slope += 1;
                else if (!(pawns[o] & file_mask[f])) base -= open_file_base[f], slope += open_file_slope[f];
            }
            s.shelter[z] = {int16_t(base), int16_t(slope)};
        }
        s.pawn_mg = int16_t(mg[c]);
        s.pawn_eg = int16_t(eg[c]);
    }
    e.key = p.pawn_key;
    e.valid = 1;
    return e;
}

PawnEntry* pawn_probe(Position& pos, PlyState& p) {
    EvalTables& t = *eval_tables;
    ++t.stats.hphit;
    PawnEntry& e = t.pawn_table[uint32_t(p.pawn_key) & t.pawn_mask];
    if (e.valid && e.key == p.pawn_key) return &e;
    ++t.stats.hpeval;
    return &pawn_eval(pos, p);
}
