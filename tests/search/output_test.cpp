// The search's reports as lines: UCI and xboard thinking lines, long lines cut after a whole
// move, the statistics, the periodic and current-line reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>

#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/evaluate.h"
#include "protocol/report.h"
#include "search/hash.h"
#include "search/output.h"
#include "search/position_fixture.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

// Checks the text the search prints, by filling the position's search fields by hand, calling a
// report function and comparing the captured standard output. The fixture installs the report sink
// and sets known depths and node counts, while root_pv plays coordinate moves to build a legal
// variation at the root and then takes them back. Fields that depend on the clock are masked or
// checked against a range. Reports limited in time are driven by moving their tick fields or the
// search start, so no test has to wait.
Move find_move(Position& pos, PlyState& p, const char* text) {
    const int from = square_of(text), to = square_of(text + 2);
    MoveEntry* const end = generate_all(pos, p);
    // Only the two squares are compared, so for a promotion the first generated piece would be
    // returned. The position on the board must be the one that belongs to p, because the list is
    // generated from it.
    for (MoveEntry* e = p.move_list; e < end; ++e)
        if (move_from(e->move) == from && move_to(e->move) == to) return e->move;
    ADD_FAILURE() << "no move " << text;
    return NO_MOVE;
}

// The text with the digits after every marker replaced by "#", for fields that vary with time.
std::string mask(const std::string& text, const std::string& marker) {
    const auto digit = [&](size_t i) { return i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); };
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // Copies the text one character at a time until the marker begins at i. With the marker "
        // time ", the text " time 57 nodes" becomes " time # nodes"; a marker with no digit after
        // it is copied unchanged.
        if (text.compare(i, marker.size(), marker) != 0) {
            out += text[i++];
            continue;
        }
        out += marker;
        i += marker.size();
        if (digit(i)) out += '#';
        while (digit(i)) ++i;
    }
    return out;
}

