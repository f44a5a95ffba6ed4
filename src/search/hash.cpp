#include "search/hash.h"

#include <cstdlib>
#include <cstring>

#include "frame/output.h"

HashEntry* hash_table = nullptr;
uint32_t hash_entries = 0;
uint32_t hash_mask = 0;
uint8_t hash_date = 0;
uint32_t hash_new_slots = 0;

namespace {

constexpr int BUCKET = 4;
constexpr size_t ALIGNMENT = 64;
constexpr int DEFAULT_MEGABYTES = 32;
constexpr int MAX_MEGABYTES = 1024;

void* hash_block = nullptr;  // the allocator's block, of which hash_table is the aligned part

HashEntry* bucket_of(uint64_t key) { return hash_table + (uint32_t(key) & hash_mask); }
bool holds(const HashEntry& e, uint64_t key) { return e.key_lo == uint32_t(key) && e.key_hi == uint32_t(key >> 32); }

}  // namespace

void hash_free() {
    std::free(hash_block);
    hash_block = nullptr;
    hash_table = nullptr;
    hash_entries = 0;
    hash_mask = 0;
}

bool hash_alloc(int megabytes) {
    hash_free();
    if (megabytes <= 0 || megabytes > MAX_MEGABYTES) megabytes = DEFAULT_MEGABYTES;
    const uint64_t bytes = uint64_t(megabytes) << 20;
    // The largest power of two number of 16-byte slots that fits.
    uint32_t entries = 2;
    while (uint64_t(entries) * 32 <= bytes) entries *= 2;
    output_diag("%d Kbytes main hash memory (%d entries)", int(entries / 64), int(entries));
    const size_t table_bytes = size_t(entries) * sizeof(HashEntry);
    hash_block = std::malloc(table_bytes + ALIGNMENT);
    if (!hash_block) {
        output_diag("Can't allocate hash memory: %d bytes", int(table_bytes));
        return false;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(hash_block);
    hash_table = reinterpret_cast<HashEntry*>((raw + ALIGNMENT - 1) & ~uintptr_t(ALIGNMENT - 1));
    hash_entries = entries;
    hash_mask = (entries - BUCKET) & ~uint32_t(BUCKET - 1);
    hash_clear();
    return true;
}

void hash_clear() {
    if (hash_table) std::memset(static_cast<void*>(hash_table), 0, size_t(hash_entries) * sizeof(HashEntry));
}

HashEntry* hash_probe(uint64_t key) {
    if (!hash_table) return nullptr;
    HashEntry* bucket = bucket_of(key);
    for (int i = 0; i < BUCKET; ++i)
        if (holds(bucket[i], key)) return &bucket[i];
    return nullptr;
}

void hash_store(PlyState& p, int ply, Move move, int score, int alpha, int beta) {
    if (!hash_table || p.depth < 0) return;
    const uint8_t bound = score >= beta ? BOUND_LOWER : score > alpha ? BOUND_EXACT : BOUND_UPPER;
    HashEntry* bucket = bucket_of(p.key);
    HashEntry* victim = nullptr;
    uint8_t mark = 0;
    for (int i = 0; i < BUCKET; ++i)
        if (holds(bucket[i], p.key)) {
            victim = &bucket[i];
            mark = victim->flags & HASH_FMARK;
            break;
        }
    const bool same_position = victim != nullptr;
    if (!same_position) {
        // Older thinks lose first, then shallower slots; each candidate is measured
        // against the choice so far.
        victim = bucket;
        int best = -10000000;
        for (int i = 0; i < BUCKET; ++i) {
            const int value = victim->depth - bucket[i].depth + 256 * uint8_t(hash_date - bucket[i].date);
            if (value > best) {
                victim = &bucket[i];
                best = value;
            }
        }
    }
    if (victim->date != hash_date) ++hash_new_slots;
    victim->score = int16_t(hash_score_to_table(score, ply));
    if (move) {
        victim->move[0] = uint8_t(move);
        victim->move[1] = uint8_t(move >> 8);
        victim->move[2] = uint8_t(move >> 16);
    } else if (!same_position) {
        victim->move[0] = victim->move[1] = victim->move[2] = 0;
    }
    victim->key_lo = uint32_t(p.key);
    victim->key_hi = uint32_t(p.key >> 32);
    victim->flags = bound | mark;
    victim->depth = uint8_t(p.depth);
    victim->date = hash_date;
}

int hash_full_permille() {
    if (!hash_entries) return 0;
    return int(double(hash_new_slots) * 1000.0 / hash_entries);
}
