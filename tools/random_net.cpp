// Writes a network of random weights in the engine's format: the placeholder net/velkor.vknn
// until a trained net replaces it, the same bytes for the same arguments.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "eval/network.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 5) {
        std::fprintf(stderr, "usage: random_net <file> [hidden size (256)] [activation 0 or 1 (1)] [seed (1)]\n");
        return 2;
    }
    const uint32_t hidden = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 256;
    const uint32_t activation = argc > 3 ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : NET_SQUARED_CLIPPED_RELU;
    const uint64_t seed = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    const std::vector<uint8_t> bytes = net_encode(net_random(hidden, activation, seed));
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
