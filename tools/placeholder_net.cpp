// Writes the placeholder network, net/velkor.vknn until a trained net replaces it: a net of the
// engine's format that counts material (pawn 100, knight and bishop 300, rook 500, queen 900)
// with a touch of piece placement, so that the network evaluation plays sense before training.
#include <cstdio>
#include <vector>

#include "eval/network.h"

namespace {

constexpr uint32_t HIDDEN = 256;
// Each unit's sum starts mid-way between 0 and QA and moves by a man's worth in steps of half
// a pawn, so that even eight queens keep most units below their clip and the net stays linear.
constexpr int16_t MIDDLE = 128;
constexpr int16_t WORTH[6] = {2, 6, 6, 10, 18, 0};  // pawn, knight, bishop, rook, queen, king
// A quarter of the units add half a pawn for a well-placed man: an eighth of a pawn in all.
constexpr uint32_t PLACEMENT_UNITS = HIDDEN / 4;
constexpr int16_t OUTPUT_WEIGHT = 4;

// A man of kind k on square sq (from its own side's view, a1 = 0) that stands well: a pawn from
// the fifth rank on, a knight or bishop in the centre, a king on its first two ranks.
bool well_placed(int kind, int sq) {
    const int file = sq & 7, rank = sq >> 3;
    const bool centre = file >= 2 && file <= 5 && rank >= 2 && rank <= 5;
    switch (kind) {
    case 0: return rank >= 4;
    case 1:
    case 2: return centre;
    case 5: return rank <= 1;
    default: return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: placeholder_net <file>\n");
        return 2;
    }
    NetWeights w{HIDDEN, NET_CLIPPED_RELU, 255, 64, 400, {}, {}, {}, {0}};
    w.input_weights.assign(size_t(NET_INPUTS) * HIDDEN, 0);
    for (int own = 0; own < 2; ++own)
        for (int kind = 0; kind < 6; ++kind)
            for (int sq = 0; sq < 64; ++sq) {
                // Features of the view's own men come first, the other side's after them.
                const int feature = (own ? 0 : 384) + 64 * kind + sq, sign = own ? 1 : -1;
                const int seen_from_owner = own ? sq : sq ^ 56;
                for (uint32_t i = 0; i < HIDDEN; ++i) {
                    int weight = WORTH[kind];
                    if (i < PLACEMENT_UNITS && well_placed(kind, seen_from_owner)) weight += 1;
                    w.input_weights[size_t(feature) * HIDDEN + i] = int16_t(sign * weight);
                }
            }
    w.input_bias.assign(HIDDEN, MIDDLE);
    // The side to move's units count for it, the other side's against it.
    w.output_weights.assign(2 * HIDDEN, OUTPUT_WEIGHT);
    for (uint32_t i = HIDDEN; i < 2 * HIDDEN; ++i) w.output_weights[i] = -OUTPUT_WEIGHT;
    const std::vector<uint8_t> bytes = net_encode(w);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
