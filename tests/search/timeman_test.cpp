// Time management: limits across the counter's wrap, the allotment of each kind of control,
// the limits of a timed think, the reserve, and starting another iteration.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "search/timeman.h"

namespace {

// Pins down the clock arithmetic of a search with tables of inputs and exact expected results,
// including the text printed on stdout. The fixture gives a test its own Position, set up as a
// timed think. A test writes the clock fields straight into it, calls one timing function and
// reads back time_limit, time_extra and time_up. Time flows from the control settings through
// allot_time to a limit and a reserve, which time_check and report_time_effects then move between
// each other. Table rows share one Position, so a row has to set again whatever an earlier row
// changed.
class TimeTest : public ::testing::Test {
protected:
    // Timed mode and a depth past the first iteration are what let time_check end a search, so a
    // test that expects no stop changes just the one condition it is about.
    void SetUp() override {
        pos = std::make_unique<Position>();
        pos->search_mode = SEARCH_TIMED;
        pos->sc.iteration_depth = 7;
    }
    std::unique_ptr<Position> pos;
};

// The expected values fit the sign of the 32-bit difference now - limit. For now 5 and limit
// 0xfffffff0 it is 21, so the limit is reached although now is the smaller number; swapped, it is
// -21. 0x7fffffff is the largest distance that still counts as past.
TEST(TickTest, LimitsAreReachedAcrossTheWrap) {
    struct Case {
        uint32_t now, limit;
        bool reached;
    } cases[] = {{100, 100, true},        {99, 100, false},       {5, 0xfffffff0u, true},
                 {0xfffffff0u, 5, false}, {0x7fffffffu, 0, true}, {0, 0x10u, false}};
    for (const Case& c : cases) EXPECT_EQ(tick_reached(c.now, c.limit), c.reached) << c.now << " " << c.limit;
}

TEST_F(TimeTest, SetTimeControlPicksTheModeAndSaysSo) {
    // A move count of 1 appears twice because it does not settle the mode: set_time_control makes
    // it TC_MOVES, while set_move_time stores the same 1 under TC_PER_MOVE.
    struct Case {
        int control_moves;
        bool per_move;
        int mode;
    } cases[] = {{0, false, TC_INCREMENT}, {1, false, TC_MOVES}, {40, false, TC_MOVES}, {1, true, TC_PER_MOVE}};
    for (const Case& c : cases) {
        testing::internal::CaptureStdout();
        if (c.per_move)
            set_move_time(*pos, 60000);
        else
            set_time_control(*pos, c.control_moves, 60000, 500);
        const std::string incr = c.per_move ? "0" : "500";
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "#  setting time control with cmodes=" + std::to_string(c.control_moves) +
                      " tmbase=60000 tmincr=" + incr + "\n");
        EXPECT_EQ(pos->tc.tc_mode, c.mode);
        EXPECT_EQ(pos->tc.control_moves, c.control_moves);
        EXPECT_EQ(pos->tc.base_ms, 60000);
        EXPECT_EQ(pos->tc.increment_ms, c.per_move ? 0 : 500);
    }
}

