// The Gaviota tablebases: loading, exact three-men scores for the side to move, and the
// evaluation taking them, and nothing found without tables or without the library.
#include <filesystem>

#include "endgame_support.h"
#include "eval/egbb.h"
#include "support/requirements.h"

namespace {

constexpr const char* TABLES = "/usr/share/gaviotatb";

class EgbbTest : public EndgameTest {
protected:
    // Loads so, and returns what the load printed.
    std::string load(bool use, const char* dir) {
        // The output is captured because the load reports by printing; a caller must not have a
        // capture of its own open.
        testing::internal::CaptureStdout();
        eg_bitbases_load(use, dir);
        return testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        load(false, "");
        // egbb_loaded is global, so a load left in place would change the evaluations of later
        // tests.
        EXPECT_FALSE(egbb_loaded);
    }
    // The probe of the position, with the tablebase hits it counted.
    std::pair<int, uint64_t> probe(const char* fen) {
        PlyState& p = set(fen);
        const uint64_t hits = pos->sc.tb_hits;
        const int score = egbb_probe(*pos, p);
        // Returns the growth of the counter, not its value, because the count may already stand
        // above zero when the probe starts.
        return {score, pos->sc.tb_hits - hits};
    }
};

TEST_F(EgbbTest, NothingIsLoadedWithoutTheOptionOrADirectory) {
    // Each pair lacks one of the two conditions: a directory without the option, then the option
    // without a directory.
    for (const auto& [use, dir] : {std::pair{false, TABLES}, std::pair{true, ""}}) {
        EXPECT_EQ(load(use, dir), "");
        EXPECT_FALSE(egbb_loaded);
        // King and queen against king then comes from the evaluation's own rule.
        PlyState& p = set("8/8/8/3k4/8/3K4/8/Q7 w - - 0 1");
        const uint64_t hits = pos->sc.tb_hits;
        evaluate(*pos, p);
        EXPECT_NE(p.eval_kind, EVAL_EXACT);
        EXPECT_EQ(pos->sc.tb_hits, hits);
    }
}

#ifdef VELKOR_HAVE_GAVIOTA

class EgbbTablesTest : public EgbbTest {
protected:
    void SetUp() override {
        // One three-man table file is taken as the sign that the tables are installed.
        if (!std::filesystem::exists(std::filesystem::path(TABLES) / "gtb4/kqk.gtb.cp4"))
            return skip_missing(std::string("no tables in ") + TABLES);
        load_output = load(true, TABLES);
        ASSERT_TRUE(egbb_loaded);
    }
    // Kept because the load happens in SetUp, before the body of the test that checks its text.
    std::string load_output;
};

TEST_F(EgbbTablesTest, LoadPrintsItsLines) {
    EXPECT_STREQ(egbb_dir, "/usr/share/gaviotatb/");
    for (const char* line :
         {"# # before load_egbb_5men (/usr/share/gaviotatb/)\n", "Loading egbbs....",
          "# Cache Size = 4 Mb (128 entries)\n", "# Egbbs loaded !\n", "# # after load_egbb_5men\n"})
        EXPECT_NE(load_output.find(line), std::string::npos) << line << " in:\n" << load_output;
}

TEST_F(EgbbTablesTest, ThreeMenScoreExactlyForTheSideToMove) {
    struct Case {
        const char* fen;
        int score;
    };
    // A win is EGBB_WIN less the plies to mate, negative for the losing side. Qc8 mates in one
    // ply; with Black to move, Kb8, a white move, a black move and the mate make four. Draws score
    // 0 and still count as a hit.
    const Case cases[] = {
        {"k7/8/1K6/8/8/8/8/2Q5 w - - 0 1", EGBB_WIN - 1},     // Qc8 mates
        {"k7/8/1K6/8/8/8/8/2Q5 b - - 0 1", -(EGBB_WIN - 4)},  // Kb8 only, then mate in two
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", 0},                  // rook pawn
        {"k7/2Q5/1K6/8/8/8/8/8 b - - 0 1", 0},                // stalemate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fen);
        EXPECT_EQ(probe(c.fen), std::make_pair(c.score, uint64_t(1)));
    }
}

TEST_F(EgbbTablesTest, EvaluationTakesTheResultAsExact) {
    PlyState& p = set("8/8/8/3k4/8/3K4/8/R7 b - - 0 1");
    const uint64_t hits = pos->sc.tb_hits, recognized = eval_tables->stats.recognized;
    const int score = evaluate(*pos, p);
    // Together the bounds say that Black is lost, with mate fewer than 100 plies away.
    EXPECT_LT(score, -(EGBB_WIN - 100));
    EXPECT_GT(score, -EGBB_WIN);
    EXPECT_EQ(p.eval_kind, EVAL_EXACT);
    EXPECT_EQ(pos->sc.tb_hits, hits + 1);
    EXPECT_EQ(eval_tables->stats.recognized, recognized + 1);
}

// Four men have no tables here; five are never probed, whatever is loaded.
TEST_F(EgbbTablesTest, MissingTablesAndFiveMenGiveNoResult) {
    for (const char* fen : {"8/8/8/3k4/8/3K4/8/Q3r3 w - - 0 1", "8/8/8/3k4/8/3K4/8/QR2r3 w - - 0 1",
                            "8/8/8/3k4/8/3K4/PPP5/8 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        // No answer is EGBB_NONE with the counter unchanged, so a failed lookup cannot pass for a
        // draw.
        EXPECT_EQ(probe(fen), std::make_pair(EGBB_NONE, uint64_t(0)));
    }
}

// A directory without tables still counts as loaded; its probes find nothing.
TEST_F(EgbbTest, DirectoryWithoutTablesAnswersNothing) {
    load(true, "no-such-dir");
    EXPECT_TRUE(egbb_loaded);
    EXPECT_EQ(probe("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1"), std::make_pair(EGBB_NONE, uint64_t(0)));
}

#else

TEST_F(EgbbTest, WithoutTheLibraryEveryProbeFails) {
    // Asking for tables in a build without the library must print a message and leave the flag
    // off.
    EXPECT_NE(load(true, TABLES).find("no endgame bitbases"), std::string::npos);
    EXPECT_FALSE(egbb_loaded);
    PlyState& p = set("k7/8/1K6/8/8/8/8/2Q5 w - - 0 1");
    EXPECT_EQ(egbb_probe(*pos, p), EGBB_NONE);
}

#endif

}  // namespace
