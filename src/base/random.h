// A small seeded generator for choices that must come out the same for the same seed, such as
// the random plies of an opening: SplitMix64, whose every seed gives a full-period sequence.
#pragma once

#include <cstdint>

struct Random {
    uint64_t state;

    uint64_t next() {
        uint64_t z = state += 0x9e3779b97f4a7c15ULL;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A number in 0..n-1, n > 0; the bias of the remainder is far below anything it chooses.
    uint64_t below(uint64_t n) { return next() % n; }
};
