// The "perft" command: a line per depth, and stopping when a command is waiting.
#include "frame/perft_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "board/fen.h"
#include "support/protocol_scope.h"
#include "support/tables.h"

namespace {

// The board is built once, after the tables are ready, and shared by the tests; each call sets the
// start position again.
Position& start_board() {
    static Position* pos = [] {
        board_tables_ready();
        return new Position{};
    }();
    EXPECT_TRUE(set_position(*pos, START_FEN));
    return *pos;
}

TEST(PerftCommand, PrintsOneLinePerDepth) {
    const ProtocolScope protocol(PROTOCOL_XBOARD2);
    Position& pos = start_board();
    testing::internal::CaptureStdout();
    perft_command(pos, 3);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(pos.search_mode, SEARCH_IDLE);
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(out.substr(at, nl - at));
    ASSERT_EQ(lines.size(), 3u) << out;
    const char* counts[] = {"20", "400", "8902"};
    for (int d = 0; d < 3; ++d) {
        char expected_tail[64];
        // Only the depth at the front and the tail with the node count are compared; whatever
        // stands between them is left unchecked.
        std::snprintf(expected_tail, sizeof expected_tail, " \t %10s %10dk", counts[d], 1);
        EXPECT_EQ(lines[d].substr(0, 2), std::to_string(d + 1) + "\t") << lines[d];
        EXPECT_EQ(lines[d].substr(lines[d].size() - std::strlen(expected_tail)), expected_tail) << lines[d];
    }
    EXPECT_EQ(pos.game.count, 0);

    testing::internal::CaptureStdout();
    // Depth 0 prints no line, and the search mode must still return to idle.
    perft_command(pos, 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(pos.search_mode, SEARCH_IDLE);
}

TEST(PerftCommand, StopsWhenAStopIsPending) {
    Position& pos = start_board();
    pos.search_mode = SEARCH_ENDLESS;
    pos.time_up = 0;
    pos.stop_pending = 1;
    pos.ply[0].depth = 5;
    pos.sc.nodes = 0;
    // A poll due at node 1 lets the count see the pending stop at once and give up with 0.
    pos.sc.next_poll = 1;
    EXPECT_EQ(perft_count(pos, pos.ply[0]), 0u);
    pos.stop_pending = 0;
    // With the stop cleared and the poll far off, the same board gives the full 8902, so the
    // broken-off count left the position intact.
    pos.sc.next_poll = 20000;
    pos.ply[0].depth = 3;
    EXPECT_EQ(perft_count(pos, pos.ply[0]), 8902u);
}

}  // namespace
