// The evaluation breakdown: its printed terms add up to the evaluation, with checks and cache
// hits shown as steps.
#include <cctype>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/perft.h"
#include "endgame_support.h"
#include "eval/breakdown.h"
#include "eval/cache.h"
#include "frame/bench.h"

namespace {

// One printed line: its name and its numbers.
struct Row {
    std::string name;
    std::vector<int> values;
};

// The breakdown's lines as printed, parsed back: the name fills 24 columns after the "# ".
std::vector<Row> printed_rows(const EvalTrace& trace) {
    testing::internal::CaptureStdout();
    print_breakdown(trace);
    std::istringstream out(testing::internal::GetCapturedStdout());
    std::vector<Row> rows;
    for (std::string line; std::getline(out, line);) {
        EXPECT_EQ(line.rfind("# ", 0), 0u) << line;
        Row row;
        const size_t colon = line.find(':');
        const bool labelled = line.rfind("# eval ", 0) == 0 && colon != std::string::npos;
        const size_t split = labelled ? colon + 1 : std::min(line.size(), size_t(2 + 24));
        row.name = line.substr(2, split - 2);
        row.name.erase(row.name.find_last_not_of(" :") + 1);
        // Every signed or unsigned run of digits after the label is a value.
        const std::string rest = line.substr(split);
        for (size_t i = 0; i < rest.size();) {
            const bool sign = (rest[i] == '-' || rest[i] == '+') && i + 1 < rest.size() &&
                              std::isdigit(uint8_t(rest[i + 1]));
            if (!sign && !std::isdigit(uint8_t(rest[i]))) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < rest.size() && std::isdigit(uint8_t(rest[end]))) ++end;
            row.values.push_back(std::stoi(rest.substr(i, end - i)));
            i = end;
        }
        rows.push_back(row);
    }
    return rows;
}

class BreakdownTest : public EndgameTest {
protected:
    // The printed table must add up to what evaluate returns for the record at ply k.
    void expect_sum(int k) {
        PlyState& p = pos->ply[k];
        eval_cache_clear();
        p.eval_valid = 0;
        const int expected = evaluate(*pos, p);
        const int white = p.side == WHITE ? expected : -expected;
        eval_cache_clear();
        EvalTrace trace;
        ASSERT_EQ(eval_breakdown(*pos, p, trace), expected);
        const std::vector<Row> rows = printed_rows(trace);
        ASSERT_FALSE(rows.empty());
        const Row& last = rows.back();
        ASSERT_EQ(last.name, "eval score");
        ASSERT_EQ(last.values.size(), 2u);
        EXPECT_EQ(last.values[0], white);
        EXPECT_EQ(last.values[1], expected);
        if (rows.size() == 2) {
            // An early exit: one line with its score.
            ASSERT_FALSE(rows[0].values.empty());
            EXPECT_EQ(rows[0].values[0], white) << rows[0].name;
            ++exits;
            return;
        }
        ASSERT_EQ(rows.size(), size_t(1 + TERM_COUNT + 4 + STEP_COUNT - 1 + 2));
        std::vector<int> sum(9, 0);
        for (int term = 1; term <= TERM_COUNT; ++term) {
            ASSERT_EQ(rows[term].values.size(), 9u) << rows[term].name;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(rows[term].values[6 + i], rows[term].values[i] - rows[term].values[3 + i]);
            for (int i = 0; i < 9; ++i) sum[i] += rows[term].values[i];
        }
        const Row& sums = rows[TERM_COUNT + 1];
        EXPECT_EQ(sums.values, sum);
        const std::vector<int>& phase = rows[TERM_COUNT + 2].values;
        const std::vector<int>& blended = rows[TERM_COUNT + 3].values;
        ASSERT_EQ(phase.size(), 4u);
        ASSERT_EQ(blended.size(), 9u);
        int total[2];
        for (int side = 0; side < 2; ++side) {
            EXPECT_EQ(blended[3 * side], (phase[2 * side] * sum[3 * side]) / 8);
            EXPECT_EQ(blended[3 * side + 1], (phase[2 * side + 1] * sum[3 * side + 1]) / 8);
            EXPECT_EQ(blended[3 * side + 2], sum[3 * side + 2]);
            total[side] = blended[3 * side] + blended[3 * side + 1] + blended[3 * side + 2];
        }
        const std::vector<int>& totals = rows[TERM_COUNT + 4].values;
        EXPECT_EQ(totals, (std::vector<int>{total[0], total[1], total[0] - total[1]}));
        int score = total[0] - total[1];
        for (size_t r = TERM_COUNT + 5; r + 1 < rows.size(); ++r) {
            ASSERT_EQ(rows[r].values.size(), 1u) << rows[r].name;
            score += rows[r].values[0];
        }
        EXPECT_EQ(score, white);
        ++full;
    }
    void expect_sum_at_root(const std::string& fen) {
        SCOPED_TRACE(fen);
        set(fen);
        expect_sum(0);
    }
    int full = 0, exits = 0;
};

