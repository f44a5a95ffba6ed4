// The transposition table: allocating it within the machine's memory, clearing it, and the
// lock-free reads, probes and stores of its slots.
#include "search/hash.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/output.h"

HashSlot* hash_table = nullptr;
uint64_t hash_entries = 0;
uint64_t hash_mask = 0;
std::atomic<uint8_t> hash_date = 0;
std::atomic<uint64_t> hash_new_slots = 0;

namespace {

constexpr int BUCKET = 4;
// Equals the size of a bucket, so no bucket straddles a 64-byte boundary.
constexpr size_t ALIGNMENT = 64;
constexpr int DEFAULT_MEGABYTES = 32;
constexpr uint64_t MEGABYTE = uint64_t(1) << 20;

void* hash_block = nullptr;  // the allocator's block, of which hash_table is the aligned part

uint64_t key_of(const HashEntry& e) { return uint64_t(e.key_hi) << 32 | e.key_lo; }

// The score passes through uint16_t first, because the sign bits of a negative one would otherwise
// spill over the other fields. hash_read must use the same shifts.
uint64_t pack(const HashEntry& e) {
    return uint64_t(uint16_t(e.score)) | uint64_t(e.depth) << 16 | uint64_t(e.date) << 24 | uint64_t(e.flags) << 32 |
           uint64_t(e.move[0]) << 40 | uint64_t(e.move[1]) << 48 | uint64_t(e.move[2]) << 56;
}

// The Zobrist keys fill only their low 45 bits (the side key aside), so a table of no power of
// two first spreads the key over all 64 bits before scaling its top bits to the buckets.
constexpr uint64_t KEY_SPREAD = 0x9E3779B97F4A7C15ull;

uint64_t bucket_of(uint64_t key) {
    if (hash_mask) return key & hash_mask;
    return uint64_t((unsigned __int128)(key * KEY_SPREAD) * (hash_entries / BUCKET) >> 64) * BUCKET;
}

bool is_power_of_two(uint64_t n) { return n && (n & (n - 1)) == 0; }

uint64_t machine_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    // When the size is unknown, the maximum is returned and hash_alloc's limit has no effect.
    return pages > 0 && page_size > 0 ? uint64_t(pages) * uint64_t(page_size) : UINT64_MAX;
}

// A zeroed block of the given slots; the system hands out large blocks as untouched zero pages,
// so a table bigger than what the search will visit costs no time to build.
bool take_block(uint64_t entries) {
    // The extra ALIGNMENT bytes leave room to move the start up to a boundary: 0x1010 becomes
    // 0x1040.
    hash_block = std::calloc(size_t(entries * sizeof(HashSlot) + ALIGNMENT), 1);
    if (!hash_block) return false;
    const uintptr_t raw = reinterpret_cast<uintptr_t>(hash_block);
    hash_table = reinterpret_cast<HashSlot*>((raw + ALIGNMENT - 1) & ~uintptr_t(ALIGNMENT - 1));
    hash_entries = entries;
    // Subtracting BUCKET also clears the two low bits: 16 slots give mask 12, so buckets start at
    // 0, 4, 8 or 12.
    hash_mask = is_power_of_two(entries) ? entries - BUCKET : 0;
    return true;
}

}  // namespace

void hash_free() {
    // The allocator's own pointer must be freed, as hash_table may lie further in. Freeing null
    // does nothing, so repeated calls do no harm.
    std::free(hash_block);
    hash_block = nullptr;
    hash_table = nullptr;
    hash_entries = 0;
    hash_mask = 0;
}

