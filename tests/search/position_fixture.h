// Set-up shared by the search tests: the board tables built once and one engine position.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/zobrist.h"

inline int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }

class PositionTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static const bool ready = [] {
            init_attack_tables();
            init_zobrist();
            return true;
        }();
        (void)ready;
        if (!pos) pos = std::make_unique<Position>();
    }
    static PlyState& set(const char* fen) {
        EXPECT_TRUE(set_position(*pos, fen)) << fen;
        return pos->ply[0];
    }
    static inline std::unique_ptr<Position> pos;
};
