// The bench's count is the search's signature: the same on every run, whatever the engine
// did before and however its tables are set.
#include <gtest/gtest.h>

#include <string>

#include "eval/pawns.h"
#include "frame/bench.h"
#include "frame/engine_fixture.h"
#include "frame/options.h"
#include "frame/think.h"

namespace {

constexpr int TEST_DEPTH = 5;  // the machinery of the bench at a depth that keeps the test short

TEST(Bench, TwoRunsAgreeWhateverCameBefore) {
    Position& pos = started_engine();
    StdoutCapture capture;
    const uint64_t first = run_bench(TEST_DEPTH);
    const std::string text = capture.text();
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.rfind(std::to_string(first) + " nodes ", 0), 0u) << last;
    EXPECT_NE(last.find(" nps\n"), std::string::npos) << last;

    // Other table sizes, filled by a think of another position in the other style.
    option_set_spin(opt_hash, 8);
    option_set_text(opt_search, "Modern");
    const long pawn_bytes = pawn_alloc_size();
    pawn_alloc(20000);
    run_lines(pos, {"setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "sd 6"});
    think(pos, 100000, 100000);
    EXPECT_EQ(run_bench(TEST_DEPTH), first);
    EXPECT_EQ(pawn_alloc_size(), 20000);
    pawn_alloc(pawn_bytes);
    run_lines(pos, {"sd 0"});
    option_set_text(opt_search, "Classic");
}

// Each style's bench is a signature of its own, whatever style the option names (the test
// above runs the Classic bench under the Modern option).
TEST(Bench, EachStyleHasItsOwnSignature) {
    started_engine();
    StdoutCapture capture;
    const uint64_t modern = run_bench(TEST_DEPTH, STYLE_MODERN);
    option_set_text(opt_search, "Modern");
    EXPECT_EQ(run_bench(TEST_DEPTH, STYLE_MODERN), modern);
    EXPECT_NE(run_bench(TEST_DEPTH), modern);
    option_set_text(opt_search, "Classic");
}

// The Modern search with the network: a third signature, the same after a think with the
// network and whatever the option names.
TEST(Bench, TheNetworkHasASignatureOfItsOwn) {
    Position& pos = started_engine();
    StdoutCapture capture;
    const uint64_t network = run_bench(TEST_DEPTH, STYLE_MODERN, EVALUATION_NETWORK);
    option_set_text(opt_evaluation, "Network");
    run_lines(pos, {"setboard r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", "sd 6"});
    think(pos, 100000, 100000);
    EXPECT_EQ(run_bench(TEST_DEPTH, STYLE_MODERN, EVALUATION_NETWORK), network);
    EXPECT_NE(run_bench(TEST_DEPTH, STYLE_MODERN), network);
    run_lines(pos, {"sd 0"});
    option_set_text(opt_evaluation, "Classic");
    apply_option_changes(pos);
}

}  // namespace
