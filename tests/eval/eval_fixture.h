// Shared set-up of the evaluation tests: one position, the tables built once, FEN helpers.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <string>

#include "board/fen.h"
#include "eval/cache.h"
#include "eval/evaluate.h"
#include "support/fen_writer.h"
#include "support/tables.h"

class EvalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(eval_tables_ready());
        if (!pos) pos = std::make_unique<Position>();
    }
    // Every test starts with an empty cache: a score stored by an earlier one would answer.
    void SetUp() override { eval_cache_clear(); }
    // Sets a position at the root; setting it drops the previous position's stored evaluation.
    PlyState& set(const std::string& fen) {
        EXPECT_TRUE(set_position(*pos, fen.c_str())) << fen;
        return pos->ply[0];
    }
    int eval(const std::string& fen) { return evaluate(*pos, set(fen)); }

    static inline std::unique_ptr<Position> pos;
};

// The colour-flipped mirror: board turned top to bottom, colours, side to move and rights exchanged.
inline std::string mirror_fen(const std::string& fen) {
    const size_t board_end = fen.find(' ');
    std::string board = fen.substr(0, board_end), rest = fen.substr(board_end + 1);
    std::string ranks[8];
    int r = 0;
    for (char ch : board) {
        if (ch == '/')
            ++r;
        else
            ranks[r] += std::isalpha(ch) ? char(std::isupper(ch) ? std::tolower(ch) : std::toupper(ch)) : ch;
    }
    std::string out;
    for (int i = 7; i >= 0; --i) out += ranks[i] + (i ? "/" : "");
    std::string side, castle, ep, tail;
    size_t a = rest.find(' '), b = rest.find(' ', a + 1), c = rest.find(' ', b + 1);
    side = rest.substr(0, a);
    castle = rest.substr(a + 1, b - a - 1);
    ep = rest.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    tail = c == std::string::npos ? "" : rest.substr(c);
    std::string rights;
    for (char ch : std::string("KQkq")) {
        const char want = std::isupper(ch) ? char(std::tolower(ch)) : char(std::toupper(ch));
        if (castle.find(want) != std::string::npos) rights += ch;
    }
    if (ep != "-") ep[1] = char('1' + ('8' - ep[1]));
    return out + (side == "w" ? " b " : " w ") + (rights.empty() ? "-" : rights) + " " + ep + tail;
}