TEST_F(TimeTest, AllotmentExamples) {
    struct Case {
        const char* what;
        int control_moves, base_ms, increment_ms;
        uint32_t clock;
        // Passed on to set_time_control, where 0 leaves the count to plies_played and start_move.
        // With 40 moves per control, 100 plies are 50 moves, 10 into the second control, hence the
        // same share as after 20 plies.
        int moves_to_go;  // as the interface counts them; 0: from the game record
        bool real_move;
        int plies_played;
        uint32_t base, extra;
        int start_move = 1;  // full-move number of the game record's start position
        int overhead = 0;
    } cases[] = {
        {"5 s per move", 1, 5000, 0, 0, 0, false, 0, 4800, 0},
        {"500 ms per move", 1, 500, 0, 0, 0, false, 0, 469, 0},
        {"150 ms per move", 1, 150, 0, 0, 0, false, 0, 141, 0},
        {"1 s per move, 30 ms overhead", 1, 1000, 0, 0, 0, false, 0, 908, 0, 1, 30},
        {"an overhead beyond the time per move", 1, 1000, 0, 0, 0, false, 0, 0, 0, 1, 5000},
        {"whole game, no increment", 0, 0, 0, 60000, 0, false, 0, 1663, 3326},
        {"whole game, 2 s increment", 0, 0, 2000, 60000, 0, false, 0, 2636, 5272},
        {"10 s + 0.1 s, 30 ms overhead", 0, 0, 100, 10000, 0, false, 0, 322, 644, 1, 30},
        // The overhead comes off once, not once per planned move: a bullet clock gets a real share.
        {"1 s + 0.01 s, 30 ms overhead", 0, 0, 10, 1000, 0, false, 0, 29, 58, 1, 30},
        {"0.3 s + 0.01 s, 30 ms overhead", 0, 0, 10, 300, 0, false, 0, 9, 18, 1, 30},
        {"clock below the increment", 0, 0, 5000, 1000, 0, false, 0, 450, 0},
        {"5 moves in 20 s, the first", 5, 0, 0, 20000, 0, false, 0, 2842, 5684},
        {"5 moves in 20 s, the last", 5, 0, 0, 20000, 0, false, 8, 6633, 3317},
        {"40 moves, 10 played", 40, 0, 0, 100000, 0, false, 20, 2378, 4756},
        {"40 moves, 50 played", 40, 0, 0, 100000, 0, false, 100, 2378, 4756},
        {"40 moves, 5 played from move 25", 40, 0, 0, 100000, 0, false, 10, 4343, 8686, 25},
        // The moves to go the interface counts stand over the game record's count.
        {"10 moves to go in a control of 40", 40, 0, 0, 60000, 10, false, 90, 2722, 5444},
        {"36 moves to go, 30 ms overhead", 36, 0, 0, 10000, 36, false, 0, 210, 420, 1, 30},
        {"the last move of a control of 36", 36, 0, 0, 60000, 1, false, 0, 4991, 9982},
        {"ponder hit on the predicted move", 0, 0, 0, 60000, 0, true, 0, 2217, 4434},
        {"a negative move count", -1, 0, 0, 60000, 0, false, 0, 4607, 9214},
        {"a clock of weeks", 40, 0, 0, 4000000000u, 0, false, 0, 76923075, 153846150},
        {"150 ms left, 20 ms increment", 0, 0, 20, 150, 0, false, 0, 11, 14},
        {"60 ms left, no increment", 0, 0, 0, 60, 0, false, 0, 0, 0},
        {"60 ms left, 40 moves to go", 40, 0, 0, 60, 40, false, 0, 0, 0},
        {"no time left, an overhead", 0, 0, 0, 1, 0, false, 0, 0, 0, 1, 5000},
    };
    for (const Case& c : cases) {
        // Only the rows for a fixed time per move have a base_ms above 0, so it serves as the
        // switch. Their control_moves is not passed on.
        const bool per_move = c.base_ms > 0;
        if (per_move)
            set_move_time(*pos, c.base_ms);
        else
            set_time_control(*pos, c.control_moves, c.base_ms, c.increment_ms, c.moves_to_go);
        pos->tc.move_overhead = c.overhead;
        pos->game.count = c.plies_played;
        // Moves before the record's start count as played: from move 25 with 10 plies, 24 + 5 = 29
        // of 40 are done and 11 remain, so the share is 4343 instead of the 2378 given for 30
        // remaining.
        pos->game.fullmove = c.start_move;
        pos->sc.tm_us = c.clock;
        // The start lies 256 ticks before the wrap, so a base of 4800 puts the limit at 4544. The
        // unsigned subtraction in the check below still gives 4800.
        pos->sc.search_start = 0xffffff00u;  // the limit wraps
        testing::internal::CaptureStdout();
        allot_time(*pos, c.real_move);
        // The clock is expected as a signed number, so the row with 4000000000 prints as
        // -294967296.
        std::string said = "#  setting time tmBase=" + std::to_string(c.base) +
                           " tmExtra=" + std::to_string(c.extra) + ", tmUs=" + std::to_string(int32_t(c.clock));
        if (!per_move) said += c.real_move ? " from=ponder" : " from=nowhere";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), said + "\n") << c.what;
        EXPECT_EQ(pos->sc.time_limit - pos->sc.search_start, c.base) << c.what;
        EXPECT_EQ(pos->sc.time_extra, c.extra) << c.what;
        // No move, its reserve included, plans on more than half the clock.
        if (!per_move) {
            // The sum is widened so that a huge wrong result cannot wrap and pass. The last of 5
            // moves shows the cap at work: twice the base of 6633 would break the bound, so the
            // reserve is 3317 and the total 9950 of 20000.
            EXPECT_LE(uint64_t(c.base) + c.extra, c.clock / 2) << c.what;
        }
    }
}

