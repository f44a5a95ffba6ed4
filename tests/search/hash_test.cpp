// The transposition table: sizes, stores and probes, bounds from the window, overwriting in
// place, torn slots, replacement, age, fullness and probing without a table.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "board/zobrist.h"
#include "search/hash.h"

namespace {

// One megabyte gives 65536 entries of 16 bytes, or 16384 buckets of four. This is a power of two,
// so the bucket comes from a mask, which key_in_bucket depends on.
constexpr int TEST_MEGABYTES = 1;

class HashTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 65536 is what hash_alloc(TEST_MEGABYTES) yields, so the table is allocated again only
        // when another size was left behind.
        if (hash_entries != 65536) {
            ASSERT_TRUE(hash_alloc(TEST_MEGABYTES));
        }
        hash_clear();
        // A date of 7 leaves room below it for slots that must look older, such as those written
        // with date 1.
        hash_date = 7;
        hash_new_slots = 0;
    }
    // Keys with the same low word share a bucket; the high word tells them apart.
    static uint64_t key_in_bucket(uint32_t bucket_index, uint32_t n) {
        // Bucket 2 with n = 0 gives 0x100000008: the mask 65532 keeps the 8, the first slot of
        // bucket 2. Adding 1 to n keeps the high word from being zero, so no key made here is 0.
        return uint64_t(n + 1) << 32 | (bucket_index * 4);
    }
    // With the default window of -100 to 100, a score of 0 is exact, 100 or more is a lower bound
    // and -100 or less an upper bound.
    static void store(uint64_t key, int depth, Move move, int score, int alpha = -100, int beta = 100) {
        PlyState p{};
        p.key = key;
        p.depth = depth;
        hash_store(p, 0, move, score, alpha, beta);
    }
    // Writes a slot directly, as an earlier think would have left it.
    static HashEntry put(uint32_t bucket_index, int slot, uint64_t key, int depth, int date,
                         uint8_t flags = BOUND_EXACT, Move move = NO_MOVE) {
        HashEntry e{};
        e.key_lo = uint32_t(key);
        e.key_hi = uint32_t(key >> 32);
        e.depth = uint8_t(depth);
        e.date = uint8_t(date);
        e.flags = flags;
        // A slot has three bytes for the move, so bits 24 to 31 are dropped here.
        e.move[0] = uint8_t(move);
        e.move[1] = uint8_t(move >> 8);
        e.move[2] = uint8_t(move >> 16);
        hash_write(bucket_index * 4 + slot, e);
        return e;
    }
    // hash_find gives an index into the whole table; a result outside 0 to 3 means the key is not
    // in this bucket.
    static int slot_of(uint32_t bucket_index, uint64_t key) { return int(hash_find(key)) - int(bucket_index * 4); }
};

TEST_F(HashTest, SizesAreTheSizeAskedFor) {
    // Zero, negative and too large sizes fall back to 2097152 entries, which is 32 megabytes. The
    // others are megabytes times 65536, so 3 gives 196608.
    struct Case {
        int megabytes;
        uint64_t entries;
    } cases[] = {{0, 2097152},   {-5, 2097152},   {HASH_MAX_MEGABYTES + 1, 2097152}, {1, 65536}, {3, 196608},
                 {100, 6553600}, {1025, 67174400}};
    for (const Case& c : cases) {
        ASSERT_TRUE(hash_alloc(c.megabytes)) << c.megabytes;
        EXPECT_EQ(hash_entries, c.entries) << c.megabytes;
        // A power of two selects its bucket by a mask, as it always did.
        const bool power_of_two = (c.entries & (c.entries - 1)) == 0;
        // For 65536 entries the mask is 65532, whose two clear low bits make the index land on the
        // first slot of a bucket. A mask of 0 stands for a size that is no power of two.
        EXPECT_EQ(hash_mask, power_of_two ? c.entries - 4 : 0) << c.megabytes;
        // Four entries of 16 bytes fill 64 bytes, so this alignment keeps a bucket within one such
        // block.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(hash_table) % 64, 0u) << c.megabytes;
    }
    testing::internal::CaptureStdout();
    ASSERT_TRUE(hash_alloc(0));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# 32768 Kbytes main hash memory (2097152 entries)\n");
    ASSERT_TRUE(hash_alloc(TEST_MEGABYTES));
}

