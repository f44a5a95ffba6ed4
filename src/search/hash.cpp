#include "search/hash.h"

#include <cstdlib>
#include <cstring>

#include "base/output.h"

HashSlot* hash_table = nullptr;
uint32_t hash_entries = 0;
uint32_t hash_mask = 0;
uint8_t hash_date = 0;
std::atomic<uint32_t> hash_new_slots = 0;

namespace {

constexpr int BUCKET = 4;
constexpr size_t ALIGNMENT = 64;
constexpr int DEFAULT_MEGABYTES = 32;
constexpr int MAX_MEGABYTES = 1024;

void* hash_block = nullptr;  // the allocator's block, of which hash_table is the aligned part

uint64_t key_of(const HashEntry& e) { return uint64_t(e.key_hi) << 32 | e.key_lo; }

uint64_t pack(const HashEntry& e) {
    return uint64_t(uint16_t(e.score)) | uint64_t(e.depth) << 16 | uint64_t(e.date) << 24 | uint64_t(e.flags) << 32 |
           uint64_t(e.move[0]) << 40 | uint64_t(e.move[1]) << 48 | uint64_t(e.move[2]) << 56;
}

uint32_t bucket_of(uint64_t key) { return uint32_t(key) & hash_mask; }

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
    const size_t table_bytes = size_t(entries) * sizeof(HashSlot);
    hash_block = std::malloc(table_bytes + ALIGNMENT);
    if (!hash_block) {
        output_diag("Can't allocate hash memory: %d bytes", int(table_bytes));
        return false;
    }
    const uintptr_t raw = reinterpret_cast<uintptr_t>(hash_block);
    hash_table = reinterpret_cast<HashSlot*>((raw + ALIGNMENT - 1) & ~uintptr_t(ALIGNMENT - 1));
    hash_entries = entries;
    hash_mask = (entries - BUCKET) & ~uint32_t(BUCKET - 1);
    hash_clear();
    return true;
}

void hash_clear() {
    if (hash_table) std::memset(static_cast<void*>(hash_table), 0, size_t(hash_entries) * sizeof(HashSlot));
}

HashEntry hash_read(uint32_t index) {
    const uint64_t data = hash_table[index].data.load(std::memory_order_relaxed);
    const uint64_t key = hash_table[index].check.load(std::memory_order_relaxed) ^ data;
    HashEntry e;
    e.key_lo = uint32_t(key);
    e.key_hi = uint32_t(key >> 32);
    e.score = int16_t(uint16_t(data));
    e.depth = uint8_t(data >> 16);
    e.date = uint8_t(data >> 24);
    e.flags = uint8_t(data >> 32);
    e.move[0] = uint8_t(data >> 40);
    e.move[1] = uint8_t(data >> 48);
    e.move[2] = uint8_t(data >> 56);
    return e;
}

void hash_write(uint32_t index, const HashEntry& e) {
    const uint64_t data = pack(e);
    hash_table[index].check.store(key_of(e) ^ data, std::memory_order_relaxed);
    hash_table[index].data.store(data, std::memory_order_relaxed);
}

int64_t hash_find(uint64_t key) {
    if (!hash_table) return -1;
    const uint32_t bucket = bucket_of(key);
    for (uint32_t i = bucket; i < bucket + BUCKET; ++i) {
        const HashSlot& slot = hash_table[i];
        if ((slot.check.load(std::memory_order_relaxed) ^ slot.data.load(std::memory_order_relaxed)) == key) return i;
    }
    return -1;
}

std::optional<HashEntry> hash_probe(uint64_t key) {
    const int64_t i = hash_find(key);
    if (i < 0) return std::nullopt;
    return hash_read(uint32_t(i));
}

void hash_mark(uint64_t key) {
    const int64_t i = hash_find(key);
    if (i < 0) return;
    HashEntry e = hash_read(uint32_t(i));
    e.flags |= HASH_FMARK;
    hash_write(uint32_t(i), e);
}

void hash_store(PlyState& p, int ply, Move move, int score, int alpha, int beta) {
    if (!hash_table || p.depth < 0) return;
    const uint8_t bound = score >= beta ? BOUND_LOWER : score > alpha ? BOUND_EXACT : BOUND_UPPER;
    const uint32_t bucket = bucket_of(p.key);
    HashEntry slots[BUCKET];
    for (int i = 0; i < BUCKET; ++i) slots[i] = hash_read(bucket + i);
    int victim = -1;
    uint8_t mark = 0;
    for (int i = 0; i < BUCKET; ++i)
        if (key_of(slots[i]) == p.key) {
            victim = i;
            mark = slots[i].flags & HASH_FMARK;
            break;
        }
    const bool same_position = victim >= 0;
    if (!same_position) {
        // Older thinks lose first, then shallower slots; each candidate is measured
        // against the choice so far.
        victim = 0;
        int best = -10000000;
        for (int i = 0; i < BUCKET; ++i) {
            const int value = slots[victim].depth - slots[i].depth + 256 * uint8_t(hash_date - slots[i].date);
            if (value > best) {
                victim = i;
                best = value;
            }
        }
    }
    HashEntry& e = slots[victim];
    if (e.date != hash_date) hash_new_slots.fetch_add(1, std::memory_order_relaxed);
    e.score = int16_t(hash_score_to_table(score, ply));
    if (move) {
        e.move[0] = uint8_t(move);
        e.move[1] = uint8_t(move >> 8);
        e.move[2] = uint8_t(move >> 16);
    } else if (!same_position) {
        e.move[0] = e.move[1] = e.move[2] = 0;
    }
    e.key_lo = uint32_t(p.key);
    e.key_hi = uint32_t(p.key >> 32);
    e.flags = bound | mark;
    e.depth = uint8_t(p.depth);
    e.date = hash_date;
    hash_write(bucket + uint32_t(victim), e);
}

int hash_full_permille() {
    if (!hash_entries) return 0;
    return int(double(hash_new_slots) * 1000.0 / hash_entries);
}
