// The board suite's common ground: tables built once, one shared position, and small helpers
// to set a position and find a move by its text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "support/tables.h"

inline Position& test_position() {
    static Position* pos = [] {
        board_tables_ready();
        return new Position{};
    }();
    return *pos;
}

// Sets fen on the shared position, failing the test when it is refused.
inline Position& board_at(const char* fen) {
    Position& pos = test_position();
    EXPECT_TRUE(set_position(pos, fen)) << fen;
    return pos;
}

// While it lives, the shared position reads and writes as in a Chess960 game under UCI.
struct Chess960Board {
    Chess960Board() { test_position().castle_notation = CASTLE_AS_ROOK_CAPTURE; }
    ~Chess960Board() { test_position().castle_notation = CASTLE_AS_KING_MOVE; }
};

inline std::string text_of(Move m) {
    char buf[8];
    move_to_text(test_position(), m, buf);
    return buf;
}

// The legal moves of p as coordinate text, in emission order.
inline std::vector<std::string> texts(const MoveEntry* begin, const MoveEntry* end) {
    std::vector<std::string> out;
    for (const MoveEntry* m = begin; m < end; ++m) out.push_back(text_of(m->move));
    return out;
}

// The legal move of p with the given coordinate text; 0 when there is none.
inline Move find_move(Position& pos, PlyState& p, const std::string& text) {
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m)
        if (text_of(m->move) == text) return m->move;
    return NO_MOVE;
}
