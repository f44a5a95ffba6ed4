// Legal move generation: the order of the moves, the start position, evasions, and the board
// left as the generators found it.
#include "board_test.h"

namespace {

using Texts = std::vector<std::string>;

struct GenLists {
    Texts captures, quiet;
};

GenLists lists_of(const char* fen) {
    Position& pos = board_at(fen);
    PlyState& p = pos.ply[0];
    EXPECT_EQ(p.check, 0) << fen;
    MoveEntry* mid = gen_captures(pos, p, p.move_list);
    MoveEntry* end = gen_quiet(pos, p, mid);
    EXPECT_EQ(pos.ply[1].move_list, end);
    return {texts(p.move_list, mid), texts(mid, end)};
}

Texts evasions_of(const char* fen) {
    Position& pos = board_at(fen);
    PlyState& p = pos.ply[0];
    EXPECT_NE(p.check, 0) << fen;
    return texts(p.move_list, gen_evasions(pos, p, nullptr));
}

// Exact lists in emission order: pinned men first, then knights, bishops, rooks, queens, king,
// castling and pawns, each set lowest square first.
TEST(MoveGen, EmissionOrder) {
    struct {
        const char* fen;
        Texts captures, quiet;
    } cases[] = {
        // Both castlings after every king move, king side first.
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1",
         {},
         {"a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6", "a1a7", "a1a8", "h1f1", "h1g1", "h1h2",
          "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "e1d1", "e1f1", "e1d2", "e1e2", "e1f2", "e1g1", "e1c1"}},
        // f1 attacked: no king-side castling; b1 attacked: both.
        {"4k3/8/8/1b6/8/8/8/R3K2R w KQ - 0 1", {}, {"a1b1", "a1c1", "a1d1", "a1a2", "a1a3", "a1a4", "a1a5", "a1a6",
                                                    "a1a7", "a1a8", "h1f1", "h1g1", "h1h2", "h1h3", "h1h4", "h1h5",
                                                    "h1h6", "h1h7", "h1h8", "e1d1", "e1d2", "e1f2", "e1c1"}},
        {"4k3/8/8/8/8/8/b7/R3K2R w KQ - 0 1",
         {"a1a2"},
         {"a1b1", "a1c1", "a1d1", "h1f1", "h1g1", "h1h2", "h1h3", "h1h4", "h1h5", "h1h6", "h1h7", "h1h8", "e1d1",
          "e1f1", "e1d2", "e1e2", "e1f2", "e1g1", "e1c1"}},
        // Queen promotion with the captures, the others with the quiet moves: knight, rook, bishop.
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1",
         {"e7e8Q"},
         {"e1d1", "e1f1", "e1d2", "e1e2", "e1f2", "e7e8N", "e7e8R", "e7e8B"}},
        // En passant along a rank would expose the king: not generated.
        {"8/8/8/KPp4r/8/8/8/4k3 w - c6 0 2", {}, {"a5a4", "a5a6", "a5b6", "b5b6"}},
        // A pawn pinned by the bishop on its capture square takes it and nothing else.
        {"4k3/8/8/8/8/2b5/3P4/4K3 w - - 0 1", {"d2c3"}, {"e1d1", "e1f1", "e1e2", "e1f2"}},
        // A pawn pinned on its file pushes (double first) but cannot capture.
        {"4k3/4r3/8/8/8/3p1p2/4P3/4K3 w - - 0 1", {}, {"e2e4", "e2e3", "e1d1", "e1f1", "e1d2", "e1f2"}},
        // En passant that would open a diagonal to the king is not generated either.
        {"4k3/6b1/8/3Pp3/8/2K5/8/8 w - e6 0 2", {}, {"c3b2", "c3c2", "c3d2", "c3b3", "c3d3", "c3b4", "c3c4", "d5d6"}},
        // Black: from-squares ascending, pushes before double pushes, first capture towards h.
        {"4k3/8/8/8/8/1pp5/P1P5/4K3 b - - 0 1", {"b3c2", "b3a2"}, {"e8d7", "e8e7", "e8f7", "e8d8", "e8f8", "b3b2"}},
    };
    for (const auto& c : cases) {
        GenLists got = lists_of(c.fen);
        EXPECT_EQ(got.captures, c.captures) << c.fen;
        EXPECT_EQ(got.quiet, c.quiet) << c.fen;
    }
}

TEST(MoveGen, StartPosition) {
    GenLists got = lists_of(START_FEN);
    EXPECT_TRUE(got.captures.empty());
    EXPECT_EQ(got.quiet.size(), 20u);
    Position& pos = board_at(START_FEN);
    EXPECT_EQ(generate_all(pos, pos.ply[0]) - pos.ply[0].move_list, 20);
}

TEST(MoveGen, Evasions) {
    struct {
        const char* fen;
        Texts moves;
    } cases[] = {
        // Blocking by promotion: queen, knight, rook, bishop.
        {"r6K/4P3/8/8/8/8/8/k7 w - - 0 1", {"h8g7", "h8h7", "e7e8Q", "e7e8N", "e7e8R", "e7e8B"}},
        // Double check: king moves only, though the rook could take the knight.
        {"4k3/8/8/8/8/5n1R/8/r3K3 w - - 0 1", {"e1e2", "e1f2"}},
        // King moves, then per man its capture of the checker and its blocks; a pinned man
        // does not help.
        {"4k3/8/8/b7/4B3/8/3N4/2R1K2r w - - 0 1", {"e1e2", "e1f2", "e4h1"}},
        {"4k3/8/8/1b6/4B3/8/3N4/2R1K2r w - - 0 1", {"e1f2", "d2f1", "e4h1"}},
        // Taking the checking pawn en passant would uncover the bishop behind it.
        {"4k2b/8/8/3Pp3/3K4/8/8/8 w - e6 0 2", {"d4c3", "d4d3", "d4e3", "d4c4", "d4e4", "d4c5"}},
        {"4k3/8/8/2Pp4/4K3/8/8/8 w - d6 0 2",
         {"e4d5", "e4d3", "e4e3", "e4f3", "e4d4", "e4f4", "e4e5", "e4f5", "c5d6"}},
    };
    for (const auto& c : cases) EXPECT_EQ(evasions_of(c.fen), c.moves) << c.fen;
}

TEST(MoveGen, GeneratorsLeaveTheBoardAsTheyFoundIt) {
    Position& pos = board_at("4k3/4r3/8/1b6/8/3p1p2/3NP3/4K3 w - - 0 1");
    Bitboard before[BB_PUSHES];
    std::copy(pos.bb, pos.bb + BB_PUSHES, before);
    PlyState& p = pos.ply[0];
    ASSERT_NE(p.pinned, 0u);
    generate_all(pos, p);
    EXPECT_TRUE(std::equal(before, before + BB_PUSHES, pos.bb));
}

}  // namespace
