#include <gtest/gtest.h>

#include <string>

#include "board/fen.h"
#include "board/movetext.h"
#include "engine_fixture.h"
#include "frame/options.h"
#include "frame/think.h"
#include "protocol/input.h"
#include "support/search_styles.h"

namespace {
Position& engine_at(const char* fen) {
    Position& pos = started_engine();
    EXPECT_TRUE(set_position(pos, fen)) << fen;
    pos.position_valid = 1;
    pos.draw_offered = 0;
    pos.post_enabled = 0;
    pos.ponder_enabled = 0;
    return pos;
}

bool starts_with(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// The output without diagnostics, UCI progress lines and the table size line of the first think.
std::string protocol_lines(const std::string& out) {
    std::string kept;
    size_t at = 0;
    while (at < out.size()) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(at, end - at + 1);
        if (!starts_with(line, "# ") && !starts_with(line, "info ") &&
            line.find("main hash memory") == std::string::npos)
            kept += line;
        at = end + 1;
    }
    return kept;
}

std::string think_lines(Position& pos, const char* line, int protocol = PROTOCOL_XBOARD2) {
    protocol_state = protocol;
    std::string out = protocol_lines(run_lines(pos, {"sd 3", line}));
    protocol_state = PROTOCOL_XBOARD1;
    return out;
}

// The think course under each setup of search and evaluation, chosen by the options as an interface chooses them.
class StyledThinkCourse : public testing::TestWithParam<int> {
protected:
    void SetUp() override {
        started_engine();
        select_style(GetParam());
    }
    void TearDown() override { select_style(STYLE_CLASSIC); }
    static void select_style(int setup) {
        option_set_text(opt_search, style_name(setup_style(setup)).c_str());
        option_set_combo(opt_evaluation, setup_evaluation(setup));
    }
};
INSTANTIATE_TEST_SUITE_P(, StyledThinkCourse, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());

TEST_P(StyledThinkCourse, MateAndStalemateEndTheGame) {
    // Black to move is mated: a result and no move.
    EXPECT_EQ(think_lines(engine_at("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), "think 60000 60000"), "1-0 {White mates}\n");
    EXPECT_EQ(think_lines(engine_at("k7/2Q5/1K6/8/8/8/8/8 b - - 0 1"), "think 60000 60000"), "1/2-1/2 {Stalemate}\n");
    // White mates with its move: the move first, then the result.
    Position& pos = engine_at("k7/8/1K6/8/8/8/8/7R w - - 0 1");
    std::string out = think_lines(pos, "think 60000 60000");
    EXPECT_EQ(out, "move h1h8\n1-0 {White mates}\n");
    // The opponent mates the engine (Black) with the move it sends.
    pos = engine_at("6k1/5ppp/8/8/8/8/8/R5K1 w - - 0 1");
    EXPECT_EQ(think_lines(pos, "think 60000 60000 a1a8"), "1-0 {White mates}\n");
}

TEST_P(StyledThinkCourse, DrawOffersAreAnsweredAfterTheMove) {
    // The engine (White) has a rook against rook and bishop, no pawns.
    const char* fen = "7k/8/1rb5/8/8/3R4/8/K7 w - - 0 1";
    Position& pos = engine_at(fen);
    std::string out = think_lines(pos, "draw");
    out += think_lines(pos, "think 60000 60000");
    EXPECT_TRUE(starts_with(out, "offer draw\nmove ")) << out;
    EXPECT_FALSE(pos.draw_offered);

    pos = engine_at(fen);
    pos.draw_offered = 1;
    out = think_lines(pos, "think 60000 29999");
    EXPECT_TRUE(starts_with(out, "move ")) << out;
    EXPECT_FALSE(pos.draw_offered);
}

TEST_P(StyledThinkCourse, ResignsOnlyWhenHopelessWithTimeOnTheOpponentsClock) {
    const char* fen = "kqr5/8/8/8/8/8/8/7K w - - 0 1";
    EXPECT_EQ(think_lines(engine_at(fen), "think 60000 60000"), "0-1 {White resigns}\n");
    EXPECT_TRUE(starts_with(think_lines(engine_at(fen), "think 60000 29999"), "move "));
    EXPECT_TRUE(starts_with(think_lines(engine_at(fen), "think 60000 60000", PROTOCOL_UCI), "bestmove "));
}

TEST_P(StyledThinkCourse, MovesAreAnnouncedInTheProtocolsForm) {
    const char* fen = "k7/8/1K6/8/8/8/8/7R w - - 0 1";
    // Interfaces that never announce protocol 2 read "move" too; the older "1. ... h1h8" they may not.
    EXPECT_EQ(think_lines(engine_at(fen), "think 60000 60000", PROTOCOL_XBOARD1), "move h1h8\n1-0 {White mates}\n");
    // Under UCI the result is only an info string; the interface still gets its best move.
    EXPECT_EQ(think_lines(engine_at(fen), "think 60000 60000", PROTOCOL_UCI), "bestmove h1h8\n");
    EXPECT_EQ(think_lines(engine_at("k7/1Q6/1K6/8/8/8/8/8 b - - 0 1"), "think 60000 60000", PROTOCOL_UCI),
              "bestmove 0000\n");
    Position& pos = engine_at(START_FEN);
    EXPECT_EQ(think_lines(pos, "think 60000 60000 e2e5"), "Illegal move: e2e5\n");
    EXPECT_EQ(pos.game.count, 0);
}

// Each think searches in the style the "Search" option names at its start.
TEST(ThinkCourse, SearchesInTheStyleTheOptionNames) {
    const char* fen = "k7/8/1K6/8/8/8/8/7R w - - 0 1";
    for (const auto& [choice, style] : {std::pair{"Modern", STYLE_MODERN}, std::pair{"Classic", STYLE_CLASSIC}}) {
        option_set_text(opt_search, choice);
        Position& pos = engine_at(fen);
        EXPECT_EQ(think_lines(pos, "think 60000 60000", PROTOCOL_UCI), "bestmove h1h8\n") << choice;
        EXPECT_EQ(pos.sc.style, style) << choice;
    }
}

TEST(GameEnd, ClaimsInsufficientMaterialFiftyMovesAndRepetition) {
    struct Case {
        const char* fen;
        const char* result;
    } cases[] = {
        {"8/8/8/4k3/8/8/8/4K3 w - - 0 1", "1/2-1/2 {Insufficient material}\n"},
        {"8/8/8/4k3/8/8/8/4KN2 b - - 0 1", "1/2-1/2 {Insufficient material}\n"},
        {"8/8/3b4/4k3/8/8/8/4K3 w - - 0 1", "1/2-1/2 {Insufficient material}\n"},
        {"8/8/8/4k3/8/8/8/3NKN2 w - - 0 1", ""},
        {"8/8/3b4/4k3/8/8/8/4KN2 w - - 0 1", ""},
        {"8/8/8/4k3/8/8/4P3/4K3 w - - 0 1", ""},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 100 80", "1/2-1/2 {Draw by 50-move rule}\n"},
        {"8/8/8/4k3/8/8/8/R3K3 w - - 99 80", ""},
    };
    for (const Case& c : cases) {
        Position& pos = engine_at(c.fen);
        StdoutCapture out;
        EXPECT_EQ(check_game_end(pos), c.result[0] != 0) << c.fen;
        EXPECT_EQ(out.text(), c.result) << c.fen;
    }
    Position& pos = engine_at(START_FEN);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int round = 0; round < 2; ++round) {
        StdoutCapture out;
        EXPECT_FALSE(check_game_end(pos));
        for (const char* move : shuffle) ASSERT_TRUE(FAdvance(pos, move));
    }
    StdoutCapture out;
    EXPECT_TRUE(check_game_end(pos));  // the start position for the third time
    EXPECT_EQ(out.text(), "1/2-1/2 {Draw by repetition}\n");
}

struct Judgement {
    const char* fen;  // after the engine's (White's) move: Black to move
    int score;
    uint32_t tm_them;
    bool uci;
    bool expected;
};

void judge(const Judgement* cases, size_t n, bool (*rule)(const Position&)) {
    for (size_t i = 0; i < n; ++i) {
        const Judgement& c = cases[i];
        Position& pos = engine_at(c.fen);
        pos.sc.root_score = c.score;
        pos.sc.tm_them = c.tm_them;
        pos.sc.uci = c.uci;
        EXPECT_EQ(rule(pos), c.expected) << c.fen << " score " << c.score << " clock " << c.tm_them;
    }
}

TEST(Judgements, ShouldResign) {
    const Judgement cases[] = {
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", -1300, 30000, false, true},
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", -1200, 30000, false, false},
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", -1300, 29999, false, false},
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", -1300, 0xFFFFFFFFu, false, true},  // the clock compares unsigned
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", -1300, 30000, true, false},
        {"7k/8/1q6/8/8/8/8/K7 b - - 10 1", -1300, 30000, false, true},
        {"7k/8/1q6/8/8/8/8/K7 b - - 11 1", -1300, 30000, false, false},
        {"7k/8/1rr5/8/8/3R4/8/K7 b - - 0 1", -1300, 30000, false, true},   // exactly 500 behind
        {"7k/8/1q6/8/8/3R4/8/K7 b - - 0 1", -1300, 30000, false, false},   // 475 behind
        {"7k/3p4/1q6/8/8/3R4/8/K7 b - - 0 1", -1300, 30000, false, true},  // 575 behind
    };
    judge(cases, std::size(cases), should_resign);
}

TEST(Judgements, AcceptDraw) {
    const Judgement cases[] = {
        {"7k/8/1q6/8/8/8/8/K7 b - - 0 1", 5000, 0, false, true},       // a bare king always
        {"7k/8/1rb5/8/8/3R4/8/K7 b - - 0 1", 99, 30000, false, true},  // R against R+B
        {"7k/8/1rb5/8/8/3R4/8/K7 b - - 0 1", 100, 30000, false, false},
        {"7k/8/1rb5/8/8/3R4/8/K7 b - - 0 1", 0, 29999, false, false},
        {"7k/8/1rb5/8/8/3R4/3P4/K7 b - - 0 1", 0, 30000, false, false},  // the engine has a pawn
        {"7k/3p4/1rb5/8/8/3R4/8/K7 b - - 0 1", 0, 30000, false, false},  // the opponent has one
        {"7k/8/1r6/8/8/3R4/8/K7 b - - 0 1", 0, 30000, false, true},      // equal, a rook each
        {"7k/8/1q6/8/8/3Q4/8/K7 b - - 0 1", 0, 30000, false, true},      // equal, a queen each
        {"7k/8/1rr5/8/8/2RR4/8/K7 b - - 0 1", 0, 30000, false, false},   // equal, but more than a queen
        {"7k/8/1r6/8/8/3B4/8/K7 b - - 0 1", 0, 30000, false, true},      // a minor against a rook
        {"7k/8/1r6/8/8/3N4/8/K7 b - - 0 1", 0, 30000, false, true},
        {"7k/8/1rn5/8/8/3R4/8/K7 b - - 0 1", 0, 30000, false, false},  // R against R+N
        {"7k/8/1q6/8/8/3R4/8/K7 b - - 0 1", 0, 30000, false, true},    // R against Q
    };
    judge(cases, std::size(cases), accept_draw);
}
}  // namespace