// In a table of no power of two, keys spread over every bucket, and each is found again.
TEST_F(HashTest, ATableOfAnySizeUsesAllOfIt) {
    ASSERT_TRUE(hash_alloc(3));
    const uint64_t buckets = hash_entries / 4;
    std::vector<bool> used(buckets);
    uint64_t key = 0x9e3779b97f4a7c15u;
    for (int i = 0; i < 200000; ++i) {
        // A xorshift step: from a seed other than zero it never reaches zero, and the keys are the
        // same on every run.
        key ^= key << 13, key ^= key >> 7, key ^= key << 17;
        store(key, 3, 0, 0);
        const int64_t at = hash_find(key);
        ASSERT_GE(at, 0);
        ASSERT_LT(uint64_t(at), hash_entries);
        used[uint64_t(at) / 4] = true;
    }
    // 200000 keys into 49152 buckets leave about one in sixty empty.
    EXPECT_GT(std::count(used.begin(), used.end(), true), int64_t(buckets * 95 / 100));
    ASSERT_TRUE(hash_alloc(TEST_MEGABYTES));
}

// The same with the keys positions really have: XORs of the Zobrist keys, which fill only their
// low 45 bits, and the side key. Scaling their top bits put every key in one of a few buckets.
TEST_F(HashTest, ATableOfAnySizeSpreadsPositionKeys) {
    init_zobrist();
    for (int megabytes : {3, 48, 100}) {
        ASSERT_TRUE(hash_alloc(megabytes));
        const uint64_t buckets = hash_entries / 4;
        std::vector<bool> used(buckets);
        uint64_t key = 0, draw = 1;
        for (int i = 0; i < 200000; ++i) {
            draw = draw * 6364136223846793005u + 1442695040888963407u;
            key ^= zobrist_piece[draw >> 60][(draw >> 32) & 127];
            const uint64_t side_key = i % 2 ? SIDE_KEY : 0;
            store(key ^ side_key, 3, 0, 0);
            const int64_t at = hash_find(key ^ side_key);
            ASSERT_GE(at, 0);
            used[uint64_t(at) / 4] = true;
        }
        const int64_t expected = int64_t(std::min<uint64_t>(buckets, 200000) * 80 / 100);
        EXPECT_GT(std::count(used.begin(), used.end(), true), expected) << megabytes;
    }
    ASSERT_TRUE(hash_alloc(TEST_MEGABYTES));
}

TEST_F(HashTest, StoreThenProbeGivesTheBoundFromTheWindow) {
    const Move move = 0x00abcdefu;
    // The top byte is set to show that it does not come back from the slot; 150 is above beta,
    // hence a lower bound.
    store(key_in_bucket(1, 0), 5, move | 0xff000000u, 150);
    store(key_in_bucket(2, 0), 6, move, 0);
    store(key_in_bucket(3, 0), 7, 0, -100);
    const auto lower = hash_probe(key_in_bucket(1, 0));
    ASSERT_TRUE(lower);
    EXPECT_EQ(hash_bound(*lower), BOUND_LOWER);
    EXPECT_EQ(lower->score, 150);
    EXPECT_EQ(lower->depth, 5);
    EXPECT_EQ(lower->date, 7);
    EXPECT_EQ(hash_move(*lower), move);  // only the low 24 bits are kept
    EXPECT_EQ(hash_bound(*hash_probe(key_in_bucket(2, 0))), BOUND_EXACT);
    EXPECT_EQ(hash_bound(*hash_probe(key_in_bucket(3, 0))), BOUND_UPPER);
    EXPECT_FALSE(hash_probe(key_in_bucket(1, 1)));
    // Bit 40 lies in the high word, so the bucket stays the same and only the comparison of keys
    // can reject this one.
    EXPECT_FALSE(hash_probe(key_in_bucket(1, 0) ^ 1ull << 40));
}

