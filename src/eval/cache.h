// The evaluation cache: final scores of full evaluations by position key.
#pragma once

#include <cstdint>

struct alignas(16) EvalCacheEntry {
    uint32_t key_low;
    uint32_t key_high;
    int16_t score;
};
static_assert(sizeof(EvalCacheEntry) == 16);

constexpr int EVAL_CACHE_ENTRIES = 16384;

// Creates the zero-filled cache once and prints its size; later calls do nothing.
void eval_cache_init();
void eval_cache_clear();
bool eval_cache_probe(uint64_t key, int& score);
void eval_cache_store(uint64_t key, int score);
