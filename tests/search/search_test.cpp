// The search on positions with known answers, the stop rules of the iteration loop, the
// "go" limits, and the guards at the ends of the ply and move stacks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/cache.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/modern.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/position_fixture.h"
#include "search/quiesce.h"
#include "search/search.h"
#include "search/threads.h"
#include "support/requirements.h"
#include "support/search_styles.h"
#include "support/tablebases.h"

#ifdef VELKOR_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

class SearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(search_tables_ready());
        if (!pos) pos = std::make_unique<Position>();
    }
    void SetUp() override {
        ASSERT_TRUE(hash_alloc(4));
        SearchControl& sc = pos->sc;
        sc.node_limit = 0;
        sc.mate_limit = 0;
        sc.search_move_count = 0;
        pos->stop_pending = pos->time_up = 0;
        pos->post_enabled = pos->sc.uci = 0;
        // Node procedures called directly must not meet the clock of an earlier think.
        pos->search_mode = SEARCH_IDLE;
        pos->sc.style = STYLE_CLASSIC;
        pos->sc.evaluation = EVALUATION_CLASSIC;
    }

    static void set(const char* fen) {
        ASSERT_TRUE(set_position(*pos, fen)) << fen;
        pos->ply[0].eval_valid = 0;
    }
    // A timed think of up to seconds per move and max_depth iterations (0: no limit).
    static int think(const char* fen, int max_depth, int seconds = 20, int threads = 1) {
        set(fen);
        pos->search_mode = SEARCH_TIMED;
        pos->max_depth = max_depth;
        pos->tc = TimeControl{TC_PER_MOVE, 1, seconds * 1000, 0, 0, 0};
        pos->sc.tm_us = uint32_t(seconds * 1000);
        search_prepare(*pos);
        search_iterate(*pos, threads);
        return pos->sc.root_score;
    }
    static std::string best_move() {
        if (pos->ply[0].pv_length < 1) return "none";
        char text[8];
        move_to_text(*pos, pos->ply[0].pv[0].move, text);
        return text;
    }
    static bool is_legal_root_move(Move m) {
        PlyState& root = pos->ply[0];
        MoveEntry* end = generate_all(*pos, root);
        return std::any_of(root.move_list, end, [m](const MoveEntry& e) { return e.move == m; });
    }
    static Move root_move(const char* text) {
        PlyState& root = pos->ply[0];
        MoveEntry* end = generate_all(*pos, root);
        for (MoveEntry* e = root.move_list; e < end; ++e) {
            char t[8];
            move_to_text(*pos, e->move, t);
            if (std::strcmp(t, text) == 0) return e->move;
        }
        return NO_MOVE;
    }

    static inline std::unique_ptr<Position> pos;
};

// What every search style must do alike runs once per style, each as a new game (whose tables and
// histories are empty); the rest pins the classic rules.
class SearchStyleTest : public SearchTest, public testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        SearchTest::SetUp();
        search_forget();
        pos->sc.style = setup_style(GetParam());
        pos->sc.evaluation = setup_evaluation(GetParam());
    }
};

// A copy of the root position at ply k with remaining depth `depth`, its evaluation unread.
PlyState& root_copy_at(Position& pos, int k, int depth) {
    PlyState& p = pos.ply[k];
    p = pos.ply[0];
    p.depth = depth;
    p.eval_valid = 0;
    return p;
}

struct KnownAnswer {
    const char* fen;
    int score;         // INT32_MIN: not checked
    const char* best;  // the moves that keep the score, separated by spaces; nullptr: not checked
};

bool one_of(const std::string& move, const char* moves) {
    std::istringstream list(moves);
    for (std::string m; list >> m;)
        if (m == move) return true;
    return false;
}

TEST_P(SearchStyleTest, FindsMatesWithTheirDistance) {
    const KnownAnswer cases[] = {
        {"6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", MATE - 1, "a1a8"},
        {"r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4", MATE - 1, "h5f7"},
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", MATE - 3, "c6b6 c6c7"},
        {"r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1", MATE - 3, "d5d8"},
        {"1k5r/pP3ppp/3p2b1/1BN1n3/1Q2P3/P1B5/KP3P1P/7q w - - 1 1", MATE - 5, "c5a6"},
        {"7k/8/8/8/4K3/8/8/1Q6 w - - 0 1", MATE - 7, nullptr},
    };
    for (const KnownAnswer& c : cases) {
        EXPECT_EQ(think(c.fen, style_depth(GetParam(), 12)), c.score) << c.fen;
        if (c.best) {
            EXPECT_PRED2(one_of, best_move(), c.best) << c.fen;
        }
    }
}

// Moves to mate as the search reports them: positive when the side to move mates.
int mate_moves(int score) { return score > 0 ? (MATE - score + 1) / 2 : -(MATE + score) / 2; }

