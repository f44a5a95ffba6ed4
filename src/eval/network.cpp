// The network: reading and checking its file, the built-in net, the first layer's sums kept per
// ply and brought up to date by moves, and the output, with AVX-512, AVX2 and plain code.
#include "eval/network.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#include "base/files.h"
#include "base/output.h"
#include "board/attacks.h"

// The built-in net's file, compiled in from net/velkor.vknn at build time.
extern const unsigned char embedded_net_bytes[];
extern const size_t embedded_net_bytes_size;

// Points into `owned` and is null until a net is installed. Installing another frees the former
// one, so a pointer or reference taken earlier must not be used after a load.
const Network* active_network = nullptr;

namespace {

constexpr uint32_t FNV_BASIS = 2166136261u;
constexpr uint32_t FNV_PRIME = 16777619u;
// With QA at most 255, a clamped sum times a weight stays within 255 * 127 = 32385, which fits an
// int16; half_output multiplies in 16 bits and depends on it.
constexpr int32_t OUTPUT_WEIGHT_MAX = 127;
constexpr int64_t INT32_LIMIT = 2147483647;
constexpr int64_t INT16_LIMIT = 32767;
// A score the net gives stays clear of the tablebases' and the mates' scores.
constexpr int NET_SCORE_LIMIT = 16000;

uint32_t read_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int16_t read_i16(const uint8_t* p) { return int16_t(uint16_t(p[0] | p[1] << 8)); }

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void put_i16(std::vector<uint8_t>& out, int16_t v) {
    out.push_back(uint8_t(uint16_t(v)));
    out.push_back(uint8_t(uint16_t(v) >> 8));
}

bool refuse(char* reason, size_t size, const char* text) {
    std::snprintf(reason, size, "%s", text);
    return false;
}

// The bounds a net's sums stay within, so that no int16 sum and no int32 output can overflow.
bool within_sum_bounds(const NetWeights& w, char* reason, size_t size) {
    const uint32_t h = w.hidden;
    int64_t output_total = 0;  // of the output with the largest
    for (uint32_t o = 0; o < w.output_buckets; ++o) {
        int64_t total = 0;
        for (uint32_t i = 2 * h * o; i < 2 * h * (o + 1); ++i) {
            const int32_t ow = w.output_weights[i];
            if (ow > OUTPUT_WEIGHT_MAX || ow < -OUTPUT_WEIGHT_MAX) {
                std::snprintf(reason, size, "output weight %" PRIu32 " is %d, beyond +-127", i, int(ow));
                return false;
            }
            total += ow < 0 ? -ow : ow;
        }
        output_total = std::max(output_total, total);
    }
    for (uint32_t i = 0; i < h; ++i) {
        int64_t widest = 0;
        for (uint32_t f = 0; f < NET_INPUTS * w.buckets; ++f) {
            const int64_t x = w.input_weights[size_t(f) * h + i];
            widest = std::max(widest, x < 0 ? -x : x);
        }
        const int64_t b = w.input_bias[i];
        // Each man turns on one input per view, so a unit's sum is at most its bias plus the
        // widest row entry once for every man. The widest entry is sought over all king buckets,
        // as any of them may be in use.
        if ((b < 0 ? -b : b) + NET_MEN_MAX * widest > INT16_LIMIT) {
            std::snprintf(reason, size, "hidden unit %" PRIu32 "'s sum could overflow 16 bits", i);
            return false;
        }
    }
    const int64_t qa = w.qa;
    // A unit contributes at most QA times its weight, or QA squared when the activation squares.
    // With QA 255 and squaring, an output's absolute weights may total 33025: 65025 * 33025 still
    // fits in 32 bits, and one more does not.
    const int64_t worst = (w.activation == NET_SQUARED_CLIPPED_RELU ? qa * qa : qa) * output_total;
    if (worst > INT32_LIMIT) return refuse(reason, size, "the output's sum could overflow 32 bits");
    return true;
}

// The net's layers in one aligned block, freed with it.
struct OwnedNetwork {
    Network net;
    std::unique_ptr<int16_t, decltype(&std::free)> block{nullptr, &std::free};
};
std::unique_ptr<OwnedNetwork> owned;
// Counts the nets installed, from 1. A NetStack remembers the number, which shows that its sums
// are stale even when the new net has the same size; 0 is left for a stack without sums.
uint64_t generations = 0;

constexpr size_t round_up(size_t bytes, size_t to) { return (bytes + to - 1) / to * to; }

int16_t* aligned_int16(size_t count) {
    // aligned_alloc wants a size that is a multiple of the alignment: 50 values are 100 bytes,
    // rounded up to 128.
    return static_cast<int16_t*>(std::aligned_alloc(64, round_up(count * sizeof(int16_t), 64)));
}

// The view's king place of each square: the bucket and the file flip that its features take.
void place_kings(const NetWeights& w, Network& net) {
    net.bucketed = w.buckets > 1 || w.mirror;
    for (int v = 0; v < 2; ++v)
        for (int sq = 0; sq < 64; ++sq) {
            // Black's view flips the ranks with ^ 56. With mirroring, a king on files a to d is
            // carried to h to e by ^ 7, and the map is read at that square. The low three bits
            // keep the flip and the rest the bucket: White's king on c1 (2) is read at f1 (5), and
            // bucket 3 gives 3 << 3 | 7 = 31.
            const int seen = v == 0 ? sq : sq ^ 56, flip = w.mirror && (seen & 7) < 4 ? 7 : 0;
            net.king_place[v][sq] = uint16_t(w.bucket_map[seen ^ flip] << 3 | flip);
        }
}

bool install(const NetWeights& w, uint32_t checksum) {
    // Built aside and swapped in last, so a failed allocation leaves the net in use as it was.
    auto next = std::make_unique<OwnedNetwork>();
    const size_t h = w.hidden, inputs = size_t(NET_INPUTS) * w.buckets * h;
    // The input rows of all king buckets come first, then h biases, then 2 * h weights for each
    // output bucket; the copies and pointers below follow this layout.
    next->block.reset(aligned_int16(inputs + h + 2 * h * w.output_buckets));
    if (!next->block) return false;
    int16_t* const base = next->block.get();
    std::copy(w.input_weights.begin(), w.input_weights.end(), base);
    std::copy(w.input_bias.begin(), w.input_bias.end(), base + inputs);
    std::copy(w.output_weights.begin(), w.output_weights.end(), base + inputs + h);
    const uint64_t generation = ++generations;
    // A multiplication by an odd number keeps every net's salt apart, and none is 0.
    const uint64_t salt = uint64_t(uint32_t(generation * 2654435761u)) << 32;
    Network& net = next->net;
    net = Network{};
    net.hidden = w.hidden;
    net.activation = w.activation;
    net.qa = int32_t(w.qa);
    net.qb = int32_t(w.qb);
    net.scale = int32_t(w.scale);
    net.input_weights = base;
    net.input_bias = base + inputs;
    net.output_weights = base + inputs + h;
    std::copy(w.output_bias.begin(), w.output_bias.end(), net.output_bias.begin());
    net.checksum = checksum;
    net.cache_salt = salt;
    net.generation = generation;
    net.buckets = w.buckets;
    net.mirror = w.mirror;
    net.output_buckets = w.output_buckets;
    for (int men = 0; men <= NET_MEN_MAX; ++men)
        net.output_of_men[size_t(men)] = uint8_t(net_output_bucket(men, w.output_buckets));
    place_kings(w, net);
    // This frees the former net, so active_network has to change right after it, and no evaluation
    // may be running on the old one.
    owned = std::move(next);
    active_network = &owned->net;
    return true;
}

// Feature index by view (0 White, 1 Black), piece code and square.
int feature_table[2][16][64];

void feature_table_init() {
    for (int v = 0; v < 2; ++v)
        for (int code = 0; code < 12; ++code)
            for (int sq = 0; sq < 64; ++sq) {
                // The format counts White as 0 and its kinds from pawn to king, the engine the other way.
                const int colour = colour_of(code) == WHITE ? 0 : 1, kind = PAWN - type_of(code);
                // Own men take indexes 0 to 383 and enemy men 384 to 767, in blocks of 64 squares
                // by kind. A Black pawn on e7 (52) is 52 ^ 56 = 12 for Black and 384 + 52 = 436
                // for White. A White pawn on e2 is also 12 for White, so both views can share one
                // set of weights.
                feature_table[v][code][sq] = (colour == v ? 0 : 384) + 64 * kind + (v == 0 ? sq : sq ^ 56);
            }
}

int view_colour(int v) { return v == 0 ? WHITE : BLACK; }

// The place of view v's inputs on the board: its own king's square's.
uint16_t king_place(const Network& net, const Position& pos, int v) {
    const Bitboard king = pos.bb[piece_code(KING, view_colour(v))];
    return net.king_place[v][king ? lsb(king) : 0];
}

// The first-layer row of a man for view v with its king at `place`.
const int16_t* feature_row(const Network& net, int v, uint16_t place, int code, int sq) {
    // The place unpacks into bucket and file flip: 31 means bucket 3, whose rows start at feature
    // 3 * 768 = 2304, and squares flipped by 7. The table already holds the rank flip; the two
    // change different bits of the square, so their order does not matter.
    const size_t f = size_t(place >> 3) * NET_INPUTS + size_t(feature_table[v][code][sq ^ (place & 7)]);
    return net.input_weights + f * net.hidden;
}

// The vector code: one register of int16 lanes and the few operations the net needs, chosen
// by the instruction set the build allows; every path gives the same integers.
#if defined(__AVX2__)
inline int32_t total256(__m256i v) {
    // Folds eight 32-bit lanes into four, two and one: 0x4E swaps the halves, 0xB1 swaps
    // neighbours, and the sum ends in the lowest lane.
    __m128i s = _mm_add_epi32(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0x4E));
    s = _mm_add_epi32(s, _mm_shuffle_epi32(s, 0xB1));
    return _mm_cvtsi128_si32(s);
}
#endif
#if defined(__AVX512BW__)
using Vec = __m512i;
// net_decode accepts only hidden sizes that are multiples of 32, so loops in steps of LANES end
// exactly at h and need no tail.
constexpr uint32_t LANES = 32;
inline Vec vload(const int16_t* p) { return _mm512_loadu_si512(p); }
inline void vstore(int16_t* p, Vec v) { _mm512_storeu_si512(p, v); }
inline Vec vadd(Vec a, Vec b) { return _mm512_add_epi16(a, b); }
inline Vec vsub(Vec a, Vec b) { return _mm512_sub_epi16(a, b); }
inline Vec vclamp(Vec v, Vec top) { return _mm512_min_epi16(_mm512_max_epi16(v, _mm512_setzero_si512()), top); }
inline Vec vsplat(int x) { return _mm512_set1_epi16(int16_t(x)); }
inline Vec vmullo(Vec a, Vec b) { return _mm512_mullo_epi16(a, b); }
inline Vec vmadd(Vec a, Vec b) { return _mm512_madd_epi16(a, b); }
inline Vec vadd32(Vec a, Vec b) { return _mm512_add_epi32(a, b); }
inline Vec vzero() { return _mm512_setzero_si512(); }
// Halves taken by masked extracts: g++ 12 warns of an undefined value in the plain ones.
inline int32_t vtotal(Vec v) {
    return total256(_mm256_add_epi32(_mm512_maskz_extracti64x4_epi64(0xF, v, 0),
                                     _mm512_maskz_extracti64x4_epi64(0xF, v, 1)));
}
#elif defined(__AVX2__)
using Vec = __m256i;
constexpr uint32_t LANES = 16;
inline Vec vload(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void vstore(int16_t* p, Vec v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline Vec vadd(Vec a, Vec b) { return _mm256_add_epi16(a, b); }
inline Vec vsub(Vec a, Vec b) { return _mm256_sub_epi16(a, b); }
inline Vec vclamp(Vec v, Vec top) { return _mm256_min_epi16(_mm256_max_epi16(v, _mm256_setzero_si256()), top); }
inline Vec vsplat(int x) { return _mm256_set1_epi16(int16_t(x)); }
inline Vec vmullo(Vec a, Vec b) { return _mm256_mullo_epi16(a, b); }
inline Vec vmadd(Vec a, Vec b) { return _mm256_madd_epi16(a, b); }
inline Vec vadd32(Vec a, Vec b) { return _mm256_add_epi32(a, b); }
inline Vec vzero() { return _mm256_setzero_si256(); }
inline int32_t vtotal(Vec v) { return total256(v); }
#endif

// out = in + the rows of `add` - the rows of `sub`, over h units.
template <int ADDS, int SUBS>
void shift_sums(const int16_t* in, int16_t* out, const int16_t* const* add, const int16_t* const* sub, uint32_t h) {
#if defined(__AVX2__)
    for (uint32_t i = 0; i < h; i += LANES) {
        // Each block is loaded before it is stored, so in and out may be the same array, as in
        // view_sums. The lanes wrap around: a value between the additions and subtractions may
        // leave the int16 range and still end on the exact sum, which within_sum_bounds keeps in
        // range.
        Vec x = vload(in + i);
        for (int a = 0; a < ADDS; ++a) x = vadd(x, vload(add[a] + i));
        for (int s = 0; s < SUBS; ++s) x = vsub(x, vload(sub[s] + i));
        vstore(out + i, x);
    }
#else
    for (uint32_t i = 0; i < h; ++i) {
        int x = in[i];
        for (int a = 0; a < ADDS; ++a) x += add[a][i];
        for (int s = 0; s < SUBS; ++s) x -= sub[s][i];
        out[i] = int16_t(x);
    }
#endif
}

// The activated sums of one view against their half of the output weights.
int32_t half_output(const Network& net, const int16_t* sums, const int16_t* weights) {
    const uint32_t h = net.hidden;
#if defined(__AVX2__)
    const Vec top = vsplat(net.qa);
    Vec total = vzero();
    for (uint32_t i = 0; i < h; i += LANES) {
        const Vec x = vclamp(vload(sums + i), top), w = vload(weights + i);
        // The weight is multiplied in before the second x, because x * x can reach 65025 and would
        // not fit 16 bits. For x = 100 and w = -50 this is -5000 * 100 = -500000. vmadd adds
        // neighbouring products into 32-bit lanes, where they have room.
        total = vadd32(total, net.activation == NET_SQUARED_CLIPPED_RELU ? vmadd(vmullo(x, w), x) : vmadd(x, w));
    }
    return vtotal(total);
#else
    int32_t total = 0;
    for (uint32_t i = 0; i < h; ++i) {
        const int32_t x = std::clamp(int32_t(sums[i]), 0, net.qa);
        total += net.activation == NET_SQUARED_CLIPPED_RELU ? int32_t(int16_t(x * weights[i])) * x : x * weights[i];
    }
    return total;
#endif
}

// The men a move lifts and sets down, as piece codes and squares.
struct MenMoved {
    int added[2][2];  // {code, square}
    int removed[2][2];
    // Ordinary moves and promotions add one man and remove one, or two with a capture; castling
    // adds two and removes two. follow_move picks its row loop by these counts.
    int adds;
    int removes;
};

MenMoved men_moved(const Position& pos, Move m, int us) {
    MenMoved d{};
    const int from = move_from(m), to = move_to(m), piece = move_piece(m), captured = move_captured(m);
    const auto add = [&](int code, int sq) { d.added[d.adds][0] = code, d.added[d.adds++][1] = sq; };
    const auto remove = [&](int code, int sq) { d.removed[d.removes][0] = code, d.removed[d.removes++][1] = sq; };
    if (piece < MV_CASTLE) {
        remove(piece, from);
        add(piece, to);
    } else if (piece < MV_PROMOTE) {
        const bool king_side = castles_king_side(to);
        remove(piece_code(KING, us), from);
        // The rook's start square is looked up in the position's castling data rather than taken
        // as a corner. The return below skips the capture handling.
        remove(piece_code(ROOK, us), castle_rook_square(pos.castling, us, to));
        add(piece_code(KING, us), to);
        add(piece_code(ROOK, us), make_square(castle_rook_file(king_side), rank_of(to)));
        return d;
    } else {
        constexpr int PROMO_TYPE[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
        remove(piece_code(PAWN, us), from);
        add(piece_code(PROMO_TYPE[move_promo(m)], us), to);
    }
    // An en passant victim stands behind the target square: White taking on d6 (43) lifts the pawn
    // from d5 (35). A capture field of 0 lifts nothing.
    if (captured >= EP_CAPTURE)
        remove(piece_code(PAWN, us ^ 1), us == WHITE ? to - 8 : to + 8);
    else if (captured)
        remove(captured, to);
    return d;
}

// The squares the king of `colour` leaves and reaches in d; false when it is not among the men moved.
bool king_moved(const MenMoved& d, int colour, int& from, int& to) {
    const int king = piece_code(KING, colour);
    from = to = -1;
    for (int i = 0; i < d.removes; ++i)
        if (d.removed[i][0] == king) from = d.removed[i][1];
    for (int i = 0; i < d.adds; ++i)
        if (d.added[i][0] == king) to = d.added[i][1];
    return from >= 0;
}

// The record at ply k from its parent's and the move that led to it, each view with its king at
// place[v]. A view whose king changes place cannot follow the move: it is marked in `afresh`, and
// the records from there on stay pending (the board of the last one computes that view in full).
void follow_move(const Network& net, const Position& pos, NetStack& s, int k, const uint16_t place[2],
                 bool afresh[2]) {
    const uint32_t h = net.hidden;
    const int16_t* const parent = s.sums + size_t(k - 1) * 2 * h;
    int16_t* const child = s.sums + size_t(k) * 2 * h;
    ++s.updates;
    // A null move leaves the men alone, so both views carry over. For a view already marked in
    // `afresh` the copied sums are not usable, and the pending state keeps them from being taken
    // as a starting point.
    if (s.move[k] == NO_MOVE) {
        std::memcpy(child, parent, 2 * h * sizeof(int16_t));
        s.state[k] = afresh[0] || afresh[1] ? NET_PENDING : NET_READY;
        return;
    }
    const MenMoved d = men_moved(pos, s.move[k], s.mover[k]);
    for (int v = 0; v < 2; ++v) {
        int from, to;
        // Only the mover's view can lose its place, since a place depends on the view's own king.
        // A king step that keeps bucket and flip leaves the place equal and is followed like any
        // other move.
        if (net.bucketed && !afresh[v] && s.mover[k] == view_colour(v) && king_moved(d, s.mover[k], from, to))
            afresh[v] = net.king_place[v][from] != net.king_place[v][to];
        if (afresh[v]) continue;
        const int16_t* add[2];
        const int16_t* sub[2];
        for (int i = 0; i < d.adds; ++i) add[i] = feature_row(net, v, place[v], d.added[i][0], d.added[i][1]);
        for (int i = 0; i < d.removes; ++i) sub[i] = feature_row(net, v, place[v], d.removed[i][0], d.removed[i][1]);
        const int16_t* in = parent + v * h;
        int16_t* out = child + v * h;
        if (d.adds == 2)
            shift_sums<2, 2>(in, out, add, sub, h);
        else if (d.removes == 2)
            shift_sums<1, 2>(in, out, add, sub, h);
        else
            shift_sums<1, 1>(in, out, add, sub, h);
    }
    s.state[k] = afresh[0] || afresh[1] ? NET_PENDING : NET_READY;
}

// The sums of view v of the board, computed in full.
void view_sums(const Network& net, const Position& pos, int v, int16_t* sums) {
    const uint32_t h = net.hidden;
    const uint16_t place = king_place(net, pos, v);
    std::memcpy(sums, net.input_bias, h * sizeof(int16_t));
    for (int code = 0; code < 12; ++code)
        for (Bitboard b = pos.bb[code]; b; b &= b - 1) {
            const int16_t* row[1] = {feature_row(net, v, place, code, lsb(b))};
            shift_sums<1, 0>(sums, sums, row, nullptr, h);
        }
}

// The thread's stack made ready for the net: sized for it, and emptied of another net's sums.
NetStack& stack_for(const Network& net) {
    NetStack& s = eval_tables->net;
    if (s.generation == net.generation) return s;
    if (s.hidden != net.hidden) {
        std::free(s.sums);
        std::free(s.king_sums);
        // Buffers are kept between nets of equal hidden size. Each ply holds two views of h sums,
        // and king_sums one set for each view and king place.
        s.sums = aligned_int16(size_t(MAX_PLY) * 2 * net.hidden);
        s.king_sums = aligned_int16(size_t(2) * NET_KING_PLACES * net.hidden);
        if (!s.sums || !s.king_sums) {
            output_diag("%s", "no memory for the network's sums");
            std::abort();
        }
        s.hidden = net.hidden;
    }
    // Sums made under another net could still look ready with a matching key, so all states are
    // cleared even when the buffers stay.
    std::memset(s.state, NET_EMPTY, sizeof(s.state));
    std::memset(s.king_ready, 0, sizeof(s.king_ready));
    s.generation = net.generation;
    return s;
}

// View v's sums of the board for a king that changed place: from the sums last computed for
// that place, with the men that came and went since.
void king_view_sums(const Network& net, const Position& pos, NetStack& s, int v, int16_t* out) {
    static_assert(NET_KING_PLACES == 2 * NET_BUCKETS_MAX);
    const uint32_t h = net.hidden;
    const uint16_t place = king_place(net, pos, v);
    // Two slots for each bucket, unflipped and flipped: place 31 is bucket 3 with the flip, slot 3
    // * 2 + 1 = 7. A slot's sums hold rows of a single place, which is why they can be corrected
    // man by man.
    const int slot = (place >> 3) * 2 + ((place & 7) != 0);
    int16_t* const sums = s.king_sums + (size_t(v) * NET_KING_PLACES + size_t(slot)) * h;
    Bitboard* const men = s.king_men[v][slot];
    if (!s.king_ready[v][slot]) {
        view_sums(net, pos, v, sums);
        std::copy(pos.bb, pos.bb + 12, men);
        s.king_ready[v][slot] = true;
    } else {
        for (int code = 0; code < 12; ++code) {
            // Takes out the men that stood on the slot's remembered board and are gone, then adds
            // those that have come. The cost follows the number of differences, not the number of
            // men.
            for (Bitboard b = men[code] & ~pos.bb[code]; b; b &= b - 1) {
                const int16_t* row[1] = {feature_row(net, v, place, code, lsb(b))};
                shift_sums<0, 1>(sums, sums, nullptr, row, h);
            }
            for (Bitboard b = pos.bb[code] & ~men[code]; b; b &= b - 1) {
                const int16_t* row[1] = {feature_row(net, v, place, code, lsb(b))};
                shift_sums<1, 0>(sums, sums, row, nullptr, h);
            }
            men[code] = pos.bb[code];
        }
    }
    std::memcpy(out, sums, h * sizeof(int16_t));
}

void refresh_record(const Network& net, const Position& pos, NetStack& s, int k) {
    // Right only while the board stands at ply k, since the sums come from the board and not from
    // the record.
    net_full_sums(net, pos, s.sums + size_t(k) * 2 * net.hidden);
    s.state[k] = NET_READY;
    s.key[k] = pos.ply[k].key;
    ++s.refreshes;
}

}  // namespace

uint32_t net_checksum(const uint8_t* data, size_t size) {
    uint32_t h = FNV_BASIS;
    for (size_t i = 0; i < size; ++i) h = (h ^ data[i]) * FNV_PRIME;
    return h;
}

// The oldest version that holds the net, so that a net without the newer parts reads as before.
uint32_t net_version(const NetWeights& w) {
    if (w.output_buckets > 1) return NET_VERSION_OUTPUT_BUCKETS;
    return w.buckets == 1 && !w.mirror ? NET_VERSION_PLAIN : NET_VERSION_BUCKETS;
}

size_t net_file_size_of(uint32_t version, const NetWeights& w) {
    return version == NET_VERSION_PLAIN     ? net_file_size(w.hidden)
           : version == NET_VERSION_BUCKETS ? net_file_size(w.hidden, w.buckets)
                                            : net_file_size(w.hidden, w.buckets, w.output_buckets);
}

std::vector<uint8_t> net_encode(const NetWeights& w) {
    std::vector<uint8_t> out;
    // The order written here is the one net_decode reads. A plain net with 32 hidden units takes
    // 32 bytes of header, 49152 of input weights, 64 of biases, 128 of output weights, 4 of output
    // bias and 4 of checksum, 49384 in all.
    const uint32_t version = net_version(w);
    out.reserve(net_file_size_of(version, w));
    for (char c : {'V', 'K', 'N', 'N'}) out.push_back(uint8_t(c));
    for (uint32_t v : {version, NET_INPUTS, w.hidden, w.activation, w.qa, w.qb, w.scale}) put_u32(out, v);
    if (version != NET_VERSION_PLAIN) {
        put_u32(out, w.buckets);
        put_u32(out, w.mirror);
        out.insert(out.end(), w.bucket_map.begin(), w.bucket_map.end());
    }
    if (version == NET_VERSION_OUTPUT_BUCKETS) put_u32(out, w.output_buckets);
    for (int16_t v : w.input_weights) put_i16(out, v);
    for (int16_t v : w.input_bias) put_i16(out, v);
    for (uint32_t o = 0; o < w.output_buckets; ++o) {
        for (uint32_t i = 2 * w.hidden * o; i < 2 * w.hidden * (o + 1); ++i) put_i16(out, w.output_weights[i]);
        put_u32(out, uint32_t(w.output_bias[o]));
    }
    put_u32(out, net_checksum(out.data(), out.size()));
    return out;
}

bool net_decode(const uint8_t* data, size_t size, NetWeights& w, char* reason, size_t reason_size) {
    if (size < NET_HEADER_BYTES) {
        std::snprintf(reason, reason_size, "%zu bytes, too short for the header", size);
        return false;
    }
    if (std::memcmp(data, "VKNN", 4) != 0) return refuse(reason, reason_size, "not a network file (no VKNN magic)");
    const uint32_t version = read_u32(data + 4), inputs = read_u32(data + 8);
    w.hidden = read_u32(data + 12);
    w.activation = read_u32(data + 16);
    w.qa = read_u32(data + 20);
    w.qb = read_u32(data + 24);
    w.scale = read_u32(data + 28);
    // These are checked before a size is derived from them, so the hidden size is bounded by the
    // time it enters the expected file size. The first bad field in this order gives the reason.
    const struct {
        bool bad;
        const char* what;
        uint32_t value;
    } fields[] = {
        {version < NET_VERSION_PLAIN || version > NET_VERSION_OUTPUT_BUCKETS, "version %" PRIu32 ", not 1, 2 or 3",
         version},
        {inputs != NET_INPUTS, "%" PRIu32 " inputs, not 768", inputs},
        {w.hidden < NET_HIDDEN_MIN || w.hidden > NET_HIDDEN_MAX || w.hidden % NET_HIDDEN_STEP != 0,
         "hidden size %" PRIu32 ", not a multiple of 32 from 32 to 2048", w.hidden},
        {w.activation > NET_SQUARED_CLIPPED_RELU, "activation %" PRIu32 ", not 0 or 1", w.activation},
        {w.qa < 1 || w.qa > 255, "QA %" PRIu32 ", not within 1..255", w.qa},
        {w.qb < 1 || w.qb > 1024, "QB %" PRIu32 ", not within 1..1024", w.qb},
        {w.scale < 1 || w.scale > 4000, "scale %" PRIu32 ", not within 1..4000", w.scale},
    };
    for (const auto& f : fields)
        if (f.bad) {
            std::snprintf(reason, reason_size, f.what, f.value);
            return false;
        }
    const uint8_t* p = data + NET_HEADER_BYTES;
    // Parts that an older version lacks get neutral values: one bucket, no mirroring, all king
    // squares in bucket 0 and one output bucket. They are set outright, as w may still hold
    // another net.
    w.buckets = 1;
    w.mirror = 0;
    w.bucket_map.fill(0);
    w.output_buckets = 1;
    if (version != NET_VERSION_PLAIN) {
        const size_t header = version == NET_VERSION_BUCKETS ? NET_BUCKETS_HEADER_BYTES
                                                             : NET_OUTPUT_BUCKETS_HEADER_BYTES;
        if (size < header) {
            std::snprintf(reason, reason_size, "%zu bytes, too short for the header", size);
            return false;
        }
        w.buckets = read_u32(p);
        w.mirror = read_u32(p + 4);
        std::copy(p + 8, p + 8 + 64, w.bucket_map.begin());
        if (version == NET_VERSION_OUTPUT_BUCKETS) w.output_buckets = read_u32(p + 8 + 64);
        p = data + header;
        if (w.buckets < 1 || w.buckets > NET_BUCKETS_MAX) {
            std::snprintf(reason, reason_size, "%" PRIu32 " buckets, not within 1..16", w.buckets);
            return false;
        }
        if (w.mirror > 1) {
            std::snprintf(reason, reason_size, "mirror %" PRIu32 ", not 0 or 1", w.mirror);
            return false;
        }
        // Each entry picks a block of input rows, so one beyond the bucket count would lead
        // feature_row outside the layer.
        for (int sq = 0; sq < 64; ++sq)
            if (w.bucket_map[sq] >= w.buckets) {
                std::snprintf(reason, reason_size, "bucket %d of king square %d, beyond the %" PRIu32 " buckets",
                              int(w.bucket_map[sq]), sq, w.buckets);
                return false;
            }
        if (w.output_buckets < 1 || w.output_buckets > NET_OUTPUT_BUCKETS_MAX) {
            std::snprintf(reason, reason_size, "%" PRIu32 " output buckets, not within 1..8", w.output_buckets);
            return false;
        }
    }
    // The match must be exact, and the reads below rely on it: they advance p without bounds
    // checks of their own.
    const size_t expected = net_file_size_of(version, w);
    if (size != expected) {
        std::snprintf(reason, reason_size, "%zu bytes, not the %zu of hidden size %" PRIu32, size, expected,
                      w.hidden);
        return false;
    }
    const uint32_t stored = read_u32(data + size - 4), computed = net_checksum(data, size - 4);
    if (stored != computed) {
        std::snprintf(reason, reason_size, "checksum %08" PRIx32 ", not the %08" PRIx32 " of the contents", stored,
                      computed);
        return false;
    }
    const size_t h = w.hidden;
    const auto read_block = [&](std::vector<int16_t>& v, size_t count) {
        v.resize(count);
        for (size_t i = 0; i < count; ++i, p += 2) v[i] = read_i16(p);
    };
    read_block(w.input_weights, size_t(NET_INPUTS) * w.buckets * h);
    read_block(w.input_bias, h);
    w.output_weights.resize(2 * h * w.output_buckets);
    w.output_bias.resize(w.output_buckets);
    // In the file each bucket's 2 * h weights are followed directly by its 32-bit bias, so both
    // are read in one turn; in memory they go to separate arrays.
    for (uint32_t o = 0; o < w.output_buckets; ++o) {
        for (size_t i = 0; i < 2 * h; ++i, p += 2) w.output_weights[2 * h * o + i] = read_i16(p);
        w.output_bias[o] = int32_t(read_u32(p));
        p += 4;
    }
    // Comes last because it needs the weights. After a refusal w may be partly or wholly filled,
    // and a caller must not use it.
    return within_sum_bounds(w, reason, reason_size);
}

void network_init() {
    // A second call does nothing. The feature table is filled before the net so that it is ready
    // for the first sums. Without the built-in net there is nothing to fall back on, so a refusal
    // aborts.
    if (active_network) return;
    feature_table_init();
    char reason[128];
    if (!network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason)) {
        output_diag("the built-in network is refused: %s", reason);
        std::abort();
    }
}

bool network_load_bytes(const uint8_t* data, size_t size, char* reason, size_t reason_size) {
    // Decoded into a local record, so a refused file does not touch the net in use. The checksum
    // read again for install has been verified by then.
    NetWeights w;
    if (!net_decode(data, size, w, reason, reason_size)) return false;
    if (!install(w, read_u32(data + size - 4))) return refuse(reason, reason_size, "no memory for the network");
    return true;
}

namespace {

// "256 hidden units", with the king buckets and the mirroring of a net that has them.
std::string net_shape(const Network& net) {
    std::string shape = std::to_string(net.hidden) + " hidden units";
    if (net.buckets > 1) shape += ", " + std::to_string(net.buckets) + " king buckets";
    if (net.mirror) shape += ", mirrored";
    if (net.output_buckets > 1) shape += ", " + std::to_string(net.output_buckets) + " output buckets";
    return shape;
}

}  // namespace

bool network_load(const char* path) {
    char reason[160];
    if (!path[0]) {
        if (!network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason))
            return false;
        output_diag("using the built-in network (%s)", net_shape(*active_network).c_str());
        return true;
    }
    std::vector<uint8_t> bytes;
    if (FILE* f = open_to_read(path)) {
        // One byte past the largest file tells a file that is too long.
        const size_t limit = net_file_size(NET_HIDDEN_MAX, NET_BUCKETS_MAX, NET_OUTPUT_BUCKETS_MAX) + 1;
        uint8_t chunk[1 << 16];
        // A read that fails midway ends the loop as the end of the file does; the contents then
        // come up short and net_decode refuses them by their size.
        for (size_t n; bytes.size() < limit && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;)
            bytes.insert(bytes.end(), chunk, chunk + std::min(n, limit - bytes.size()));
        std::fclose(f);
    } else {
        output_diag("network file '%s' refused: %s; keeping the network in use", path, std::strerror(errno));
        return false;
    }
    if (!network_load_bytes(bytes.data(), bytes.size(), reason, sizeof reason)) {
        output_diag("network file '%s' refused: %s; keeping the network in use", path, reason);
        return false;
    }
    output_diag("network file '%s' loaded (%s)", path, net_shape(*active_network).c_str());
    return true;
}