TEST_F(TimeTest, TheFirstIterationIsNeverCut) {
    pos->sc.iteration_depth = 1;
    pos->sc.time_limit = ticks() - 5000;
    time_check(*pos);
    EXPECT_FALSE(pos->time_up);
    // The limit stays 5000 ticks in the past, so the depth alone accounts for the different
    // outcome.
    pos->sc.iteration_depth = 2;
    time_check(*pos);
    EXPECT_TRUE(pos->time_up);
}

TEST_F(TimeTest, OnlyTimedThinksRunOutOfTime) {
    for (int mode : {SEARCH_ENDLESS, SEARCH_PONDER, SEARCH_IDLE}) {
        pos->search_mode = mode;
        pos->sc.time_limit = ticks() - 5000;
        time_check(*pos);
        EXPECT_FALSE(pos->time_up) << mode;
    }
}

TEST_F(TimeTest, BeforeTheLimitNothingHappens) {
    pos->sc.time_limit = ticks() + 100000;
    time_check(*pos);
    EXPECT_FALSE(pos->time_up);
}

TEST_F(TimeTest, ANodeBudgetEndsATimedThink) {
    // Keeps the clock far from its limit, so that only the node count can end the think.
    pos->sc.time_limit = ticks() + 100000;
    pos->sc.node_limit = 50000;
    pos->sc.nodes = 49999;
    time_check(*pos);
    EXPECT_FALSE(pos->time_up);
    pos->sc.nodes = 50000;
    // The endless mode is tried before the timed one because nothing here clears time_up once it
    // is set.
    pos->search_mode = SEARCH_ENDLESS;
    time_check(*pos);
    EXPECT_FALSE(pos->time_up);
    pos->search_mode = SEARCH_TIMED;
    time_check(*pos);
    EXPECT_TRUE(pos->time_up);
}