#ifdef VELKOR_HAVE_GAVIOTA
// Moves to mate by the Gaviota tables for a king and one white piece against the black king;
// 0 for a draw.
int tablebase_mate_moves(const char* fen, unsigned char piece) {
    Position board{};
    EXPECT_TRUE(set_position(board, fen)) << fen;
    const unsigned white_sq[] = {board.king_sq[WHITE],
                                 unsigned(lsb(board.bb[BB_WHITE] & ~bit_mask[board.king_sq[WHITE]])), tb_NOSQUARE};
    const unsigned black_sq[] = {board.king_sq[BLACK], tb_NOSQUARE};
    const unsigned char white_pc[] = {tb_KING, piece, tb_NOPIECE};
    const unsigned char black_pc[] = {tb_KING, tb_NOPIECE};
    unsigned info = 0, plies = 0;
    const unsigned stm = board.ply[0].side == WHITE ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE;
    EXPECT_TRUE(tb_probe_hard(stm, tb_NOSQUARE, tb_NOCASTLE, white_sq, black_sq, white_pc, black_pc, &info, &plies));
    if (info == tb_DRAW) return 0;
    const int moves = int(plies + 1) / 2;
    return stm == tb_WHITE_TO_MOVE ? moves : -moves;
}

// The table keeps mate scores relative to the storing node: a reported distance is never
// shorter than the true one, and equals it for short mates.
TEST_P(SearchStyleTest, MateDistancesAgreeWithTheTablebases) {
    if (!gaviota_tables_installed("krk.gtb.cp4") || !gaviota_tables_installed("kqk.gtb.cp4"))
        return skip_missing(std::string("no tables in ") + GAVIOTA_DIR);
    ASSERT_TRUE(use_gaviota_tables(true));
    const struct {
        const char* fen;
        unsigned char piece;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/KR6 w - - 0 1", tb_ROOK},    {"8/8/8/3k4/8/8/8/4K2R w - - 0 1", tb_ROOK},
        {"8/8/3k4/8/8/2K5/8/7R w - - 0 1", tb_ROOK},   {"8/1k6/8/2K5/8/8/8/6R1 w - - 0 1", tb_ROOK},
        {"2k5/8/2K5/8/8/8/8/4R3 w - - 0 1", tb_ROOK},  {"6k1/8/5K2/8/8/8/8/R7 b - - 0 1", tb_ROOK},
        {"8/8/8/8/4k3/8/8/Q3K3 w - - 0 1", tb_QUEEN},  {"8/8/8/2k5/8/8/8/6KQ w - - 0 1", tb_QUEEN},
        {"7k/8/8/8/4K3/8/8/1Q6 w - - 0 1", tb_QUEEN},  {"8/8/8/8/8/5k2/8/Q6K b - - 0 1", tb_QUEEN},
        {"1k6/8/2K5/8/8/8/8/5Q2 w - - 0 1", tb_QUEEN}, {"8/8/k7/8/1K6/8/8/4Q3 b - - 0 1", tb_QUEEN},
    };
    int true_moves[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) true_moves[i] = tablebase_mate_moves(cases[i].fen, cases[i].piece);
    // The search must find the mates itself, not read them from the tables.
    use_gaviota_tables(false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const int truth = true_moves[i];
        ASSERT_NE(truth, 0) << cases[i].fen;
        const int score = think(cases[i].fen, style_depth(GetParam(), 18));
        if (std::abs(score) < MATE_BOUND) {
            EXPECT_GT(std::abs(truth), 6) << cases[i].fen << " finds no mate";
            continue;
        }
        const int reported = mate_moves(score);
        EXPECT_EQ(reported > 0, truth > 0) << cases[i].fen;
        EXPECT_GE(std::abs(reported), std::abs(truth)) << cases[i].fen;
        if (std::abs(truth) <= 6) {
            EXPECT_EQ(reported, truth) << cases[i].fen;
        }
    }
}
#endif

// A lost position where every mated node used to search itself twice per level of internal
// iterative deepening: a deep search stays small.
TEST_P(SearchStyleTest, DeepSearchOfAMatedLineStaysSmall) {
    think("1B6/6Pk/5K2/8/8/8/8/8 b - - 10 134", 64);
    EXPECT_LT(mate_moves(pos->sc.root_score), 0);
    EXPECT_LT(pos->sc.nodes, 2000000u);
}

// Best moves Debian's stockfish confirms at depth 20: a knight fork, a skewer along the
// king's file, and a capture that uncovers an attack on the queen.
TEST_P(SearchStyleTest, FindsTacticalBestMoves) {
    const KnownAnswer cases[] = {
        {"4k3/8/q7/3N4/8/8/8/4K3 w - - 0 1", INT32_MIN, "d5c7"},
        {"4q3/8/8/4k3/8/8/8/K6R w - - 0 1", INT32_MIN, "h1e1"},
        {"r1b1k2r/ppppqppp/2n5/4N3/2B1n3/8/PPPP1PPP/RNBQK2R w KQkq - 0 1", INT32_MIN, "e5c6"},
    };
    for (const KnownAnswer& c : cases) {
        think(c.fen, style_depth(GetParam(), 7));
        EXPECT_PRED2(one_of, best_move(), c.best) << c.fen;
    }
}

