// Builds the king-and-pawn-against-king bitbase by retrograde analysis and writes it twice: as
// the file "kpk.bit" and as a C++ source that compiles it into the engine. Bit `kpk_index` is
// set when the pawn side (White) wins. Impossible positions stay clear.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eval/endgame.h"

namespace {

constexpr int KINGS = 64 * 64;

int file(int sq) { return sq & 7; }
int rank(int sq) { return sq >> 3; }
int distance(int a, int b) { return std::max(std::abs(file(a) - file(b)), std::abs(rank(a) - rank(b))); }

enum Result : uint8_t { UNKNOWN, DRAW, WIN, INVALID };

// King steps from every square, ended by -1.
struct Steps {
    std::array<std::array<int, 9>, 64> to;
    Steps() {
        for (int s = 0; s < 64; ++s) {
            int n = 0;
            for (int t = 0; t < 64; ++t)
                if (distance(s, t) == 1) to[s][n++] = t;
            to[s][n] = -1;
        }
    }
};
const Steps steps;

// A white pawn on p attacks sq.
bool pawn_attacks(int p, int sq) { return rank(sq) == rank(p) + 1 && std::abs(file(sq) - file(p)) == 1; }

// One slice holds every king placement for one pawn square, both sides to move:
// index (strong king * 64 + weak king) * 2 + white to move.
using Slice = std::vector<uint8_t>;

uint8_t initial(int p, int wk, int bk, bool white_to_move) {
    if (wk == bk || wk == p || bk == p || distance(wk, bk) <= 1) return INVALID;
    if (white_to_move) {
        if (pawn_attacks(p, bk)) return INVALID;  // Black would be in check with White to move
        // A pawn that promotes where it cannot be taken wins: a queen, or a rook where the
        // queen would stalemate, beats the bare king.
        const int q = p + 8;
        if (rank(p) == 6 && wk != q && bk != q && (distance(bk, q) > 1 || distance(wk, q) == 1)) return WIN;
        return UNKNOWN;
    }
    bool has_move = false;
    for (const int* t = steps.to[bk].data(); *t >= 0; ++t) {
        if (distance(*t, wk) <= 1 || pawn_attacks(p, *t)) continue;
        if (*t == p) return DRAW;  // the undefended pawn is taken
        has_move = true;
    }
    if (!has_move) return pawn_attacks(p, bk) ? WIN : DRAW;
    return UNKNOWN;
}

// White to move: a win when some move reaches a won position; a draw when none can.
uint8_t white_move(const Slice& slice, const Slice* ahead1, const Slice* ahead2, int p, int wk, int bk) {
    bool unknown = false;
    for (const int* t = steps.to[wk].data(); *t >= 0; ++t) {
        if (*t == p || distance(*t, bk) <= 1) continue;
        const uint8_t r = slice[(*t * 64 + bk) * 2];
        if (r == WIN) return WIN;
        unknown |= r == UNKNOWN;
    }
    // Promotions are settled by the initial classification; a push to the last rank that
    // was not a win there gives up the pawn.
    if (rank(p) < 6 && wk != p + 8 && bk != p + 8) {
        if ((*ahead1)[(wk * 64 + bk) * 2] == WIN) return WIN;
        if (rank(p) == 1 && wk != p + 16 && bk != p + 16 && (*ahead2)[(wk * 64 + bk) * 2] == WIN) return WIN;
    }
    return unknown ? UNKNOWN : DRAW;
}

// Black to move: a draw when some move reaches a drawn position; a win when none can.
uint8_t black_move(const Slice& slice, int p, int wk, int bk) {
    bool unknown = false;
    for (const int* t = steps.to[bk].data(); *t >= 0; ++t) {
        if (distance(*t, wk) <= 1 || pawn_attacks(p, *t) || *t == p) continue;
        const uint8_t r = slice[(wk * 64 + *t) * 2 + 1];
        if (r == DRAW) return DRAW;
        unknown |= r == UNKNOWN;
    }
    return unknown ? UNKNOWN : WIN;
}

void solve(std::vector<Slice>& slices, int p) {
    Slice& slice = slices[p];
    for (int wk = 0; wk < 64; ++wk)
        for (int bk = 0; bk < 64; ++bk)
            for (int stm = 0; stm < 2; ++stm) slice[(wk * 64 + bk) * 2 + stm] = initial(p, wk, bk, stm == 1);
    const Slice* ahead1 = p + 8 < 56 ? &slices[p + 8] : nullptr;
    const Slice* ahead2 = p + 16 < 56 ? &slices[p + 16] : nullptr;
    for (bool changed = true; changed;) {
        changed = false;
        for (int wk = 0; wk < 64; ++wk)
            for (int bk = 0; bk < 64; ++bk) {
                const int i = (wk * 64 + bk) * 2;
                if (slice[i + 1] == UNKNOWN) {
                    slice[i + 1] = white_move(slice, ahead1, ahead2, p, wk, bk);
                    changed |= slice[i + 1] != UNKNOWN;
                }
                if (slice[i] == UNKNOWN) {
                    slice[i] = black_move(slice, p, wk, bk);
                    changed |= slice[i] != UNKNOWN;
                }
            }
    }
    // Whatever no sequence of moves settles is a draw: White cannot force the win.
    for (uint8_t& r : slice)
        if (r == UNKNOWN) r = DRAW;
}

bool write_file(const char* path, const std::vector<uint8_t>& bits) {
    FILE* out = std::fopen(path, "wb");
    if (!out) return false;
    const bool written = std::fwrite(bits.data(), 1, bits.size(), out) == bits.size();
    return std::fclose(out) == 0 && written;
}

bool write_source(const char* path, const std::vector<uint8_t>& bits) {
    FILE* out = std::fopen(path, "w");
    if (!out) return false;
    std::fprintf(out,
                 "// Made by kpkgen: the KPK bitbase compiled into the engine.\n"
                 "#include \"eval/endgame.h\"\n\n"
                 "const uint8_t kpk_builtin[KPK_BYTES] = {\n");
    for (size_t i = 0; i < bits.size(); ++i) std::fprintf(out, "%d,%c", bits[i], i % 32 == 31 ? '\n' : ' ');
    std::fprintf(out, "};\n");
    const bool written = !std::ferror(out);
    return std::fclose(out) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: kpkgen <bitbase file> <C++ source>\n");
        return 2;
    }
    std::vector<Slice> slices(64, Slice(KINGS * 2, INVALID));
    // A pawn only moves forward, so every slice depends only on itself and those ahead.
    for (int p = 55; p >= 8; --p) solve(slices, p);

    std::vector<uint8_t> bits(KPK_BYTES, 0);
    for (int p = 8; p < 56; ++p)
        for (int wk = 0; wk < 64; ++wk)
            for (int bk = 0; bk < 64; ++bk)
                for (int stm = 0; stm < 2; ++stm)
                    if (slices[p][(wk * 64 + bk) * 2 + stm] == WIN) {
                        const int index = kpk_index(stm == 1, p, bk, wk);
                        bits[index >> 3] |= uint8_t(1 << (index & 7));
                    }

    const char* failed = !write_file(argv[1], bits) ? argv[1] : !write_source(argv[2], bits) ? argv[2] : nullptr;
    if (failed) {
        std::fprintf(stderr, "kpkgen: cannot write %s\n", failed);
        return 1;
    }
    return 0;
}