// The same position with the other side to move (and no en-passant square).
std::string other_side(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castle, ep, rest;
    in >> board >> side >> castle >> ep;
    std::getline(in, rest);
    return board + (side == "w" ? " b " : " w ") + castle + " -" + rest;
}

TEST_F(BreakdownTest, PrintedTermsAddUpToTheEvaluation) {
    std::vector<std::string> starts;
    for (const char* fen : bench_positions()) starts.push_back(fen);
    for (int i = 0; selftest_fen(i); ++i) starts.push_back(selftest_fen(i));
    std::mt19937 rng(20261225);
    for (const std::string& start : starts) {
        for (const std::string& fen : {start, other_side(start)}) {
            expect_sum_at_root(fen);
            // A short random game from it, each position evaluated at its own ply, so that the
            // check sequences and the repetition history come along as the search has them.
            set(fen);
            for (int k = 0; k < 12; ++k) {
                PlyState& p = pos->ply[k];
                MoveEntry* end = generate_all(*pos, p);
                if (end == p.move_list) break;
                make_move(*pos, p, p.move_list[rng() % (end - p.move_list)].move);
                SCOPED_TRACE(fen + " after " + std::to_string(k + 1) + " plies");
                expect_sum(k + 1);
            }
        }
    }
    for (const char* fen : {"4k3/8/8/8/8/8/8/1N2K1N1 w - - 0 1", "8/8/8/8/4k3/8/4K3/R7 b - - 0 1",
                            "7k/8/8/8/8/8/8/2KB1N2 w - - 0 1", "4k3/pp2b3/8/8/8/8/PPPP4/3BK3 w - - 0 1"})
        expect_sum_at_root(fen);
    EXPECT_GT(full, 300);
    EXPECT_GT(exits, 2);
}

TEST_F(BreakdownTest, ChecksAndCacheHitsShowAsSteps) {
    // Three checks in a row from the side to move: the score is cut to three quarters.
    set("4k3/8/8/8/8/8/p6P/1Q4K1 w - - 0 1");
    int k = 0;
    for (int i = 0; i < 6; ++i, ++k) {
        PlyState& p = pos->ply[k];
        MoveEntry* end = generate_all(*pos, p);
        for (MoveEntry* m = p.move_list; m < end; ++m) {
            make_move(*pos, p, m->move);
            if (i % 2 == 1 || pos->ply[k + 1].check) break;
            unmake_move(*pos, p, m->move);
        }
    }
    expect_sum(k);
    EvalTrace trace;
    eval_breakdown(*pos, pos->ply[k], trace);
    EXPECT_TRUE(trace.step_done[STEP_CHECKS]);
    EXPECT_FALSE(trace.step_done[STEP_ROUNDING]);

    // A position in the cache: the breakdown says so and still adds up to the cached score.
    PlyState& p = set(START_FEN);
    eval_cache_store(p.key, 12);
    EvalTrace cached;
    EXPECT_EQ(eval_breakdown(*pos, p, cached), 12);
    EXPECT_TRUE(cached.cache_hit);
    const std::vector<Row> rows = printed_rows(cached);
    EXPECT_EQ(rows[rows.size() - 2].name, "evaluation cache: hit");
    EXPECT_EQ(rows.back().values[0], 12);
}

}  // namespace
