// The Syzygy probes against Debian's fathom, which reads the same tables on its own, and the
// load of a folder list.
#include <algorithm>

#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/eval_fixture.h"
#include "eval/syzygy.h"
#include "support/tablebases.h"

namespace {

// The loaded tables are state of the whole program, not of a Position: syzygy_men is shared by
// each test here. So a test loads what it needs through load(), and TearDown unloads it again, or
// one test's tables would answer the next one's probes.
class SyzygyTest : public EvalTest {
protected:
    // The load reports by printing, so stdout is captured around the call and handed back. An
    // empty string means the load had nothing to say.
    static std::string load(const std::string& path) {
        testing::internal::CaptureStdout();
        syzygy_load(path.c_str());
        return testing::internal::GetCapturedStdout();
    }
    void TearDown() override { load(""); }
};

TEST_F(SyzygyTest, AFolderListLoadsWhatItHoldsAndNamesTheRest) {
    // The list has one folder of each kind, split by colons: one that does not exist, the one with
    // the tables, and one that exists but holds none.
    const std::string empty = std::string(VELKOR_SOURCE_DIR) + "/tests/data";
    const std::string said = load("/no/such/folder:" + SYZYGY_DIR + ":" + empty);
    EXPECT_NE(said.find("no Syzygy folder /no/such/folder\n"), std::string::npos) << said;
    EXPECT_NE(said.find("no Syzygy tables in " + empty + "\n"), std::string::npos) << said;
    // The folder that did supply tables must not be named among the failures, even with bad
    // folders on both sides of it.
    EXPECT_EQ(said.find("no Syzygy tables in " + SYZYGY_DIR + "\n"), std::string::npos) << said;
#ifdef VELKOR_HAVE_FATHOM
    EXPECT_EQ(syzygy_men, 4);
    EXPECT_NE(said.find("Syzygy tables of up to 4 men"), std::string::npos) << said;
    // The same list again is no new load and says nothing.
    EXPECT_EQ(load("/no/such/folder:" + SYZYGY_DIR + ":" + empty), "");
    EXPECT_EQ(syzygy_men, 4);
#else
    // Without the library the folders are still checked and named, but nothing is loaded and
    // syzygy_men stays 0.
    EXPECT_NE(said.find("this build has no Fathom library"), std::string::npos) << said;
    EXPECT_EQ(syzygy_men, 0);
#endif
    EXPECT_EQ(load(""), "");
    EXPECT_EQ(syzygy_men, 0);
    // King and queen against king is three men, without castling rights and with a fifty-move
    // count of 0, so the probe can only fail here because no tables are loaded.
    EXPECT_EQ(syzygy_probe_wdl(*pos, set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1")), SYZYGY_FAILED);
}

TEST_F(SyzygyTest, AMissingFolderLoadsNothing) {
    const std::string said = load("/no/such/folder");
    EXPECT_NE(said.find("no Syzygy folder /no/such/folder\n"), std::string::npos) << said;
    EXPECT_EQ(syzygy_men, 0);
    EXPECT_EQ(syzygy_probe_wdl(*pos, set("8/8/8/8/8/2k5/8/KQ6 w - - 0 1")), SYZYGY_FAILED);
}

#ifdef VELKOR_HAVE_FATHOM

class SyzygyOracleTest : public SyzygyTest {
protected:
    void SetUp() override {
        if (!fathom_installed()) return skip_missing(std::string("no ") + FATHOM);
        load(SYZYGY_DIR);
        // A fatal failure in SetUp keeps the test body from running, so no probe is compared while
        // tables are missing.
        ASSERT_EQ(syzygy_men, 4);
    }
    // The values 0 to 4 run from loss to win and are spelled as the oracle's verdict spells them,
    // so both sides compare as text. A value outside that range gives "failed" and never indexes
    // past the array.
    static const char* wdl_name(int wdl) {
        static const char* const names[] = {"Loss", "BlessedLoss", "Draw", "CursedWin", "Win"};
        return wdl >= 0 && wdl <= 4 ? names[wdl] : "failed";
    }
    // The oracle's lists are looked up by exact text, so the check and mate signs are removed:
    // "Qb2+" becomes "Qb2".
    static std::string san(PlyState& p, Move m) {
        char text[16];
        move_to_san(*pos, p, m, text);
        std::string s = text;
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '+' || c == '#'; }), s.end());
        return s;
    }
};