// Helpers share the table and stop with the engine thread: four threads find the same mates
// and best moves, and the helpers' nodes count only for searches they took part in.
TEST_P(SearchStyleTest, FourThreadsFindTheSameAnswers) {
    const KnownAnswer cases[] = {
        {"k7/8/2K5/8/8/8/8/7R w - - 0 1", MATE - 3, "c6b6 c6c7"},
        {"r1b2k1r/ppp1bppp/8/1B1Q4/5q2/2P5/PPP2PPP/R3R1K1 w - - 1 1", MATE - 3, "d5d8"},
        {"4k3/8/q7/3N4/8/8/8/4K3 w - - 0 1", INT32_MIN, "d5c7"},
        {"r1b1k2r/ppppqppp/2n5/4N3/2B1n3/8/PPPP1PPP/RNBQK2R w KQkq - 0 1", INT32_MIN, "e5c6"},
    };
    for (const KnownAnswer& c : cases) {
        const int score = think(c.fen, style_depth(GetParam(), 8), 20, 4);
        if (c.score != INT32_MIN) {
            EXPECT_EQ(score, c.score) << c.fen;
        }
        EXPECT_PRED2(one_of, best_move(), c.best) << c.fen;
        EXPECT_GT(helper_nodes(), 0u) << c.fen;
    }
    think(cases[2].fen, 3);
    EXPECT_EQ(helper_nodes(), 0u);
}