TEST_F(HashTest, NegativeDepthsAreNotStored) {
    store(key_in_bucket(4, 0), -1, 0, 10);
    EXPECT_FALSE(hash_probe(key_in_bucket(4, 0)));
    EXPECT_EQ(hash_new_slots.load(), 0u);
}

TEST_F(HashTest, SamePositionIsOverwrittenInPlaceKeepingItsMarkAndMove) {
    const uint32_t b = 10;
    put(b, 0, key_in_bucket(b, 0), 9, 7);
    put(b, 1, key_in_bucket(b, 1), 0, 1);  // older and shallower: the victim for any other key
    put(b, 2, key_in_bucket(b, 2), 3, 7, HASH_FMARK | BOUND_EXACT, 0x42);
    put(b, 3, key_in_bucket(b, 3), 9, 7);
    // No move is given, so the 0x42 already in the slot has to survive the update.
    store(key_in_bucket(b, 2), 4, 0, 20);
    EXPECT_EQ(slot_of(b, key_in_bucket(b, 2)), 2);
    HashEntry mine = hash_read(b * 4 + 2);
    EXPECT_EQ(mine.flags, HASH_FMARK | BOUND_EXACT);
    EXPECT_EQ(hash_move(mine), 0x42u);
    EXPECT_EQ(mine.depth, 4);
    EXPECT_TRUE(hash_probe(key_in_bucket(b, 1)));
    EXPECT_EQ(hash_new_slots.load(), 0u);

    // Another position takes the old slot: no mark, and no move when none is given.
    put(b, 1, key_in_bucket(b, 1), 0, 1, HASH_FMARK | BOUND_EXACT, 0x1100);
    store(key_in_bucket(b, 4), 2, 0, 20);
    EXPECT_EQ(slot_of(b, key_in_bucket(b, 4)), 1);
    HashEntry old = hash_read(b * 4 + 1);
    EXPECT_EQ(old.flags, BOUND_EXACT);
    EXPECT_EQ(hash_move(old), 0u);
    // The count goes up although the slot was occupied: its entry carried date 1, not the current
    // 7.
    EXPECT_EQ(hash_new_slots.load(), 1u);
}

// The mark is set in place; a slot whose words come from two different writes reads as no
// position at all, so a probe never takes one position's data for another's.
TEST_F(HashTest, MarksInPlaceAndRejectsTornSlots) {
    const uint32_t b = 12;
    store(key_in_bucket(b, 0), 3, 0x123, 50);
    hash_mark(key_in_bucket(b, 0));
    const auto hit = hash_probe(key_in_bucket(b, 0));
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->flags, HASH_FMARK | BOUND_EXACT);
    EXPECT_EQ(hash_move(*hit), 0x123u);
    store(key_in_bucket(b, 1), 5, 0x456, -50);
    const int64_t other = hash_find(key_in_bucket(b, 1));
    ASSERT_GE(other, 0);
    const int64_t mine = hash_find(key_in_bucket(b, 0));
    // The slot now has its own key word beside the other slot's data word, so the two no longer
    // agree. Both indices were looked up beforehand, since the key cannot be found after this.
    hash_table[mine].data.store(hash_table[other].data.load());
    EXPECT_FALSE(hash_probe(key_in_bucket(b, 0)));
    EXPECT_TRUE(hash_probe(key_in_bucket(b, 1)));
}

