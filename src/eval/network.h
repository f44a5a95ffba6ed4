// The learnt evaluation: 768 piece-square inputs seen from each side, chosen among buckets by
// the view's own king, one hidden layer and one output chosen by the count of men, in quantised
// integers; the file format, the net in use, and the sums that follow moves.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/position.h"
#include "eval/tables.h"

// Version 1: one set of inputs. Version 2 adds king buckets and the mirroring of each view to
// the files e-h of its own king; version 3 adds outputs chosen by the count of men.
constexpr uint32_t NET_VERSION_PLAIN = 1;
constexpr uint32_t NET_VERSION_BUCKETS = 2;
constexpr uint32_t NET_VERSION_OUTPUT_BUCKETS = 3;
constexpr uint32_t NET_INPUTS = 768;  // of one bucket
constexpr uint32_t NET_BUCKETS_MAX = 16;
constexpr uint32_t NET_OUTPUT_BUCKETS_MAX = 8;
constexpr int NET_MEN_MAX = 32;
constexpr uint32_t NET_HIDDEN_MIN = 32;
constexpr uint32_t NET_HIDDEN_MAX = 2048;
constexpr uint32_t NET_HIDDEN_STEP = 32;
constexpr uint32_t NET_CLIPPED_RELU = 0;
constexpr uint32_t NET_SQUARED_CLIPPED_RELU = 1;
constexpr uint32_t NET_HEADER_BYTES = 32;
constexpr uint32_t NET_BUCKETS_HEADER_BYTES = NET_HEADER_BYTES + 4 + 4 + 64;        // buckets, mirror, bucket map
constexpr uint32_t NET_OUTPUT_BUCKETS_HEADER_BYTES = NET_BUCKETS_HEADER_BYTES + 4;  // output buckets

// The exact size of a file of hidden size h (and of b king buckets in version 2, and o output
// buckets in version 3).
constexpr size_t net_file_size(uint32_t h) { return NET_HEADER_BYTES + 2 * NET_INPUTS * h + 2 * h + 4 * h + 4 + 4; }
constexpr size_t net_file_size(uint32_t h, uint32_t b) {
    return NET_BUCKETS_HEADER_BYTES + 2 * size_t(NET_INPUTS) * b * h + 2 * h + 4 * h + 4 + 4;
}
constexpr size_t net_file_size(uint32_t h, uint32_t b, uint32_t o) {
    return NET_OUTPUT_BUCKETS_HEADER_BYTES + 2 * size_t(NET_INPUTS) * b * h + 2 * h + o * (4 * size_t(h) + 4) + 4;
}

// The output a board of `men` men takes among o: the men from 2 to 32 in o equal runs.
constexpr uint32_t net_output_bucket(int men, uint32_t o) {
    const int run = int((NET_MEN_MAX + o - 1) / o), bucket = (men - 2) / run;
    return bucket < 0 ? 0 : bucket >= int(o) ? o - 1 : uint32_t(bucket);
}

// A net file's fields as plain numbers.
struct NetWeights {
    uint32_t hidden;
    uint32_t activation;
    uint32_t qa;
    uint32_t qb;
    uint32_t scale;
    std::vector<int16_t> input_weights;  // feature f of bucket b to unit i at [(b * 768 + f) * hidden + i]
    std::vector<int16_t> input_bias;     // [hidden]
    // Output o's at [2 hidden o, 2 hidden (o + 1)): first the side to move's half, then the other's.
    std::vector<int16_t> output_weights;
    std::vector<int32_t> output_bias;  // [output_buckets]
    // One bucket without mirroring and one output is a version 1 file; one output, version 2.
    uint32_t buckets = 1;
    uint32_t mirror = 0;                   // 1: a view whose king is on files a-d is seen mirrored
    std::array<uint8_t, 64> bucket_map{};  // by the view's king square, seen from its side and mirrored
    uint32_t output_buckets = 1;
};

// 32-bit FNV-1a, the file's checksum.
uint32_t net_checksum(const uint8_t* data, size_t size);
// The file of the weights, its checksum appended.
std::vector<uint8_t> net_encode(const NetWeights& w);
// Checks every field of a file's bytes and decodes them; on refusal returns false with the
// reason in `reason`.
bool net_decode(const uint8_t* data, size_t size, NetWeights& w, char* reason, size_t reason_size);

// The net the evaluation uses, its layers aligned for the vector code.
struct Network {
    uint32_t hidden;
    uint32_t activation;
    int32_t qa;
    int32_t qb;
    int32_t scale;
    int16_t* input_weights;
    int16_t* input_bias;
    int16_t* output_weights;  // [output_buckets][2 hidden]
    std::array<int32_t, NET_OUTPUT_BUCKETS_MAX> output_bias;
    uint32_t checksum;
    uint64_t cache_salt;  // mixed into the evaluation cache's keys (its upper half) for the net's scores
    uint64_t generation;  // one number per net ever loaded, so that sums of an older net are never reused
    uint32_t buckets;
    uint32_t mirror;
    bool bucketed;  // a king move can change a view's inputs
    // Where the view's own king on a square puts the view's inputs: bucket << 3 | file flip (0 or 7).
    uint16_t king_place[2][64];
    uint32_t output_buckets;
    std::array<uint8_t, NET_MEN_MAX + 1> output_of_men;  // the output a board of that many men takes
};

// The net in use; the one built into the executable until a file replaces it. It changes
// only between searches, on the engine thread.
extern const Network* active_network;
// Takes the built-in net (once; later calls do nothing).
void network_init();
// Loads the net of the file (an empty path: the built-in net) and says so; a refused file is
// named with the reason in one diagnostic, and the net in use stays.
bool network_load(const char* path);
// The same from bytes in memory, without a message; false with the reason when refused.
bool network_load_bytes(const uint8_t* data, size_t size, char* reason, size_t reason_size);
// The built-in net's file.
const uint8_t* embedded_network_data();
size_t embedded_network_size();

// Frees a thread's sums (a thread that ends before the process does).
void net_stack_release(NetStack& s);

// The search's side of the sums: the ply record after p was made by move (NO_MOVE: a null
// move); its sums come from p's when it is evaluated.
inline void net_push(const Position& pos, const PlyState& p, Move move) {
    if (pos.sc.evaluation != EVALUATION_NETWORK) return;
    NetStack& s = eval_tables->net;
    const int k = ply_index(pos, p) + 1;
    s.state[k] = NET_PENDING;
    s.move[k] = move;
    s.mover[k] = uint8_t(p.side);
    s.key[k] = child_of(p).key;
}
// Computes the sums of the position at p in full: where a search sets its root.
void net_refresh(const Position& pos, const PlyState& p);
// The sums of the position at p, both views, brought up to date from the nearest ply before it
// that has them; a ply the moves cannot be traced to is computed in full.
const int16_t* net_sums(const Position& pos, const PlyState& p);
// The sums of the board, computed in full into out (2 * hidden values, White's view first).
void net_full_sums(const Network& net, const Position& pos, int16_t* out);
// The output for the side to move from its own view's sums and the other's, in centipawns, on a
// board of `men` men.
int net_output(const Network& net, const int16_t* us, const int16_t* them, int men);
// The net's score of the position at p for its side to move, before any rule.
int net_evaluate(const Position& pos, const PlyState& p);
