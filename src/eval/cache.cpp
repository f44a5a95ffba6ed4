// The evaluation cache: making, clearing, probing and filling the final scores by key.
#include "eval/cache.h"

#include "base/output.h"
#include "eval/tables.h"

namespace {
bool eval_cache_ready = false;
}  // namespace

void eval_cache_init() {
    if (eval_cache_ready) return;
    eval_cache_ready = true;
    // The entries are an array inside EvalTables, so the size is fixed: 16384 entries of 16 bytes
    // print as 256 Kbytes.
    output_diag("%d Kbytes eval cache memory (%d entries)", int(sizeof(EvalTables::cache) / 1024),
                EVAL_CACHE_ENTRIES);
}

void eval_cache_clear(EvalTables& t) {
    for (EvalCacheEntry& e : t.cache) e = EvalCacheEntry{};
}

void eval_cache_clear() { eval_cache_clear(*eval_tables); }

bool eval_cache_probe(uint64_t key, int& score) {
    const EvalCacheEntry& e = eval_tables->cache[uint32_t(key) & (EVAL_CACHE_ENTRIES - 1)];
    // Keys with the same low 14 bits share a slot, so both halves of the key must match.
    if (e.key_low != uint32_t(key) || e.key_high != uint32_t(key >> 32)) return false;
    score = e.score;
    return true;
}

void eval_cache_store(uint64_t key, int score) {
    // The newest score replaces whatever held the slot. It must fit in 16 bits, as EGBB_WIN
    // (30000) does.
    EvalCacheEntry& e = eval_tables->cache[uint32_t(key) & (EVAL_CACHE_ENTRIES - 1)];
    e.key_low = uint32_t(key);
    e.key_high = uint32_t(key >> 32);
    e.score = int16_t(score);
}