bool hash_alloc(int megabytes) {
    // The old table goes first, so that both need not fit in memory together; its contents are
    // lost.
    hash_free();
    if (megabytes <= 0 || megabytes > HASH_MAX_MEGABYTES) megabytes = DEFAULT_MEGABYTES;
    const uint64_t asked = uint64_t(megabytes) * MEGABYTE;
    // Dividing and multiplying again rounds the machine's memory down to whole megabytes.
    uint64_t bytes = std::min(asked, machine_memory() / MEGABYTE * MEGABYTE);
    // Whole buckets of four slots.
    auto slots = [](uint64_t b) { return b / sizeof(HashSlot) / BUCKET * BUCKET; };
    while (!take_block(slots(bytes))) {
        if (bytes <= MEGABYTE) {
            output_diag("Can't allocate hash memory: %llu bytes",
                        (unsigned long long)(slots(asked) * sizeof(HashSlot)));
            return false;
        }
        bytes /= 2;
    }
    if (bytes < asked)
        output_diag("%d MB of hash memory are more than this machine gives: taking %llu MB", megabytes,
                    (unsigned long long)(bytes / MEGABYTE));
    // Sixty-four slots of 16 bytes make a Kbyte: 2097152 entries are 32768 Kbytes.
    output_diag("%llu Kbytes main hash memory (%llu entries)", (unsigned long long)(hash_entries / 64),
                (unsigned long long)hash_entries);
    return true;
}

void hash_clear() {
    if (hash_table) std::memset(static_cast<void*>(hash_table), 0, size_t(hash_entries) * sizeof(HashSlot));
}

namespace {

// A slot's entry from its two words as loaded once, whatever position it holds.
HashEntry decode(uint64_t check, uint64_t data) {
    const uint64_t key = check ^ data;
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

// The index of key's slot, or -1; its entry decoded from the very words whose key was
// checked, since another thread may write the slot between two loads.
int64_t find_entry(uint64_t key, HashEntry& e) {
    if (!hash_table) return -1;
    const uint64_t bucket = bucket_of(key);
    for (uint64_t i = bucket; i < bucket + BUCKET; ++i) {
        const uint64_t check = hash_table[i].check.load(std::memory_order_relaxed);
        const uint64_t data = hash_table[i].data.load(std::memory_order_relaxed);
        if ((check ^ data) == key) {
            e = decode(check, data);
            return int64_t(i);
        }
    }
    return -1;
}

}  // namespace

HashEntry hash_read(uint64_t index) {
    const uint64_t check = hash_table[index].check.load(std::memory_order_relaxed);
    return decode(check, hash_table[index].data.load(std::memory_order_relaxed));
}

void hash_write(uint64_t index, const HashEntry& e) {
    const uint64_t data = pack(e);
    hash_table[index].check.store(key_of(e) ^ data, std::memory_order_relaxed);
    hash_table[index].data.store(data, std::memory_order_relaxed);
}

int64_t hash_find(uint64_t key) {
    HashEntry e;
    return find_entry(key, e);
}

std::optional<HashEntry> hash_probe(uint64_t key) {
    HashEntry e;
    if (find_entry(key, e) < 0) return std::nullopt;
    return e;
}

void hash_mark(uint64_t key) {
    HashEntry e;
    const int64_t i = find_entry(key, e);
    if (i < 0) return;
    e.flags |= HASH_FMARK;
    hash_write(uint64_t(i), e);
}

void hash_store(PlyState& p, int ply, Move move, int score, int alpha, int beta) {
    if (!hash_table || p.depth < 0) return;
    const uint8_t bound = score >= beta ? BOUND_LOWER : score > alpha ? BOUND_EXACT : BOUND_UPPER;
    const uint64_t bucket = bucket_of(p.key);
    const uint8_t date = hash_date.load(std::memory_order_relaxed);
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
            const int value = slots[victim].depth - slots[i].depth + 256 * uint8_t(date - slots[i].date);
            if (value > best) {
                victim = i;
                best = value;
            }
        }
    }
    HashEntry& e = slots[victim];
    if (e.date != date) hash_new_slots.fetch_add(1, std::memory_order_relaxed);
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
    e.date = date;
    hash_write(bucket + uint64_t(victim), e);
}

int hash_full_permille() {
    // Without a table there is nothing to divide by.
    if (!hash_entries) return 0;
    return int(double(hash_new_slots) * 1000.0 / hash_entries);
}