// One thread writes two positions by turns into the same slot while another probes one of
// them: a hit must be that position's entry, never the other's read after the key was checked.
TEST_F(HashTest, AProbeUnderAWriterReadsOnlyItsOwnPosition) {
    const uint32_t b = 3;
    const uint64_t mine = key_in_bucket(b, 0), other = key_in_bucket(b, 1);
    HashEntry entries[2] = {put(b, 0, mine, 4, 7), put(b, 0, other, 9, 7, BOUND_LOWER, 0x456)};
    entries[0].score = 11;
    entries[1].score = -22;
    std::atomic<bool> done = false;
    std::thread writer([&] {
        for (uint64_t i = 0; !done.load(std::memory_order_relaxed); ++i) hash_write(b * 4, entries[i & 1]);
    });
    int hits = 0, wrong = 0;
    while (hits < 200000) {
        const std::optional<HashEntry> e = hash_probe(mine);
        if (!e) continue;
        ++hits;
        wrong += e->score != 11 || e->depth != 4 || hash_bound(*e) != BOUND_EXACT || hash_move(*e) != NO_MOVE;
    }
    done = true;
    writer.join();
    EXPECT_EQ(wrong, 0) << "of " << hits << " hits";
}

TEST_F(HashTest, ReplacementMeasuresEachSlotAgainstTheChoiceSoFar) {
    // The victim is not simply the shallowest slot: with depths 10, 4, 1, 8 the slot of depth 4
    // goes and that of depth 1 stays. Among equal depths the first slot goes.
    struct Case {
        int depths[4];
        int victim;
    } cases[] = {{{6, 4, 3, 1}, 3}, {{6, 4, 1, 3}, 2}, {{10, 4, 1, 8}, 1}, {{1, 4, 6, 3}, 0}, {{5, 5, 5, 5}, 0}};
    const uint32_t b = 20;
    for (const Case& c : cases) {
        // Writing all four slots also removes the key that the case before stored. The dates are
        // current, so depth alone decides.
        for (int s = 0; s < 4; ++s) put(b, s, key_in_bucket(b, s), c.depths[s], hash_date);
        store(key_in_bucket(b, 9), 8, 0, 0);
        EXPECT_EQ(slot_of(b, key_in_bucket(b, 9)), c.victim) << c.depths[0] << c.depths[1] << c.depths[2];
    }
}

TEST_F(HashTest, AgeCountsModulo256) {
    const uint32_t b = 30;
    put(b, 0, key_in_bucket(b, 0), 1, hash_date);
    put(b, 1, key_in_bucket(b, 1), 1, uint8_t(hash_date - 1));
    put(b, 2, key_in_bucket(b, 2), 1, uint8_t(hash_date + 1));  // 255 generations old
    put(b, 3, key_in_bucket(b, 3), 1, hash_date);
    // Depths are equal, so age decides: 7 - 6 is 1, while 7 - 8 wraps to 255 and makes slot 2 the
    // oldest.
    store(key_in_bucket(b, 9), 1, 0, 0);
    EXPECT_EQ(slot_of(b, key_in_bucket(b, 9)), 2);
}

TEST_F(HashTest, FillingEverySlotOnceReadsAsFull) {
    const uint32_t buckets = hash_entries / 4;
    for (uint32_t b = 0; b < buckets; ++b)
        for (uint32_t n = 0; n < 4; ++n) store(key_in_bucket(b, n), 1, 0, 0);
    EXPECT_EQ(hash_new_slots.load(), hash_entries);
    EXPECT_EQ(hash_full_permille(), 1000);
    // All four keys of the last bucket are still there, so a store does not displace a current
    // entry while an empty slot remains beside it.
    for (uint32_t n = 0; n < 4; ++n) EXPECT_TRUE(hash_probe(key_in_bucket(buckets - 1, n)));
}

TEST_F(HashTest, WithoutATableProbesFindNothingAndStoresDoNothing) {
    hash_free();
    EXPECT_FALSE(hash_probe(0));
    store(0, 3, 0, 0);
    // Clearing must also cope with the missing table.
    hash_clear();
    EXPECT_FALSE(hash_probe(0));
    EXPECT_EQ(hash_new_slots.load(), 0u);
    EXPECT_EQ(hash_full_permille(), 0);
}

}  // namespace