const uint8_t* embedded_network_data() { return embedded_net_bytes; }
size_t embedded_network_size() { return embedded_net_bytes_size; }

void net_full_sums(const Network& net, const Position& pos, int16_t* out) {
    // View 0 fills the first h sums and view 1 the next h, the layout that the records of a
    // NetStack have too.
    for (int v = 0; v < 2; ++v) view_sums(net, pos, v, out + v * net.hidden);
}

void net_stack_release(NetStack& s) {
    std::free(s.sums);
    std::free(s.king_sums);
    s.sums = s.king_sums = nullptr;
    // Hidden size 0 matches no accepted net, so stack_for allocates again on the next use. A
    // second release frees null pointers, which does nothing.
    s.hidden = 0;
    s.generation = 0;
}

void net_refresh(const Position& pos, const PlyState& p) {
    const Network& net = *active_network;
    refresh_record(net, pos, stack_for(net), ply_index(pos, p));
}

const int16_t* net_sums(const Position& pos, const PlyState& p) {
    const Network& net = *active_network;
    NetStack& s = stack_for(net);
    const int k = ply_index(pos, p);
    int j = k;
    // Walks back to the nearest ready record of the current line; the key test rejects a record
    // that another line left at the same ply. A pending record passes the walk on to its parent.
    // An empty or foreign one, or a pending one at ply 0, breaks the chain, and ply k is computed
    // in full from the board.
    while (s.state[j] != NET_READY || s.key[j] != pos.ply[j].key) {
        if (s.state[j] != NET_PENDING || s.key[j] != pos.ply[j].key || j == 0) {
            refresh_record(net, pos, s, k);
            return s.sums + size_t(k) * 2 * net.hidden;
        }
        --j;
    }
    int16_t* const sums = s.sums + size_t(k) * 2 * net.hidden;
    if (j == k) return sums;
    // Each view's king stands where it stood at ply j all the way until it changes place: at the
    // square its first move in the line leaves.
    uint16_t place[2] = {king_place(net, pos, 0), king_place(net, pos, 1)};
    // The first king move after ply j settles the place: with e1-f1 at ply 5 and f1-g1 at ply 7, a
    // start from ply 4 needs the place of e1, although the board shows g1. A view whose king has
    // not moved keeps the place of the board.
    if (net.bucketed)
        for (int v = 0; v < 2; ++v)
            for (int i = j + 1; i <= k; ++i) {
                int from, to;
                if (s.move[i] == NO_MOVE || s.mover[i] != view_colour(v) ||
                    !king_moved(men_moved(pos, s.move[i], s.mover[i]), s.mover[i], from, to))
                    continue;
                place[v] = net.king_place[v][from];
                break;
            }
    // Shared by all steps of the replay, so a view once marked stays marked and later plies spend
    // no row work on it.
    bool afresh[2] = {false, false};
    for (int i = j + 1; i <= k; ++i) follow_move(net, pos, s, i, place, afresh);
    for (int v = 0; v < 2; ++v)
        if (afresh[v]) {
            // The board stands at ply k, so a marked view can be computed for k alone. The plies
            // from the king's change of place up to k - 1 stay pending and are replayed again if
            // another line needs them.
            king_view_sums(net, pos, s, v, sums + v * net.hidden);
            ++s.king_refreshes;
        }
    s.state[k] = NET_READY;
    return sums;
}

