// The search with the Syzygy tables: the root plays a move that keeps the result fathom gives the
// position and reports it in the tablebase band; nodes after captures are probed.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "board/fen.h"
#include "board/movetext.h"
#include "eval/syzygy.h"
#include "search/hash.h"
#include "search/search.h"
#include "support/search_styles.h"
#include "support/tablebases.h"
#include "support/tables.h"

namespace {

constexpr int TB_ROOT_WIN = TB_WIN - 1;

// The tables serve every search setup alike: every case runs under each.
class TablebaseSearchTest : public testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(search_tables_ready());
        if (!pos) pos = std::make_unique<Position>();
    }
    void SetUp() override {
#ifndef VELKOR_HAVE_FATHOM
        GTEST_SKIP() << "built without the Fathom library";
#endif
        if (!fathom_installed()) return skip_missing(std::string("no ") + FATHOM);
        testing::internal::CaptureStdout();
        syzygy_load(SYZYGY_DIR.c_str());
        testing::internal::GetCapturedStdout();
        ASSERT_EQ(syzygy_men, 4);
        ASSERT_TRUE(hash_alloc(4));
    }
    void TearDown() override { syzygy_load(""); }

    // A search to depth as a new game's, with the tables as the options say; the root's score.
    // (A table filled by an earlier search settles nodes before they are probed.)
    static int search(const std::string& fen, int depth, bool rule50 = true, int limit = 7) {
        search_forget();
        EXPECT_TRUE(set_position(*pos, fen.c_str())) << fen;
        pos->ply[0].eval_valid = 0;
        pos->stop_pending = pos->time_up = 0;
        pos->post_enabled = pos->sc.uci = 0;
        pos->search_mode = SEARCH_PONDER;  // a depth limit and no clock
        pos->max_depth = depth;
        pos->sc.syzygy_probe_limit = limit;
        pos->sc.syzygy_probe_depth = 1;
        pos->sc.syzygy_rule50 = rule50;
        pos->sc.style = setup_style(GetParam());
        pos->sc.evaluation = setup_evaluation(GetParam());
        search_prepare(*pos);
        search_iterate(*pos);
        return pos->sc.root_score;
    }
    // The best move in short algebraic notation, as fathom writes it.
    static std::string best_san() {
        char text[16] = "none";
        if (pos->ply[0].pv_length > 0) move_to_san(*pos, pos->ply[0], pos->ply[0].pv[0].move, text);
        std::string s = text;
        s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '+' || c == '#'; }), s.end());
        return s;
    }
    static inline std::unique_ptr<Position> pos;
};

// A win scores the tablebase win (or a mate the search found), a loss the tablebase loss (or a
// mate against it), a draw 0; the move keeps the result.
void expect_result(const std::string& wdl, int score) {
    if (wdl == "Win") {
        EXPECT_TRUE(score == TB_ROOT_WIN || score >= MATE_BOUND) << score;
    } else if (wdl == "Loss") {
        EXPECT_TRUE(score == -TB_ROOT_WIN || score <= -MATE_BOUND) << score;
    } else {
        EXPECT_EQ(score, 0);
    }
}

TEST_P(TablebaseSearchTest, TheRootKeepsTheResultAndReportsIt) {
    const char* const cases[] = {
        "8/8/8/8/8/2k5/8/KQ6 w - - 0 1",   "8/8/8/8/8/2k5/8/KQ6 b - - 0 1",   "8/8/8/4k3/8/8/8/KR6 b - - 0 1",
        "8/8/8/8/4k3/8/4P3/4K3 w - - 0 1", "8/8/8/8/8/4k3/4P3/4K3 w - - 0 1", "8/P7/8/8/8/2k5/8/K7 w - - 0 1",
        "8/8/8/4k3/8/8/8/KBN5 w - - 0 1",  "8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1", "8/8/8/3k4/4r3/8/8/KQ6 b - - 0 1",
        "8/8/8/3k4/8/1b6/8/KR6 w - - 0 1", "8/8/8/3k4/8/1b6/8/KR6 b - - 0 1",
    };
    for (const char* fen : cases) {
        SCOPED_TRACE(fen);
        const FathomVerdict truth = fathom_verdict(fen);
        const int score = search(fen, 6);
        expect_result(truth.wdl, score);
        const auto& keeps = truth.wdl == "Win" ? truth.winning : truth.wdl == "Draw" ? truth.drawing : truth.losing;
        EXPECT_TRUE(keeps.count(best_san())) << best_san();
        EXPECT_GE(pos->sc.tb_hits, 1u);
    }
}

// With the fifty-move rule a win that takes too long is a draw, and so is such a loss; without
// it they are a win and a loss, and the move is one that wins when the count is ignored.
TEST_P(TablebaseSearchTest, CursedWinsAndBlessedLossesFollowTheFiftyMoveRule) {
    const struct {
        const char* fen;
        const char* counted_from_zero;
        const char* with_rule;
        const char* without_rule;
    } cases[] = {
        {"8/8/8/8/8/2k5/8/KQ6 w - - 95 1", "8/8/8/8/8/2k5/8/KQ6 w - - 0 1", "CursedWin", "Win"},
        {"8/8/8/8/8/2k5/8/KQ6 b - - 90 1", "8/8/8/8/8/2k5/8/KQ6 b - - 0 1", "BlessedLoss", "Loss"},
        {"8/8/8/3k4/4r3/8/8/KQ6 w - - 70 1", "8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1", "CursedWin", "Win"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        const FathomVerdict truth = fathom_verdict(c.fen);
        ASSERT_EQ(truth.wdl, c.with_rule);
        EXPECT_EQ(search(c.fen, 5, true), 0);
        // fathom lists the moves that keep a cursed win or a blessed loss among the draws.
        EXPECT_TRUE(truth.drawing.count(best_san())) << best_san();

        const int score = search(c.fen, 5, false);
        expect_result(c.without_rule, score);
        const FathomVerdict fresh = fathom_verdict(c.counted_from_zero);
        const auto& keeps = std::string(c.without_rule) == "Win" ? fresh.winning : fresh.losing;
        EXPECT_TRUE(keeps.count(best_san())) << best_san();
    }
}

// Five men have no tables here: the root is the search's, and captures into four men are probed
// unless the probe limit forbids it. The king takes the pawn into king, bishop and knight against
// the king; with a limit of three only the rare lines where the pawn queens and takes two pieces
// are probed (how many depends on the tree the evaluation shapes).
TEST_P(TablebaseSearchTest, FiveMenAreSearchedAndTheirCapturesProbed) {
    const char* fen = "7k/8/8/8/8/8/1p6/2KBN3 w - - 0 1";
    const int score = search(fen, 7);
    EXPECT_GT(pos->sc.tb_hits, 0u);
    EXPECT_GT(score, 300);
    search(fen, 7, true, 4);
    const uint64_t four_men = pos->sc.tb_hits;
    EXPECT_GT(four_men, 0u);
    search(fen, 7, true, 3);
    EXPECT_LT(pos->sc.tb_hits * 4, four_men);
}

// Without a probe limit (as in the bench) nothing is probed, root or tree.
TEST_P(TablebaseSearchTest, NoProbeLimitLeavesTheSearchAlone) {
    search("8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1", 6, true, 0);
    EXPECT_EQ(pos->sc.tb_hits, 0u);
}

INSTANTIATE_TEST_SUITE_P(, TablebaseSearchTest, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());

}  // namespace