// Starts each test from the initial position with UCI output on and posting off, so a test for
// xboard output has to switch both fields itself.
class OutputTest : public PositionTest {
protected:
    void SetUp() override {
        install_report_sink();
        set(START_FEN);
        pos->sc.uci = 1;
        pos->post_enabled = 0;
        pos->sc.iteration_depth = 9;
        pos->sc.selective_depth = 12;
        pos->sc.nodes = 12345;
        // Starting the clock now keeps the elapsed time near zero; tests that need a longer search
        // move this value into the past.
        pos->sc.search_start = ticks();
        pos->sc.tb_hits = 0;
        pos->sc.show_current_line = 0;
    }
    // Gives the root the principal variation of coordinate texts.
    void root_pv(std::initializer_list<const char*> moves) {
        // Each move is looked up in the position reached by the moves before it, so p advances
        // with the board. The moves are then unmade last to first, each with the record it was
        // played from.
        PlyState* p = &pos->ply[0];
        int n = 0;
        for (const char* text : moves) {
            const Move m = find_move(*pos, *p, text);
            pos->ply[0].pv[n++].move = m;
            make_move(*pos, *p, m);
            ++p;
        }
        while (n-- > 0) unmake_move(*pos, pos->ply[n], pos->ply[0].pv[n].move);
        pos->ply[0].pv_length = int(moves.size());
        // The board is back at the root by now, so the root's list is generated for the position
        // the reports will see.
        generate_all(*pos, pos->ply[0]);
    }
    // The kind is 0 for an exact score, 1 for a lower bound and 2 for an upper bound.
    static std::string captured(void (*print)(Position&, int, int), int score, int kind) {
        testing::internal::CaptureStdout();
        print(*pos, score, kind);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(OutputTest, UciThinkingLines) {
    root_pv({"e2e4", "e7e5", "g1f3"});
    // Mate scores count plies down from 32767 and are printed in moves: 32766 is one ply away and
    // gives mate 1, while 32763 is four plies away and gives mate 2. The sign tells which side is
    // mated.
    struct Case {
        int score, kind;
        const char* score_text;
    } cases[] = {
        {32766, 0, "mate 1"},
        {-32763, 0, "mate -2"},
        {32763, 1, "mate 2 lowerbound"},
        {-32763, 2, "mate -2 upperbound"},
        {35, 1, "cp 35 lowerbound"},
        {35, 0, "cp 35"},
        {-20, 2, "cp -20 upperbound"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mask(captured(report_thinking, c.score, c.kind), " time "),
                  std::string("info depth 9 seldepth 12 score ") + c.score_text +
                      " time # nodes 12345 pv e2e4 e7e5 g1f3\n");
    }
}

TEST_F(OutputTest, XboardThinkingLinesInShortAlgebraicTakeTheLineBack) {
    pos->sc.uci = 0;
    pos->post_enabled = 1;
    root_pv({"e2e4", "e7e5", "g1f3", "b8c6", "f1b5"});
    // Short algebraic text depends on the position before each move, so the report plays the line
    // as it writes it. The key and the board are saved to prove that it takes every move back.
    const uint64_t key = pos->ply[0].key;
    uint8_t board[64];
    std::memcpy(board, pos->board, sizeof board);
    // A bound is the line's last character, never a line of its own; mates count moves from 100000.
    struct Case {
        int score, kind;
        const char* fields;  // the depth and the score as printed
        const char* line;
    } cases[] = {
        {35, 0, "9 35 ", "9 35 # 12345 e4 e5 Nf3 Nc6 Bb5\n"},
        {35, 1, "9 35 ", "9 35 # 12345 e4 e5 Nf3 Nc6 Bb5!\n"},
        {35, 2, "9 35 ", "9 35 # 12345 e4 e5 Nf3 Nc6 Bb5?\n"},
        {32766, 0, "9 100001 ", "9 100001 # 12345 e4 e5 Nf3 Nc6 Bb5\n"},
        {32763, 1, "9 100002 ", "9 100002 # 12345 e4 e5 Nf3 Nc6 Bb5!\n"},
        {-32763, 0, "9 -100002 ", "9 -100002 # 12345 e4 e5 Nf3 Nc6 Bb5\n"},
        {-32767, 0, "9 -100000 ", "9 -100000 # 12345 e4 e5 Nf3 Nc6 Bb5\n"},
    };
    // The marker includes the depth and the score, so the digits masked after it are the elapsed
    // time and not the node count.
    for (const Case& c : cases)
        EXPECT_EQ(mask(captured(report_thinking, c.score, c.kind), c.fields), c.line) << c.score;
    EXPECT_EQ(pos->ply[0].key, key);
    EXPECT_EQ(std::memcmp(board, pos->board, sizeof board), 0);
}

// Writing a move in algebraic notation plays it and looks at the reply's moves, and a line
// holds 1023 characters: a line as long as the ply stack is cut, after a whole move.
TEST_F(OutputTest, LongLinesAreCutAfterAWholeMove) {
    pos->sc.uci = 0;
    pos->post_enabled = 1;
    // After these four knight moves both sides are back where they began, so the cycle can be
    // repeated legally for any length.
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    PlyState* p = &pos->ply[0];
    // One less than MAX_PLY, because the position after the last move needs a ply record too.
    const int length = MAX_PLY - 1;
    for (int n = 0; n < length; ++n, ++p) {
        pos->ply[0].pv[n].move = find_move(*pos, *p, shuffle[n % 4]);
        make_move(*pos, *p, pos->ply[0].pv[n].move);
    }
    for (int n = length; n-- > 0;) unmake_move(*pos, pos->ply[n], pos->ply[0].pv[n].move);
    pos->ply[0].pv_length = length;
    generate_all(*pos, pos->ply[0]);
    const uint64_t key = pos->ply[0].key;
    for (int uci : {0, 1}) {
        pos->sc.uci = uci;
        const std::string line = captured(report_thinking, 35, 0);
        // The extra character is the newline that ends the line.
        EXPECT_LE(line.size(), OUTPUT_LINE_MAX + 1);
        // Skips to the first move: 4 is the length of " pv " and 7 that of " 12345 ", the node
        // count printed just before the moves in xboard form.
        std::istringstream words(line.substr(line.find(uci ? " pv " : " 12345 ") + (uci ? 4 : 7)));
        int moves = 0;
        // In algebraic form the expected word is N plus the target square, so g1f3 must read Nf3.
        // Every word is compared, so a move cut in half at the end of the line fails here.
        for (std::string w; words >> w; ++moves)
            EXPECT_EQ(w, uci ? shuffle[moves % 4] : std::string("N") + (shuffle[moves % 4] + 2)) << line;
        EXPECT_GT(moves, 100);
        EXPECT_EQ(pos->ply[0].key, key);
    }
}

TEST_F(OutputTest, WithoutPostOnlyTheStatisticsAppear) {
    pos->sc.uci = 0;
    root_pv({"e2e4"});
    // In xboard mode the thinking line depends on post_enabled, which the fixture leaves at 0, but
    // the statistics are printed all the same.
    EXPECT_EQ(captured(report_thinking, 35, 0), "");
    testing::internal::CaptureStdout();
    print_root_statistics(*pos);
    print_search_statistics(*pos);
    const std::string out = testing::internal::GetCapturedStdout();
    // Each search text begins with a newline, so the labels are found only at the start of a line.
    // With three newlines in all, nothing else is printed.
    const size_t second = out.find("\n# n.pv="), third = out.find("\n# cut_H=");
    EXPECT_EQ(out.rfind("# Hcut=", 0), 0u) << out;
    EXPECT_NE(second, std::string::npos) << out;
    EXPECT_NE(third, std::string::npos) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3) << out;
}

TEST_F(OutputTest, StatisticsLinesCarryTheCounters) {
    // The counters belong to the thread and may hold values from earlier tests, so they are
    // cleared before the known numbers go in.
    search_stats_clear();
    SearchStats& s = this_thread->stats;
    s.best_hash_move = 1, s.best_killer = 2, s.best_capture = 3, s.best_bad_capture = 4, s.best_quiet = 5;
    s.pv_good_moves = 3, s.exact_nodes = 1, s.quiesce_threat_tests = 6;
    // The printed 50.0 agrees with (9 + 1) / (19 + 1), whereas 9 / 19 would show as 47.4.
    s.hash_cutoffs = 7, s.first_move_cutoffs = 9, s.early_cutoffs = 19, s.cutoff_nodes = 19;
    s.best_move_place_sum = 3, s.frontier_move_count = 9;
    s.reductions = 20, s.reduction_researches = 2, s.quiesce_pruned = 8, s.recaptures = 9, s.killer_flags = 10;
    s.researches = 11, s.quiesce_nodes = 12;
    s.pv_first_moves = 13, s.pv_later_moves = 14, s.fail_low_nodes = 15, s.moves_made = 16;
    s.iid_searches = 17, s.iid_repeats = 18;
    s.null_moves = 21, s.null_cutoffs = 22, s.null_verifications = 23, s.check_extensions = 24;
    s.few_moves_found = 25, s.few_moves_marked = 26, s.persistent_threats = 27;
    // The group (40,60,5) starts with a difference, 100 - 60 = 40, followed by the 60 and the 5.
    // The 4 appears as recog, and 30 and 31 as hphit and hpeval.
    eval_tables->stats = EvalStats{100, 60, 5, 4, 30, 31};
    hash_free();
    protocol_state = PROTOCOL_XBOARD2;
    testing::internal::CaptureStdout();
    print_root_statistics(*pos);
    print_search_statistics(*pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "# Hcut=7 50.0 100.0 30.0 lmr=20 lmrr=2/20 (0.0) FPQS=8 rec=9 K=10 reS=11 inQS=12 (40,60,5)\n"
              "# n.pv=13 pv.s=14 all=15 int=16 a_cut=1 b_cut=19 iid=17 (18) nm1=21 nmb=22 nmr=23 ex+=24 recog=4 "
              "f_det=25 f_play=26 bm=27\n"
              "# cut_H=1 cut_killer=2 cut_capt=3 cut_badcapt=4 cut_quies=5 altMoves=1.500000 hphit=30 hpeval=31 "
              "sp=6\n");
    search_stats_clear();
    EXPECT_EQ(this_thread->stats.persistent_threats, 0);
}

TEST_F(OutputTest, InfoTimeLine) {
    ASSERT_TRUE(hash_alloc(1));
    // The fill is reported in thousandths, so a quarter of the entries must read 250. The table is
    // allocated here because the fixture does not provide one.
    hash_new_slots = hash_entries / 4;
    pos->sc.tb_hits = 3;
    testing::internal::CaptureStdout();
    report_status(*pos);  // a search of a millisecond or less counts as one
    pos->sc.search_start = ticks() - 2000;
    pos->sc.nodes = 1000000;
    report_status(*pos);
    pos->sc.uci = 0;
    report_status(*pos);
    const std::string out = testing::internal::GetCapturedStdout();
    // The first line's length depends on its numbers, so the second is found through the newline.
    const size_t first_end = out.find('\n') + 1;
    int elapsed = 0, nps = 0, hashfull = 0, tbhits = 0;
    ASSERT_EQ(std::sscanf(out.c_str(), "info time %d nodes 12345 nps %d hashfull 250 tbhits 3\n", &elapsed, &nps), 2)
        << out;
    // At an elapsed time of 0 or 1 the divisor is 1, giving 12345000 nodes per second and no
    // division by zero.
    EXPECT_EQ(nps, int(12345 * 1000.0 / std::max(elapsed, 1)));
    // sscanf returns the number of values converted, so 4 also means that the words between the
    // numbers matched.
    ASSERT_EQ(std::sscanf(out.c_str() + first_end, "info time %d nodes 1000000 nps %d hashfull %d tbhits %d\n",
                          &elapsed, &nps, &hashfull, &tbhits),
              4)
        << out;
    // Three reports are requested but only two lines are expected, as the last call is made with
    // UCI output off.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
    EXPECT_GE(elapsed, 2000);
    EXPECT_EQ(hashfull, 250);
    EXPECT_EQ(tbhits, 3);
    EXPECT_EQ(nps, int(1000000 * 1000.0 / elapsed));
}

TEST_F(OutputTest, PeriodicLineAtMostOnceASecond) {
    const uint32_t now = ticks();
    struct Case {
        // The tick at which the next line is due, not the time of the last one. A tick 900 ms
        // ahead holds the line back, but one 5000 seconds ahead is too far off to be a real
        // one-second wait, so the line is printed.
        uint32_t tick;
        int lines;
    } cases[] = {{now, 1}, {now - 100000, 1}, {now + 900, 0}, {now + 5000000, 1}};
    for (const Case& c : cases) {
        pos->sc.info_tick = c.tick;
        testing::internal::CaptureStdout();
        report_periodic_status(*pos);
        // The first call has to move the due tick forward when it prints, so this immediate second
        // call adds no line in any case.
        report_periodic_status(*pos);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), c.lines) << c.tick - now;
    }
}

