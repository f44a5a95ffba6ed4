// The transposition table: four 16-byte slots to a 64-byte bucket, full keys, replacement
// by age and depth.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "board/position.h"

// A slot's fields as a probe reads them.
struct HashEntry {
    uint32_t key_lo;
    uint32_t key_hi;
    int16_t score;
    uint8_t depth;
    uint8_t date;
    uint8_t flags;    // bound kind in bits 0-6, HASH_FMARK in bit 7
    uint8_t move[3];  // low 24 bits of the move word, least significant byte first
};

// A slot as the search threads share it: the fields packed into one data word, and the key
// xor that word. Each word is read and written whole without a lock; a slot torn by two
// writers fails the key test and reads as another position.
struct HashSlot {
    std::atomic<uint64_t> check;
    std::atomic<uint64_t> data;
};
static_assert(sizeof(HashSlot) == 16);

constexpr uint8_t BOUND_UPPER = 1;
constexpr uint8_t BOUND_LOWER = 2;
constexpr uint8_t BOUND_EXACT = 3;
constexpr uint8_t HASH_BOUND_MASK = 0x7f;
constexpr uint8_t HASH_FMARK = 0x80;  // few good moves led here: extend, do not cut

extern HashSlot* hash_table;  // null while no table exists
extern uint64_t hash_entries;
// A bucket starts at key & hash_mask when the table is a power of two, which is the common
// case and costs one AND; 0 otherwise, and the bucket is then the key scaled to the buckets.
extern uint64_t hash_mask;
// The generation, one step per searched think; atomic, as independent games searched on several
// threads (the data generation's) share the table.
extern std::atomic<uint8_t> hash_date;
extern std::atomic<uint64_t> hash_new_slots;

// A stored score of that bound kind settles the window (alpha, beta).
constexpr bool bound_settles(int bound, int score, int alpha, int beta) {
    return bound == BOUND_EXACT || (bound == BOUND_LOWER && score >= beta) ||
           (bound == BOUND_UPPER && score <= alpha);
}
inline Move hash_move(const HashEntry& e) { return Move(e.move[0]) | Move(e.move[1]) << 8 | Move(e.move[2]) << 16; }
inline int hash_bound(const HashEntry& e) { return e.flags & HASH_BOUND_MASK; }

// The sizes "Hash" may ask for: every size a 64-bit machine can address.
constexpr int32_t HASH_MIN_MEGABYTES = 8;
constexpr int32_t HASH_MAX_MEGABYTES = 33554432;
// Frees any table and builds a cleared one of that many megabytes (32 when out of
// 1..HASH_MAX_MEGABYTES). It takes no more than the machine's memory, and where memory is
// refused, half as much again until it fits, saying what it took; false, and no table, when
// not even a megabyte is given.
bool hash_alloc(int megabytes);
// Drops the table: until the next hash_alloc probes find nothing and stores do nothing.
void hash_free();
void hash_clear();
// The index of the slot holding key, or -1.
int64_t hash_find(uint64_t key);
// The slot at index, decoded; and a whole slot written there.
HashEntry hash_read(uint64_t index);
void hash_write(uint64_t index, const HashEntry& e);
// The entry of key, if the table holds it.
std::optional<HashEntry> hash_probe(uint64_t key);
// Sets HASH_FMARK in the slot of key, if there is one.
void hash_mark(uint64_t key);
// Mate scores and tablebase wins count plies from the root; the table keeps them counted from
// the node that stored them, so that a hit at another ply reads a true distance.
constexpr int hash_score_to_table(int score, int ply) {
    if (score >= TB_WIN_BOUND && score <= MATE) return score + ply;
    if (score <= -TB_WIN_BOUND && score >= -MATE) return score - ply;
    return score;
}
constexpr int hash_score_from_table(int score, int ply) {
    if (score >= TB_WIN_BOUND) return score - ply;
    if (score <= -TB_WIN_BOUND) return score + ply;
    return score;
}
// Stores a result of p (its key and depth) at that ply with the bound from the window (alpha, beta).
void hash_store(PlyState& p, int ply, Move move, int score, int alpha, int beta);
// Slots newly taken in this think, in permille of the table.
int hash_full_permille();
