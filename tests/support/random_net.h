// Nets of random weights for the tests: of the engine's format and within every bound its
// loader checks, the same for the same seed.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

#include "eval/network.h"

// More than one bucket: a version 2 net, mirrored, with a random bucket map; more than one output,
// a version 3 net.
inline NetWeights net_random(uint32_t hidden, uint32_t activation, uint64_t seed, uint32_t buckets = 1,
                             uint32_t outputs = 1) {
    uint64_t state = seed;
    // splitmix64: a value in -limit..limit.
    const auto draw = [&state](int32_t limit) {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        return int32_t(z % uint64_t(2 * limit + 1)) - limit;
    };
    NetWeights w{hidden, activation, 255, 64, 400, {}, {}, {}, {}};
    // Output weights small enough that the squared activation's sum stays within 32 bits.
    const int64_t room = INT32_MAX / (activation == NET_SQUARED_CLIPPED_RELU ? 255 * 255 : 255);
    const int32_t output_limit = int32_t(std::min<int64_t>(127, room / (2 * hidden)));
    if (buckets > 1) {
        w.buckets = buckets;
        w.mirror = 1;
        for (uint8_t& b : w.bucket_map) b = uint8_t(uint32_t(draw(1000) + 1000) % buckets);
    }
    w.input_weights.resize(size_t(NET_INPUTS) * buckets * hidden);
    for (int16_t& x : w.input_weights) x = int16_t(draw(96));
    w.input_bias.resize(hidden);
    for (int16_t& x : w.input_bias) x = int16_t(draw(255));
    w.output_buckets = outputs;
    w.output_weights.resize(2 * size_t(hidden) * outputs);
    for (int16_t& x : w.output_weights) x = int16_t(draw(output_limit));
    w.output_bias.resize(outputs);
    for (int32_t& x : w.output_bias) x = draw(255 * 64);
    return w;
}
