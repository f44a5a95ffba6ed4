// The pawn hash and pawn structure: its sizes, cleared slots, the structure terms and the
// king shelters.
#include <string>

#include "eval_fixture.h"

namespace {

class PawnHashTest : public EvalTest {
protected:
    const PawnEntry& entry(const std::string& fen) { return *pawn_probe(*pos, set(fen)); }
};

Bitboard squares(std::initializer_list<const char*> names) {
    Bitboard b = 0;
    for (const char* n : names) b |= 1ULL << square_of(n);
    return b;
}

TEST_F(PawnHashTest, SizeLineAndFallbackSize) {
    struct Case {
        long bytes;
        const char* line;
    };
    const Case cases[] = {
        {1000000, "# 512 Kbytes pawn hash memory (4096 entries of 128 bytes)"},
        {1048576, "# 1024 Kbytes pawn hash memory (8192 entries of 128 bytes)"},
        {0, "# 1024 Kbytes pawn hash memory (8192 entries of 128 bytes)"},
        {268435457, "# 1024 Kbytes pawn hash memory (8192 entries of 128 bytes)"},
        {128, "# 0 Kbytes pawn hash memory (1 entries of 128 bytes)"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_TRUE(pawn_alloc(c.bytes));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_NE(out.find(c.line), std::string::npos) << c.bytes << ": " << out;
    }
    // A one-slot table still answers, and the next size replaces it.
    EXPECT_EQ(entry("4k3/8/8/8/8/8/4P3/4K3 w - - 0 1").key, pos->ply[0].pawn_key);
    testing::internal::CaptureStdout();
    pawn_alloc(1 << 20);
    testing::internal::GetCapturedStdout();
}

TEST_F(PawnHashTest, ClearedSlotNeverHitsThePawnlessKey) {
    pawn_clear();
    const uint64_t built = eval_tables->stats.pawn_builds, looked = eval_tables->stats.pawn_probes;
    const PawnEntry& e = entry("4k3/8/8/8/8/8/8/R3K3 w - - 0 1");
    EXPECT_EQ(pos->ply[0].pawn_key, 0u);
    EXPECT_EQ(eval_tables->stats.pawn_builds, built + 1);
    // Every file is empty, so every advance count is 6.
    EXPECT_EQ(e.side[WHITE].advance_all, 48);
    entry("3k4/8/8/8/8/8/8/3K3R b - - 0 1");
    EXPECT_EQ(eval_tables->stats.pawn_builds, built + 1);
    EXPECT_EQ(eval_tables->stats.pawn_probes, looked + 2);
}

TEST_F(PawnHashTest, Structures) {
    // Doubled passed pawns: only the front one is a passer.
    EXPECT_EQ(entry("4k3/8/8/4P3/4P3/8/8/4K3 w - - 0 1").side[WHITE].passers, squares({"e5"}));
    // One supporter (c3) and one sentry (c6) make d4 a candidate; a second sentry (e6) does not.
    EXPECT_EQ(entry("4k3/8/2p5/8/3P4/2P5/8/4K3 w - - 0 1").side[WHITE].candidates, squares({"d4"}));
    EXPECT_EQ(entry("4k3/8/2p1p3/8/3P4/2P5/8/4K3 w - - 0 1").side[WHITE].candidates, 0u);
    // An isolated pawn on a file without enemy pawns loses twice, besides its base values
    // (7 from the table, 4 for half the rank bonus).
    const PawnSide& d4 = entry("4k3/8/2p5/8/3P4/8/8/4K3 w - - 0 1").side[WHITE];
    EXPECT_EQ(d4.pawn_mg, 7 + PAWN_ISOLATED.mg + ISOLATED_OPEN_FILE.mg);
    EXPECT_EQ(d4.pawn_eg, 4 + PAWN_ISOLATED.eg + ISOLATED_OPEN_FILE.eg);
    const PawnEntry& start = entry(START_FEN);
    EXPECT_EQ(start.centre_pawns, 0);
    EXPECT_EQ(start.side[WHITE].pawn_attack_map, 0xFF0000ULL);
    EXPECT_EQ(start.side[BLACK].pawn_attack_map, 0xFFULL << 40);
    EXPECT_EQ(start.side[WHITE].advance_all, 0);
    EXPECT_EQ(start.side[WHITE].space, 0);
    EXPECT_EQ(entry("4k3/8/8/8/2PP4/8/8/4K3 w - - 0 1").side[WHITE].space, 3);
}

TEST_F(PawnHashTest, PawnsBlockedOnTheirSecondRankCountBelowZero) {
    const PawnSide& w = entry("4k3/8/8/8/8/ppp5/PPP5/4K3 w - - 0 1").side[WHITE];
    EXPECT_EQ(w.advance_ac, -3);
    EXPECT_EQ(w.advance_all, -3 + 5 * 6);
}

TEST_F(PawnHashTest, Shelter) {
    struct Case {
        const char* fen;
        int colour, zone, base, slope;
    };
    const Case cases[] = {
        // f: own pawn on the second rank; g: on the third; h: the open-file cost (-9, slope +3) twice,
        // for the missing own and the missing enemy pawn.
        {"4k3/5pp1/8/8/8/6P1/5P2/4K3 w - - 0 1", WHITE, 2, SHELTER_HOME + SHELTER_ADVANCED - 9 - 9, 6},
        // An enemy pawn on g4 storms from the own fourth rank, slope +1.
        {"4k3/5p2/8/8/6p1/6P1/5P2/4K3 w - - 0 1", WHITE, 2, SHELTER_HOME + SHELTER_ADVANCED + storm_base[2] - 9 - 9,
         7},
        // The same structure from Black's side.
        {"4k3/5p2/6p1/8/8/8/5PP1/4K3 b - - 0 1", BLACK, 2, SHELTER_HOME + SHELTER_ADVANCED - 9 - 9, 6},
        // Enemy pawns on the second and third rank of files a and b.
        {"4k3/8/8/8/8/1p6/p7/4K3 w - - 0 1", WHITE, 0, -9 + storm_base[0] - 6 + storm_base[1] - 6 - 6,
         3 + 1 + 2 + 1 + 2 + 2},
    };
    for (const Case& c : cases) {
        const ShelterRecord& s = entry(c.fen).side[c.colour].shelter[c.zone];
        EXPECT_EQ(s.base, c.base) << c.fen;
        EXPECT_EQ(s.slope, c.slope) << c.fen;
    }
}

}  // namespace