TEST_F(OutputTest, CurrentLineOnlyWhenAskedForAndCutAtThirtyMoves) {
    root_pv({"e2e4", "e7e5", "g1f3"});
    // The report reads the move stored in each ply record below the one it is given, not the
    // root's variation, so the moves are copied there.
    for (int i = 0; i < 3; ++i) pos->ply[i].move = pos->ply[0].pv[i].move;
    pos->sc.currline_tick = ticks();
    testing::internal::CaptureStdout();
    // The tick is already due, so the empty output comes from show_current_line alone. This call
    // must also leave the tick due, because the next one prints without a reset.
    report_current_line(*pos, pos->ply[3]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    pos->sc.show_current_line = 1;
    testing::internal::CaptureStdout();
    // Given the record at ply 2, the line holds the moves of plies 0 and 1, each followed by a
    // space.
    report_current_line(*pos, pos->ply[2]);
    report_current_line(*pos, pos->ply[3]);  // within the second
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info currline e2e4 e7e5 \n");

    // These repeated moves could not be played one after another; the report is expected only to
    // write their text. Of the 40 moves the first 30 appear, which is ten rounds of the three.
    for (int i = 0; i < 40; ++i) pos->ply[i].move = pos->ply[0].pv[i % 3].move;
    pos->sc.currline_tick = ticks();
    testing::internal::CaptureStdout();
    report_current_line(*pos, pos->ply[40]);
    std::string expected = "info currline ";
    for (int i = 0; i < 10; ++i) expected += "e2e4 e7e5 g1f3 ";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), expected + "\n");
}

TEST_F(OutputTest, IterationAndCurrentMoveReports) {
    std::strcpy(pos->sc.root_move_text, "g1f3");
    pos->sc.root_move_number = 4;
    testing::internal::CaptureStdout();
    report_iteration_start(*pos);
    report_current_move(*pos);  // not before 1.5 s
    // Puts the start 1600 ms back, just past the 1.5 second threshold, so the same call that was
    // silent before now prints.
    pos->sc.search_start = ticks() - 1600;
    report_current_move(*pos);
    // Both reports exist only in UCI form, so the two calls below add nothing to the expected
    // text.
    pos->sc.uci = 0;
    report_iteration_start(*pos);
    report_current_move(*pos);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "info depth 9\ninfo currmove g1f3 currmovenumber 4\n");
}

}  // namespace