// Positions of every table family in the repository, both sides to move, with promotions and
// the fifty-move count among them.
const char* const ORACLE_POSITIONS[] = {
    "8/8/8/8/8/2k5/8/KQ6 w - - 0 1",    "8/8/8/8/8/2k5/8/KQ6 b - - 0 1",   "8/8/8/4k3/8/8/8/KR6 w - - 0 1",
    "8/8/8/4k3/8/8/8/KR6 b - - 0 1",    "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", "8/8/8/8/4k3/8/4P3/4K3 b - - 0 1",
    "8/P7/8/8/8/2k5/8/K7 w - - 0 1",    "8/8/8/3k4/8/8/8/KBN5 w - - 0 1",  "8/8/8/3k4/8/8/8/KBN5 b - - 0 1",
    "8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1",  "8/8/8/3k4/4r3/8/8/KQ6 b - - 0 1", "8/8/8/3k4/8/1b6/8/KR6 w - - 0 1",
    "8/8/8/3k4/8/1b6/8/KR6 b - - 0 1",  "8/8/8/8/8/2k5/8/KQ6 w - - 95 1",  "8/8/8/8/8/2k5/8/KQ6 b - - 90 1",
    "8/8/8/3k4/4r3/8/8/KQ6 w - - 70 1",
};

TEST_F(SyzygyOracleTest, EveryMoveKeepsTheResultFathomGivesIt) {
    for (const char* fen : ORACLE_POSITIONS) {
        SCOPED_TRACE(fen);
        const FathomVerdict truth = fathom_verdict(fen);
        ASSERT_FALSE(truth.wdl.empty());
        PlyState& root = set(fen);
        MoveEntry* const end = generate_all(*pos, root);
        SyzygyMove probed[256];
        ASSERT_TRUE(syzygy_probe_moves(*pos, root, root.move_list, end, probed));
        // Starts at the lowest result, so any move can raise it.
        int best = SYZYGY_LOSS;
        for (int i = 0; i < int(end - root.move_list); ++i) {
            const std::string move = san(root, probed[i].move);
            SCOPED_TRACE(move);
            const int wdl = probed[i].wdl;
            best = std::max(best, wdl);
            // Only a full win or loss has a list of its own. Cursed wins and blessed losses are
            // draws under the fifty-move rule, so they are looked up with the drawing moves.
            const auto& list = wdl == SYZYGY_WIN ? truth.winning : wdl == SYZYGY_LOSS ? truth.losing : truth.drawing;
            EXPECT_TRUE(list.count(move));
            // A distance of 0 is kept for true draws. A cursed win or blessed loss sits in the
            // drawing list but must still carry a distance.
            EXPECT_EQ(probed[i].dtz == 0, wdl == SYZYGY_DRAW);
        }
        // Each move's result is seen from the side to move at the root, so the root is worth as
        // much as its best move.
        EXPECT_EQ(wdl_name(best), truth.wdl);
        // The win/draw/loss probe answers only after a capture or a pawn move.
        const int wdl = syzygy_probe_wdl(*pos, root);
        // The count comes from the FEN: with "95 1" at its end the moves are still probed above,
        // while this probe must decline.
        if (root.fifty == 0)
            EXPECT_STREQ(wdl_name(wdl), truth.wdl.c_str());
        else
            EXPECT_EQ(wdl, SYZYGY_FAILED);
    }
}

// Five men have no tables here; castling rights are not in any table.
TEST_F(SyzygyOracleTest, FiveMenAndCastlingRightsAreNotProbed) {
    // The second position has only three men, so it is the castling right alone that turns the
    // probe away.
    for (const char* fen : {"8/8/8/3k4/4r3/8/1P6/KQ6 w - - 0 1", "8/8/8/3k4/8/8/8/R3K3 w Q - 0 1"}) {
        SCOPED_TRACE(fen);
        PlyState& root = set(fen);
        EXPECT_EQ(syzygy_probe_wdl(*pos, root), SYZYGY_FAILED);
        MoveEntry* const end = generate_all(*pos, root);
        SyzygyMove probed[256];
        EXPECT_FALSE(syzygy_probe_moves(*pos, root, root.move_list, end, probed));
    }
}

#endif

}  // namespace