// A helper's line replaces the engine thread's only for a better score from a deeper
// iteration, or a quicker mate at any depth.
TEST(BestThread, DeeperAndBetterOrAQuickerMate) {
    const struct {
        int depth, score, best_depth, best_score;
        bool better;
    } cases[] = {
        {12, 40, 11, 30, true},
        {12, 30, 11, 30, false},
        {11, 40, 11, 30, false},
        {10, 90, 11, 30, false},
        {9, MATE - 5, 11, MATE - 9, true},
        {9, MATE - 9, 11, MATE - 5, false},
        {12, -MATE + 9, 11, -MATE + 5, true},
        {12, 10, 11, MATE - 5, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(thread_result_better(c.depth, c.score, c.best_depth, c.best_score), c.better)
            << c.depth << " " << c.score << " against " << c.best_depth << " " << c.best_score;
}

// Every modern iteration is searched by some helper, and with many helpers about half of them
// search past any depth; the classic helpers keep their one-ply stagger.
TEST(HelperDepths, ModernBlocksCoverEveryDepth) {
    for (int ply = 0; ply < 4; ++ply)
        for (int depth = 1; depth < 40; ++depth) {
            int skipping = 0;
            for (int i = 0; i < 20; ++i) skipping += helper_skips(STYLE_MODERN, i, depth, ply);
            EXPECT_GE(skipping, 6) << depth;
            EXPECT_LE(skipping, 14) << depth;
            EXPECT_FALSE(helper_skips(STYLE_MODERN, 0, depth, ply) && helper_skips(STYLE_MODERN, 1, depth, ply));
        }
    EXPECT_TRUE(helper_skips(STYLE_CLASSIC, 1, 1, 0));
    EXPECT_FALSE(helper_skips(STYLE_CLASSIC, 1, 2, 0));
    EXPECT_FALSE(helper_skips(STYLE_CLASSIC, 2, 1, 0));
}

TEST_P(SearchStyleTest, PositionsWithoutMovesEndAtOnce) {
    // Checkmated: -MATE stops after the first iteration; stalemate scores 0; neither has a move.
    EXPECT_EQ(think("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1", 0), -MATE);
    EXPECT_EQ(pos->sc.iteration_depth, 1);
    EXPECT_EQ(pos->ply[0].pv_length, 0);
    EXPECT_EQ(think("7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 4), 0);
    EXPECT_EQ(pos->ply[0].pv_length, 0);
}

TEST_P(SearchStyleTest, RepetitionIsADrawForTheLosingSide) {
    // A queen down, White can bring back the position of two moves ago.
    set("7k/7q/8/8/8/8/8/KN6 w - - 0 1");
    for (const char* m : {"b1c3", "h8g8", "c3b1", "g8h8"}) ASSERT_TRUE(FAdvance(*pos, m)) << m;
    pos->search_mode = SEARCH_TIMED;
    pos->max_depth = 5;
    pos->tc = TimeControl{TC_PER_MOVE, 1, 20000, 0, 0, 0};
    search_prepare(*pos);
    search_iterate(*pos);
    EXPECT_EQ(pos->sc.root_score, 0);
    EXPECT_EQ(best_move(), "b1c3");
}

TEST_P(SearchStyleTest, FiftyMoveRuleDrawsUnlessTheMoveMates) {
    // The mate itself still counts; a mate one move later comes after the hundredth half-move.
    EXPECT_EQ(think("6k1/5ppp/8/8/8/8/8/R5K1 w - - 99 80", 5), MATE - 1);
    EXPECT_EQ(think("k7/8/2K5/8/8/8/8/7R w - - 99 80", 5), 0);
}

// A reported line never goes on from a position drawn by the fifty-move rule or a repetition:
// each is checked as the report sink receives it.
std::string line_fault;
void check_line(Position& pos, const ThinkingLine& line) {
    int played = 0;
    for (; played < line.length; ++played) {
        PlyState& p = pos.ply[played];
        if (played > 0 && (p.fifty >= 100 || is_repetition(pos, p)) && line_fault.empty())
            line_fault = "move " + std::to_string(played + 1) + " of the line at depth " +
                         std::to_string(line.depth) + " follows a draw by " +
                         (p.fifty >= 100 ? "the fifty-move rule" : "repetition");
        make_move(pos, p, line.moves[played].move);
    }
    while (played-- > 0) unmake_move(pos, pos.ply[played], line.moves[played].move);
}

TEST_P(SearchStyleTest, LinesEndAtADrawByTheFiftyMoveRuleOrARepetition) {
    const ReportSink kept = report_sink;
    report_sink.thinking = check_line;
    pos->post_enabled = 1;
    // Endgames from games in which lines went on past the hundredth half-move.
    const struct {
        const char* fen;
        int depth;
    } cases[] = {{"7r/8/8/3K4/8/8/3kbR2/8 b - - 92 134", 8},
                 {"4r3/8/2K5/8/8/8/3kbR2/8 b - - 94 135", 8},
                 {"8/6R1/8/2p2B2/2Kb4/7k/8/8 b - - 86 112", 14},
                 {"8/4K1k1/8/3B2p1/8/7P/8/8 w - - 86 104", 10}};
    for (const auto& c : cases) {
        line_fault.clear();
        think(c.fen, style_depth(GetParam(), c.depth));
        EXPECT_EQ(line_fault, "") << c.fen;
    }
    // A queen down, White brings back the position of two moves ago, and the line ends there.
    line_fault.clear();
    set("7k/7q/8/8/8/8/8/KN6 w - - 0 1");
    for (const char* m : {"b1c3", "h8g8", "c3b1", "g8h8"}) ASSERT_TRUE(FAdvance(*pos, m)) << m;
    pos->search_mode = SEARCH_TIMED;
    pos->max_depth = style_depth(GetParam(), 8);
    pos->tc = TimeControl{TC_PER_MOVE, 1, 20000, 0, 0, 0};
    search_prepare(*pos);
    search_iterate(*pos);
    EXPECT_EQ(best_move(), "b1c3");
    EXPECT_EQ(line_fault, "");
    report_sink = kept;
}

// A move shown early as a fail high and then refuted in the full window leaves the best line
// shown last, so the interface's last line is the move played.
TEST_F(SearchTest, TheLastLineShownIsTheMovePlayed) {
    static std::string last_move, refuted_move;
    static int last_kind;
    const ReportSink kept = report_sink;
    report_sink.thinking = [](Position& p, const ThinkingLine& line) {
        char text[8];
        move_to_text(p, line.moves[0].move, text);
        if (last_kind == REPORT_FAIL_HIGH && last_move != text) refuted_move = last_move;
        last_move = text;
        last_kind = line.kind;
    };
    pos->post_enabled = 1;
    const struct {
        const char* fen;
        int depth;
    } cases[] = {{"8/1p3pp1/7p/5P1P/2k3P1/8/2K2P2/8 w - - 0 1", 8},
                 {"8/3p4/p1bk3p/Pp6/1Kp1PpPp/2P2P1P/2P5/5B2 b - - 0 1", 10}};
    for (const auto& c : cases) {
        search_forget();
        last_move.clear();
        refuted_move.clear();
        last_kind = REPORT_NEW_BEST;
        think(c.fen, c.depth);
        EXPECT_NE(refuted_move, "") << c.fen << ": no early fail high was refuted";
        EXPECT_EQ(last_move, best_move()) << c.fen;
        EXPECT_EQ(last_kind, REPORT_NEW_BEST) << c.fen;
    }
    report_sink = kept;
}

// Every line reaches the hundredth half-move within four plies: from the fourth iteration on
// no line of the modern search may score more than the draw, not even as a bound.
TEST_F(SearchTest, ModernFiftyMoveRuleBoundsEveryLineNearIt) {
    search_forget();
    pos->sc.style = STYLE_MODERN;
    static int highest;
    const ReportSink kept = report_sink;
    report_sink.thinking = [](Position&, const ThinkingLine& line) {
        if (line.depth >= 4) highest = std::max(highest, line.score);
    };
    for (int depth : {4, 9}) {
        highest = -INFINITY_SCORE;
        EXPECT_EQ(think("8/8/8/4k3/8/8/8/R3K3 w - - 96 100", depth), 0) << depth;
        EXPECT_EQ(highest, 0) << depth;
    }
    report_sink = kept;
}

// Zugzwang, where a free move is worth more than any real one: Kh6 is the winning move, and
// Nxd5 gives the knight back to win the pinned one after Rxd5 Re6. Without the verification of
// deep null-move fail highs the modern search plays Nxd5 only from depth 27.
TEST_F(SearchTest, ModernFindsZugzwangMovesBehindNullMoveCutOffs) {
    const struct {
        const char* fen;
        int depth;
        const char* best;
    } cases[] = {
        {"1q1k4/2Rr4/8/2Q3K1/8/8/8/8 w - - 0 1", 16, "g5h6"},
        {"8/8/1p1r1k2/p1pPN1p1/P3KnP1/1P6/8/3R4 b - - 0 1", 23, "f4d5"},
    };
    for (const auto& c : cases) {
        search_forget();
        pos->sc.style = STYLE_MODERN;
        think(c.fen, c.depth);
        EXPECT_EQ(best_move(), c.best) << c.fen;
    }
}

TEST_P(SearchStyleTest, IterationLoopStopRules) {
    // Depth limit: exactly max_depth iterations.
    think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 3);
    EXPECT_EQ(pos->sc.iteration_depth, 3);
    // One legal move: a timed think ends after the sixth iteration.
    think("k7/8/8/8/8/8/8/5q1K w - - 0 1", 0);
    EXPECT_EQ(pos->sc.root_move_count, 1);
    EXPECT_EQ(pos->sc.iteration_depth, 6);
    EXPECT_EQ(best_move(), "h1h2");
    // A mate at once ends the loop after its iteration.
    think("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 0);
    EXPECT_EQ(pos->sc.iteration_depth, 1);
    // The same mate found twice ends it without a depth limit, long before the clock.
    think("k7/8/2K5/8/8/8/8/7R w - - 0 1", 0);
    EXPECT_EQ(pos->sc.root_score, MATE - 3);
    EXPECT_LT(pos->sc.iteration_depth, 10);
}

TEST_P(SearchStyleTest, MateLimitStopsAtTheFirstMateFound) {
    const char* fen = "k7/8/2K5/8/8/8/8/7R w - - 0 1";
    think(fen, 0);
    const int without_limit = pos->sc.iteration_depth;
    pos->sc.mate_limit = 2;
    EXPECT_EQ(think(fen, 0), MATE - 3);
    // Without the limit the mate must be seen again (the modern style at twice its length) before it is settled.
    EXPECT_LT(pos->sc.iteration_depth, without_limit);
}

// The budget counts the nodes of all threads, quiescence nodes among them, and stops them
// within a few hundred nodes of it.
TEST_P(SearchStyleTest, NodeLimitStopsNearTheBudget) {
    const struct {
        uint64_t limit;
        int threads;
    } cases[] = {{30000, 1}, {250000, 1}, {30000, 4}, {250000, 4}};
    for (const auto& c : cases) {
        hash_clear();
        pos->sc.node_limit = c.limit;
        think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 0, 20, c.threads);
        const uint64_t nodes = search_node_count(*pos);
        EXPECT_GE(nodes, c.limit) << c.threads << " threads";
        EXPECT_LE(nodes, c.limit + 2 * BUDGET_POLL_INTERVAL * c.threads) << c.threads << " threads";
        if (c.threads > 1) {
            EXPECT_GT(helper_nodes(), 0u);
        }
        ASSERT_GE(pos->ply[0].pv_length, 1);
        EXPECT_TRUE(is_legal_root_move(pos->ply[0].pv[0].move));
    }
}

// The pawn hash only saves work: a fixed-depth search from fresh tables gives the same nodes and
// move with one slot, where every other pawn structure displaces the node's own, as with many.
// Under the network the search follows each move with the sums of the position before it: in
// either style, only the root's are computed in full.
TEST_F(SearchTest, TheNetworksSumsAreComputedInFullOnlyAtTheRoot) {
    pos->sc.evaluation = EVALUATION_NETWORK;
    for (const int style : {STYLE_CLASSIC, STYLE_MODERN})
        for (const char* fen : {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"}) {
            search_forget();
            pos->sc.style = style;
            const NetStack& net = eval_tables->net;
            const uint64_t refreshes = net.refreshes, updates = net.updates;
            think(fen, style_depth(style, 6));
            EXPECT_EQ(net.refreshes - refreshes, 1u) << fen;
            EXPECT_GT(net.updates - updates, 1000u) << fen;
        }
}

TEST_F(SearchTest, PawnHashSizeChangesNoSearch) {
    const char* fen = "r2q1rk1/pp1nbppp/2p1pn2/3p4/2PP1B2/2N1PN2/PP1Q1PPP/R3KB1R w KQ - 0 9";
    const long bytes = pawn_alloc_size();
    uint64_t nodes[2];
    std::string best[2];
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(pawn_alloc(i == 0 ? 200 : 1 << 22));
        hash_clear();
        eval_cache_clear();
        set(fen);
        pos->search_mode = SEARCH_PONDER;  // a depth limit and no clock
        pos->max_depth = 8;
        search_prepare(*pos);
        search_iterate(*pos);
        nodes[i] = pos->sc.nodes;
        best[i] = best_move();
    }
    ASSERT_TRUE(pawn_alloc(bytes));
    EXPECT_EQ(nodes[0], nodes[1]);
    EXPECT_EQ(best[0], best[1]);
}

TEST_P(SearchStyleTest, SearchMovesRestrictTheRoot) {
    const char* fen = "6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1";
    set(fen);
    pos->sc.search_moves[0] = root_move("g1f2");
    pos->sc.search_moves[1] = root_move("a1a7");
    pos->sc.search_move_count = 2;
    think(fen, 4);
    EXPECT_EQ(pos->sc.root_move_count, 2);
    EXPECT_TRUE(best_move() == "g1f2" || best_move() == "a1a7") << best_move();
    // A list naming no legal move of this position leaves every move to search.
    set("k7/8/2K5/8/8/8/8/7R w - - 0 1");
    pos->sc.search_moves[0] = root_move("c6b6");
    pos->sc.search_move_count = 1;
    think(fen, 2);
    EXPECT_EQ(best_move(), "a1a8");
}

TEST_P(SearchStyleTest, StoppedBeforeTheFirstIterationStillHasALegalMove) {
    ASSERT_EQ(think("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1", 2), MATE - 1);
    set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    pos->search_mode = SEARCH_TIMED;
    pos->max_depth = 0;
    pos->tc = TimeControl{TC_PER_MOVE, 1, 20000, 0, 0, 0};
    search_prepare(*pos);
    pos->stop_pending = 1;
    search_iterate(*pos);
    EXPECT_EQ(pos->sc.iteration_depth, 1);
    EXPECT_NE(pos->sc.root_score, MATE - 1);  // not the score of the think before
    ASSERT_GE(pos->ply[0].pv_length, 1);
    EXPECT_TRUE(is_legal_root_move(pos->ply[0].pv[0].move));
}

TEST_P(SearchStyleTest, PlaysWithoutATranspositionTable) {
    hash_free();
    EXPECT_EQ(think("k7/8/2K5/8/8/8/8/7R w - - 0 1", 6), MATE - 3);
    EXPECT_PRED2(one_of, best_move(), "c6b6 c6c7");
}

TEST_P(SearchStyleTest, ReusesThePredictedLineAfterTheExpectedReply) {
    think("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3", 5);
    ASSERT_GE(pos->ply[0].pv_length, 3);
    const Move third = pos->ply[0].pv[2].move;
    char ours[8], reply[8];
    move_to_text(*pos, pos->ply[0].pv[0].move, ours);
    move_to_text(*pos, pos->ply[0].pv[1].move, reply);
    ASSERT_TRUE(FAdvance(*pos, ours));
    ASSERT_TRUE(FAdvance(*pos, reply));
    pos->search_mode = SEARCH_TIMED;
    search_prepare(*pos);
    EXPECT_EQ(this_thread->pv_follow[1].move, third);
}

// Nodes near the ends of the stacks search no further than their static evaluation.
TEST_P(SearchStyleTest, NodesAtTheEndOfTheStacksDoNotGrowThem) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    set(fen);
    auto fresh_eval = [](PlyState& p) {
        const int eval = evaluate(*pos, p);
        p.eval_valid = 0;
        return eval;
    };
    // The last ply record: quiesce may not make a move into a record that does not exist.
    PlyState& last = root_copy_at(*pos, MAX_PLY - 1, -1);
    const int last_eval = fresh_eval(last);
    EXPECT_EQ(quiesce(*pos, last, -INFINITY_SCORE, INFINITY_SCORE, true), last_eval);
    // A list that could pass the end of the move stack is never generated.
    for (int depth : {-1, 0, 3}) {
        PlyState& deep = root_copy_at(*pos, 100, depth);
        deep.move_list = pos->move_stack + MOVE_STACK_SIZE - 100;
        const int eval = fresh_eval(deep);
        EXPECT_EQ(search_nw(*pos, deep, -1, 0, NODE_CUT), eval) << depth;
        deep.eval_valid = 0;
        EXPECT_EQ(search_pv(*pos, deep, -INFINITY_SCORE, INFINITY_SCORE), eval) << depth;
    }
}

TEST_F(SearchTest, QuiescenceStalemateOnlyOnItsFirstPly) {
    // White, a knight down, has no legal move: the king is boxed in, rook and bishop are pinned.
    set("r6k/8/8/8/3b4/8/BR1n4/K7 w - - 0 1");
    PlyState& root = pos->ply[0];
    ASSERT_EQ(generate_all(*pos, root), root.move_list);
    ASSERT_EQ(root.check, 0);
    const int eval = evaluate(*pos, root);
    ASSERT_LT(eval, 162);
    root.eval_valid = 0;
    EXPECT_EQ(quiesce(*pos, root_copy_at(*pos, 1, -1), -INFINITY_SCORE, INFINITY_SCORE, true), 0);
    EXPECT_EQ(quiesce(*pos, root_copy_at(*pos, 1, -2), -INFINITY_SCORE, INFINITY_SCORE, false), eval);
    // Checkmated at ply 7.
    set("R5k1/5ppp/8/8/8/8/8/6K1 b - - 0 1");
    EXPECT_EQ(quiesce(*pos, root_copy_at(*pos, 7, -1), -INFINITY_SCORE, INFINITY_SCORE, true), 7 - MATE);
}

// The pushes to the seventh rank stay in the list quiesce leaves behind without quiet checks.
TEST_F(SearchTest, QuiescencePushesToTheSeventhRankRespectPins) {
    const struct {
        const char* fen;
        bool pushed;
    } cases[] = {
        {"7k/8/4P3/8/8/8/8/4K3 w - - 0 1", true},
        {"4r2k/8/4P3/8/8/8/8/4K3 w - - 0 1", true},   // pinned along its file
        {"7k/5b2/4P3/8/2K5/8/8/8 w - - 0 1", false},  // pinned along a diagonal
        {"4k3/8/8/8/8/3p4/8/K7 b - - 0 1", true},
    };
    for (const auto& c : cases) {
        set(c.fen);
        PlyState& p = root_copy_at(*pos, 1, -2);
        p.move_list = pos->move_stack;
        quiesce(*pos, p, -INFINITY_SCORE, INFINITY_SCORE, false);
        bool found = false;
        for (const MoveEntry* e = p.move_list; e < pos->ply[2].move_list; ++e)
            found |= !is_capture(e->move) && !is_promotion(e->move);
        EXPECT_EQ(found, c.pushed) << c.fen;
    }
}

// A modern node that fails low hands its parent no line: the razoring and singular searches,
// which run on the node's own record, must leave none behind. Windows around the evaluation,
// at growing depths so that the table holds moves for the singular test.
TEST_F(SearchTest, ModernNodeThatFailsLowLeavesNoLine) {
    search_forget();
    pos->sc.style = STYLE_MODERN;
    const char* const fens[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2nppp/2n1p3/3pP3/1b1P4/2NB1N2/PP3PPP/R1BQK2R w KQ - 0 1",
        "2r2rk1/1bqnbppp/p2ppn2/1p6/3NP3/1BN1BP2/PPPQ2PP/2KR3R w - - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 1",
    };
    int failed_low = 0;
    for (const char* fen : fens) {
        set(fen);
        const int eval = evaluate(*pos, pos->ply[0]);
        for (int depth = 0; depth <= 9; ++depth) {
            pos->sc.iteration_depth = depth + 1;
            for (int offset : {-400, -250, -100, 0, 100, 250, 500}) {
                const int alpha = eval + offset;
                modern_prepare();
                PlyState& p = root_copy_at(*pos, 2, depth);
                const int nw = modern_search_nw(*pos, p, alpha, alpha + 1, offset > 0);
                if (nw <= alpha) {
                    ++failed_low;
                    EXPECT_EQ(p.pv_length, 0) << fen << " depth " << depth << " null window at " << alpha;
                }
                modern_prepare();
                PlyState& q = root_copy_at(*pos, 2, depth);
                if (modern_search_pv(*pos, q, alpha, alpha + 50) <= alpha) {
                    EXPECT_EQ(q.pv_length, 0) << fen << " depth " << depth << " window at " << alpha;
                }
            }
        }
    }
    EXPECT_GT(failed_low, 0);

    // Far below alpha one ply from the leaves, Bxd4 wins the rook in the quiescence search of
    // the razoring, but it allows Re1#: the node fails low after all, with no line.
    set("4r2k/6pp/8/8/3r4/8/1B3PPP/6K1 w - - 0 1");
    const int alpha = evaluate(*pos, pos->ply[0]) + 550;
    modern_prepare();
    PlyState& p = root_copy_at(*pos, 2, 1);
    EXPECT_LE(modern_search_nw(*pos, p, alpha, alpha + 1, true), alpha);
    EXPECT_EQ(p.pv_length, 0);
}

// A null move answered by a table cut-off leaves its child without a principal variation;
// whatever move an earlier node left in that record is no threat.
TEST_F(SearchTest, NullMoveChildWithoutAVariationGivesNoThreat) {
    set("r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3");
    PlyState& p = root_copy_at(*pos, 2, 4);
    const int beta = evaluate(*pos, p);
    PlyState& child = pos->ply[3];
    make_null(*pos, p);
    child.depth = 10;
    hash_store(child, 3, NO_MOVE, -beta + 50, -beta, -beta + 1);
    unmake_null(*pos, p);
    child.pv[0] = MoveEntry{root_move("f3e5"), 0};
    child.pv_length = 0;

    search_nw(*pos, p, beta - 1, beta, NODE_CUT);
    EXPECT_EQ(p.threat, NO_THREAT);
}

// Futility needs a null window and 500 of material on both sides; the first losing capture
// ends the loop in any window.
TEST_F(SearchTest, QuiescencePrunesOnlyWithMaterialOnBothSides) {
    constexpr int NULL_WINDOW = 1, OPEN_WINDOW = 50;
    const struct {
        const char* fen;
        int width;  // beta - alpha, with alpha 400 above the evaluation
        int pruned;
        bool child_searched;
    } cases[] = {
        {"r3k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", NULL_WINDOW, 1, false},
        {"r3k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", OPEN_WINDOW, 0, true},
        {"4k3/8/8/3p4/8/8/8/3RK3 w - - 0 1", NULL_WINDOW, 0, true},        // Black has 100
        {"r3k3/8/2p5/3p4/8/4N3/8/4K2R w - - 0 1", OPEN_WINDOW, 1, false},  // Nxd5 loses the knight
    };
    for (const auto& c : cases) {
        set(c.fen);
        PlyState& p = root_copy_at(*pos, 1, -2);
        const int eval = evaluate(*pos, p);
        p.eval_valid = 0;
        search_stats_clear();
        const int alpha = eval + 400;
        const int score = quiesce(*pos, p, alpha, alpha + c.width, false);
        EXPECT_EQ(this_thread->stats.quiesce_pruned, c.pruned) << c.fen;
        EXPECT_EQ(this_thread->stats.quiesce_nodes > 1, c.child_searched) << c.fen;
        // A pruned pawn capture is worth its futility value: evaluation + 55 + 100.
        if (c.pruned && c.width == NULL_WINDOW) {
            EXPECT_EQ(score, eval + 155) << c.fen;
        }
    }
}

// The null move needs pieces on both sides and a node not reached by a null move; its fail
// high is trusted below depth 5 and verified from there.
TEST_F(SearchTest, NullMoveConditionsAndVerification) {
    const struct {
        const char* fen;
        int depth;
        bool after_null;
        int tried, verified;
    } cases[] = {
        {"r3k3/8/8/8/8/8/8/1Q2K2R w - - 0 1", 1, false, 1, 0}, {"r3k3/8/8/8/8/8/8/1Q2K2R w - - 0 1", 1, true, 0, 0},
        {"4k3/p7/8/8/8/8/8/1Q2K2R w - - 0 1", 1, false, 0, 0},  // Black has only a pawn
        {"r3k3/8/8/8/8/8/8/1Q2K2R w - - 0 1", 4, false, 1, 0}, {"r3k3/8/8/8/8/8/8/1Q2K2R w - - 0 1", 5, false, 1, 1},
    };
    for (const auto& c : cases) {
        hash_clear();
        set(c.fen);
        pos->sc.iteration_depth = c.depth;
        PlyState& p = root_copy_at(*pos, 2, c.depth);
        p.null_move = c.after_null;
        const int beta = evaluate(*pos, p) - 300;
        p.eval_valid = 0;
        search_stats_clear();
        const int score = search_nw(*pos, p, beta - 1, beta, NODE_CUT);
        EXPECT_EQ(this_thread->stats.null_moves, c.tried) << c.fen << " depth " << c.depth;
        EXPECT_EQ(this_thread->stats.null_cutoffs, c.tried) << c.fen << " depth " << c.depth;
        EXPECT_EQ(this_thread->stats.null_verifications, c.verified) << c.fen << " depth " << c.depth;
        EXPECT_GE(score, beta) << c.fen << " depth " << c.depth;
    }
}

// A table hit ends a null-window node from ply 2 on; principal-variation nodes never cut on it.
TEST_F(SearchTest, TableCutOffsNeverNearTheRoot) {
    const char* fen = "r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3";
    const int stored = 123;
    const struct {
        int ply;
        bool pv_node;
        int cuts;
    } cases[] = {{1, false, 0}, {2, false, 1}, {2, true, 0}};
    for (const auto& c : cases) {
        hash_clear();
        set(fen);
        hash_store(root_copy_at(*pos, c.ply, 10), c.ply, NO_MOVE, stored, -INFINITY_SCORE, INFINITY_SCORE);
        PlyState& p = root_copy_at(*pos, c.ply, 1);
        search_stats_clear();
        const int score = c.pv_node ? search_pv(*pos, p, -INFINITY_SCORE, INFINITY_SCORE)
                                    : search_nw(*pos, p, stored - 1, stored, NODE_CUT);
        EXPECT_EQ(this_thread->stats.hash_cutoffs, c.cuts) << "ply " << c.ply << " pv " << c.pv_node;
        if (c.cuts) {
            EXPECT_EQ(score, stored);
        }
    }
}

// After a null move Black mates with Ra1. Under a reduced parent the threat sends the node
// back with -40000 so that the parent searches its move in full, unless one of the last two
// moves dealt with the threat's squares. It persists when the null move two plies up found a
// threat to the same square; a1 is empty, so "no victim" there matches nothing.
TEST_F(SearchTest, NullMoveThreatUnderAReducedParent) {
    const char* fen = "r5k1/5ppp/8/8/7Q/8/5PPP/6K1 w - - 0 1";
    const Move elsewhere = make_move_word(square_of("e2"), square_of("e4"), piece_code(PAWN, WHITE));
    const Move from_a8 = make_move_word(square_of("e7"), square_of("a8"), piece_code(ROOK, BLACK));
    const Move to_a1 = make_move_word(square_of("a8"), square_of("a1"), piece_code(ROOK, BLACK));
    const struct {
        bool reduced;
        Move grandparent_threat;     // what the null move two plies up found
        uint8_t grandparent_victim;  // and what it threatened
        Move parent_move;
        bool refuted, persistent;
    } cases[] = {
        {true, to_a1, 0, elsewhere, true, true},
        {false, to_a1, 0, elsewhere, false, true},
        {true, NO_THREAT, 0, elsewhere, true, false},
        {true, NO_THREAT, piece_code(QUEEN, WHITE), elsewhere, true, false},
        {true, to_a1, 0, from_a8, false, false},  // the last move came to the threat's square of origin
    };
    for (const auto& c : cases) {
        hash_clear();
        set(fen);
        pos->sc.iteration_depth = 1;
        pos->ply[0].move = elsewhere;
        pos->ply[0].threat = c.grandparent_threat;
        pos->ply[0].threat_victim = c.grandparent_victim;
        pos->ply[1].move = c.parent_move;
        pos->ply[1].reduced = c.reduced;
        PlyState& p = root_copy_at(*pos, 2, 1);
        const int beta = evaluate(*pos, p) - 50;
        p.eval_valid = 0;
        search_stats_clear();
        const int score = search_nw(*pos, p, beta - 1, beta, NODE_CUT);
        EXPECT_EQ(this_thread->stats.null_moves, 1);
        EXPECT_EQ(move_from(p.threat), square_of("a8"));
        EXPECT_EQ(move_to(p.threat), square_of("a1"));
        EXPECT_EQ(score == -INFINITY_SCORE, c.refuted) << "case " << &c - cases;
        EXPECT_EQ(this_thread->stats.persistent_threats, int(c.persistent)) << "case " << &c - cases;
    }
    pos->ply[1].reduced = 0;
}

INSTANTIATE_TEST_SUITE_P(, SearchStyleTest, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());

}  // namespace