TEST_F(TimeTest, AFallingScoreSpendsTheReserve) {
    pos->sc.time_limit = ticks() - 10;
    pos->sc.time_extra = 8000;
    // Half of the 8000 moves to the limit, which goes from 10 ticks past to about 3990 ahead, so
    // the search continues. The flag is cleared with it, so one drop is not paid for twice.
    pos->sc.score_dropped = 1;
    testing::internal::CaptureStdout();
    time_check(*pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# adding some more time : 4000 0\n");
    EXPECT_FALSE(pos->time_up);
    EXPECT_FALSE(pos->sc.score_dropped);
    EXPECT_EQ(pos->sc.time_extra, 4000u);

    // Once the reserve is below a second it goes in whole; a limit still passed then ends the search.
    pos->sc.time_limit = ticks() - 2000;
    pos->sc.time_extra = 900;
    // Triggers the reserve without a score drop. The 900 leave the limit about 1100 ticks in the
    // past, so this same call also sets time_up.
    pos->sc.best_changed = 1;
    testing::internal::CaptureStdout();
    time_check(*pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# adding all extra time : 900 1\n");
    EXPECT_EQ(pos->sc.time_extra, 0u);
    EXPECT_TRUE(pos->time_up);
}

TEST_F(TimeTest, ReportedScoresMoveTheReference) {
    struct Case {
        // A higher score becomes the reference at once, a lower one only moves it halfway,
        // truncated toward zero: -100 and -151 give -125. A fall of 10 is no drop, one of 30 is.
        // At depth 5 a fall of 50 also releases three quarters of the reserve, 675 of 900. A new
        // best move releases a ninth, 100 of 900, at depth 6 but nothing at depth 5.
        int depth, reference, score;
        Move best, last_best;
        uint32_t extra;
        bool dropped, changed;
        int new_reference;
        uint32_t new_extra;
    } cases[] = {
        {4, 100, 130, 1, 1, 900, false, false, 130, 900},
        {4, 100, 90, 1, 1, 900, false, false, 95, 900},
        {4, 100, 70, 1, 1, 900, true, false, 85, 900},
        {4, -100, -151, 1, 1, 900, true, false, -125, 900},
        {5, 100, 50, 1, 1, 900, true, true, 75, 225},
        {6, 100, 100, 2, 1, 900, false, false, 100, 800},
        {5, 100, 100, 2, 1, 900, false, false, 100, 900},
        {7, NO_REFERENCE_SCORE, -300, 1, 1, 900, false, false, -300, 900},
    };
    for (const Case& c : cases) {
        pos->sc.iteration_depth = c.depth;
        pos->sc.reference_score = c.reference;
        pos->sc.last_best_move = c.last_best;
        pos->ply[0].pv[0].move = c.best;
        pos->sc.time_extra = c.extra;
        pos->sc.time_limit = 1000;
        pos->sc.score_dropped = 0;
        pos->sc.best_changed = 0;
        testing::internal::CaptureStdout();
        report_time_effects(*pos, c.score);
        // Only the large release is announced; the ninth for a new best move goes over silently.
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  c.changed ? "# adding some time : " + std::to_string(c.extra - c.new_extra) + "\n" : "");
        EXPECT_EQ(bool(pos->sc.score_dropped), c.dropped) << c.reference << " " << c.score;
        EXPECT_EQ(bool(pos->sc.best_changed), c.changed) << c.reference << " " << c.score;
        EXPECT_EQ(pos->sc.reference_score, c.new_reference) << c.reference << " " << c.score;
        EXPECT_EQ(pos->sc.time_extra, c.new_extra) << c.reference << " " << c.score;
        // Time is moved, not created: whatever leaves the reserve must turn up in the limit.
        EXPECT_EQ(pos->sc.time_limit + pos->sc.time_extra, 1000u + c.extra);
        EXPECT_EQ(pos->sc.last_best_move, c.best);
    }
}

TEST_F(TimeTest, NoIterationStartsThatCannotFinish) {
    set_time_control(*pos, 0, 0, 0);
    const uint32_t now = ticks();
    pos->sc.search_start = now - 1000;
    pos->sc.time_limit = now + 1000;  // remaining 1000 < used 1000 x 60 / 32
    testing::internal::CaptureStdout();
    EXPECT_FALSE(iteration_time_left(*pos));
    const std::string said = testing::internal::GetCapturedStdout();
    int used = 0, remaining = 0, length = 0;
    // %n stores the number of characters read and is not counted in the result, so 2 means both
    // numbers were found. Comparing length with the size then shows that nothing follows the line.
    ASSERT_EQ(std::sscanf(said.c_str(), "# time : used=%d remaining =%d\n%n", &used, &remaining, &length), 2) << said;
    EXPECT_EQ(size_t(length), said.size()) << said;
    EXPECT_GE(used, 1000);
    EXPECT_LT(used, 1100);
    // 9000 / 9 adds 1000, so about 2000 remain against the 1875 needed.
    pos->sc.time_extra = 9000;  // one ninth of the reserve counts
    EXPECT_TRUE(iteration_time_left(*pos));
    pos->sc.time_extra = 0;
    // With the reserve empty again, a changed best move is enough on its own to allow another
    // iteration.
    pos->sc.best_changed = 1;
    EXPECT_TRUE(iteration_time_left(*pos));
    // A fixed time per move runs on to its limit, which stops the search.
    pos->sc.best_changed = 0;
    // The limit and the empty reserve are those refused at the start, so only the mode changes the
    // answer.
    set_move_time(*pos, 2000);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(iteration_time_left(*pos));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The modern style's next iteration costs about what the earlier ones did together.
    set_time_control(*pos, 0, 0, 0);
    // About 1000 are used and 1500 remain: too little for the classic estimate of 1875, enough for
    // the modern one of about 1000.
    pos->sc.time_limit = ticks() + 1500;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(iteration_time_left(*pos));
    pos->sc.style = STYLE_MODERN;
    EXPECT_TRUE(iteration_time_left(*pos));
    pos->sc.style = STYLE_CLASSIC;
    testing::internal::GetCapturedStdout();
}

}  // namespace