int net_output(const Network& net, const int16_t* us, const int16_t* them, int men) {
    const uint32_t o = net.output_of_men[size_t(std::clamp(men, 0, NET_MEN_MAX))];
    const int16_t* const weights = net.output_weights + size_t(2) * net.hidden * o;
    const int64_t sum = int64_t(half_output(net, us, weights)) + half_output(net, them, weights + net.hidden);
    // The squared activation carries QA once more than the bias does, so one QA is divided out
    // before the bias is added. With QA 255, QB 64 and scale 400, a total of 8160 gives 8160 * 400
    // / 16320 = 200.
    const int64_t raw = net.activation == NET_SQUARED_CLIPPED_RELU ? sum / net.qa : sum;
    return int((raw + net.output_bias[o]) * net.scale / (int64_t(net.qa) * net.qb));
}

int net_evaluate(const Position& pos, const PlyState& p) {
    const Network& net = *active_network;
    const int16_t* const sums = net_sums(pos, p);
    // View 0 is White. The first half of the output weights belongs to the side to move, so its
    // sums are passed first and the score comes out from its point of view.
    const int us = p.side == WHITE ? 0 : 1;
    const int score = net_output(net, sums + us * net.hidden, sums + (us ^ 1) * net.hidden,
                                 popcount(pos.bb[BB_OCCUPIED]));
    return std::clamp(score, -NET_SCORE_LIMIT, NET_SCORE_LIMIT);
}
