// Set-up shared by the search tests: the board tables built once and one engine position.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/fen.h"
#include "support/tables.h"

class PositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        board_tables_ready();
        if (!pos) pos = std::make_unique<Position>();
    }
    static PlyState& set(const char* fen) {
        EXPECT_TRUE(set_position(*pos, fen)) << fen;
        return pos->ply[0];
    }
    static inline std::unique_ptr<Position> pos;
};
