// Make and unmake: random playouts checked against a fresh FEN read and restored exactly,
// and the special moves, rights, checks, repetitions and the null move.
#include <cstring>
#include <random>
#include <vector>

#include "board_test.h"
#include "support/fen_writer.h"

namespace {

// Hands out one Position, built on the first call and kept for the whole run. It is apart from the
// one board_at sets up, so reading a FEN into it never disturbs the game under test. What a test
// changes in it, such as castle_notation, stays changed until it is set back.
Position& reference_position() {
    static Position* pos = new Position{};
    return *pos;
}

// Copies the parts of a Position that are changed in place and that unmake therefore has to
// restore. The PlyState entries are left out because make writes the child into the next entry and
// leaves the parent's there. The memcpy sizes come from these arrays, so their lengths must follow
// those in Position.
struct BoardSnapshot {
    uint8_t board[64];
    Bitboard bb[16];
    uint8_t king_sq[2];
    uint8_t piece_count[16];
    uint8_t piece_types[2];
    int count;

    explicit BoardSnapshot(const Position& pos) {
        std::memcpy(board, pos.board, sizeof board);
        std::memcpy(bb, pos.bb, sizeof bb);
        std::memcpy(king_sq, pos.king_sq, sizeof king_sq);
        std::memcpy(piece_count, pos.piece_count, sizeof piece_count);
        std::memcpy(piece_types, pos.piece_types, sizeof piece_types);
        count = pos.game.count;
    }
    bool operator==(const BoardSnapshot& o) const {
        return !std::memcmp(board, o.board, sizeof board) && !std::memcmp(bb, o.bb, sizeof bb) &&
               !std::memcmp(king_sq, o.king_sq, sizeof king_sq) &&
               !std::memcmp(piece_count, o.piece_count, sizeof piece_count) &&
               !std::memcmp(piece_types, o.piece_types, sizeof piece_types) && count == o.count;
    }
};

// Everything make produced for the child must equal what the reader builds from the FEN of
// the same position.
void expect_same_as_fen(const Position& pos, const PlyState& c, const std::string& where) {
    std::string fen = write_fen(pos, c);
    Position& ref = reference_position();
    // A failed ASSERT leaves only this helper, not the test that called it, which is why the
    // playout loop asks HasFailure itself.
    ASSERT_TRUE(set_position(ref, fen.c_str())) << fen;
    const PlyState& r = ref.ply[0];
    SCOPED_TRACE(where + " -> " + fen);
    EXPECT_EQ(c.key, r.key);
    EXPECT_EQ(c.pawn_key, r.pawn_key);
    EXPECT_EQ(c.pinned, r.pinned);
    EXPECT_EQ(c.pinners, r.pinners);
    EXPECT_EQ(c.check, r.check);
    EXPECT_EQ(c.side, r.side);
    EXPECT_EQ(c.xside, r.xside);
    EXPECT_EQ(c.castle, r.castle);
    EXPECT_EQ(c.ep_sq, r.ep_sq);
    // Material is indexed from the mover's point of view, 0 for the side to move and 1 for the
    // other, so the two entries change places with each ply.
    EXPECT_EQ(c.piece_mat[0], r.piece_mat[0]);
    EXPECT_EQ(c.piece_mat[1], r.piece_mat[1]);
    EXPECT_EQ(c.pawn_mat[0], r.pawn_mat[0]);
    EXPECT_EQ(c.pawn_mat[1], r.pawn_mat[1]);
    // The record keeps the key of the current position at index count, so count moves go with
    // count + 1 keys.
    EXPECT_EQ(pos.game.keys[pos.game.count], c.key);
    // The reference has just been read from text and has no moves behind it. Its count is set to
    // match because BoardSnapshot compares that too.
    ref.game.count = pos.game.count;
    EXPECT_TRUE(BoardSnapshot(pos) == BoardSnapshot(ref));
    EXPECT_EQ(pos.bb[BB_EMPTY], ~pos.bb[BB_OCCUPIED]);
}

// Random games, with special moves preferred so that every kind is made and unmade many times.
void random_playouts(const std::vector<const char*>& starts, unsigned seed) {
    // The seed is fixed and mt19937 yields the same sequence on every platform, so a failing game
    // can be played again exactly.
    std::mt19937 rng(seed);
    for (int game = 0; game < 60; ++game) {
        // The games take the starts in turn: with six starts, 60 games play each of them ten
        // times.
        Position& pos = board_at(starts[game % starts.size()]);
        std::vector<BoardSnapshot> before;
        std::vector<Move> made;
        for (int n = 0; n < 160; ++n) {
            PlyState& p = pos.ply[n];
            // A side in check may not pass, since its king could then be taken. Otherwise about
            // one position in eight tries the null move. It is taken back before the real move is
            // chosen, and make_move then fills the same ply[n + 1] again.
            if (!p.check && rng() % 8 == 0) {
                BoardSnapshot snap(pos);
                make_null(pos, p);
                expect_same_as_fen(pos, pos.ply[n + 1], "null move");
                unmake_null(pos, p);
                EXPECT_TRUE(snap == BoardSnapshot(pos));
            }
            MoveEntry* end = generate_all(pos, p);
            // Mate or stalemate ends the game here. Going on would take a remainder by zero when
            // the move is picked below.
            if (end == p.move_list) break;
            std::vector<Move> special;
            for (MoveEntry* m = p.move_list; m < end; ++m)
                if (is_capture(m->move) || is_promotion(m->move) || is_castle(m->move)) special.push_back(m->move);
            // When special moves exist, half of the picks come from them alone and half from the
            // full list, which holds them too. With 3 special moves among 30, one is played with a
            // chance of 1/2 + 1/2 * 3/30, or 55 percent.
            Move move = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                      : p.move_list[rng() % (end - p.move_list)].move;
            // The snapshot is taken before the move is made, so before[n] and made[n] both belong
            // to ply n and the two vectors stay equally long.
            before.emplace_back(pos);
            made.push_back(move);
            make_move(pos, p, move);
            expect_same_as_fen(pos, pos.ply[n + 1], text_of(move));
            // Stops at the first mismatch, because every later position would grow from the wrong
            // one and bury the cause.
            if (testing::Test::HasFailure()) return;
        }
        // Unmaking has to run backwards from the last move, each time with the parent ply that
        // make_move was given. Comparing after each step shows which unmake went wrong and not
        // just that the game did not get back to its start.
        for (int n = int(made.size()) - 1; n >= 0; --n) {
            unmake_move(pos, pos.ply[n], made[n]);
            ASSERT_TRUE(before[n] == BoardSnapshot(pos)) << "unmake of " << text_of(made[n]);
        }
    }
}

// Positions rich in castling, en passant and promotions.
TEST(MakeMove, RandomPlayoutsAgreeWithFenAndUnmakeRestoresEverything) {
    random_playouts(
        {
            START_FEN,
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
            "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        },
        20261222);
}

// Castling where king and rook squares overlap: rooks beside the king, a king that stays.
TEST(MakeMove, Chess960PlayoutsAgreeWithFenAndUnmakeRestoresEverything) {
    Chess960Board chess960;
    // The reference is a Position of its own, so its notation is set here separately. It outlives
    // the test and has to be set back at the end, which also happens after a failure, as
    // random_playouts then simply returns.
    reference_position().castle_notation = CASTLE_AS_ROOK_CAPTURE;
    random_playouts(
        {
            "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1",
            "4rkr1/pppppppp/8/8/8/8/PPPPPPPP/4RKR1 w KQkq - 0 1",
            "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
            "1rk2r2/8/8/8/8/8/8/1RK2R2 w FBfb - 0 1",
            "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
            "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1",
        },
        960);
    reference_position().castle_notation = CASTLE_AS_KING_MOVE;
}

TEST(MakeMove, DoublePushKeyAndClock) {
    Position& pos = board_at(START_FEN);
    PlyState& p = pos.ply[0];
    make_move(pos, p, find_move(pos, p, "e2e4"));
    const PlyState& c = pos.ply[1];
    // No black pawn can take on e3, so the double push leaves no en passant square and the key
    // below has no en passant term.
    EXPECT_EQ(c.ep_sq, 0);
    EXPECT_EQ(c.fifty, 0);
    // Squares count from a1 = 0 along the ranks, so e2 is 8 + 4 = 12 and e4 is 24 + 4 = 28. The
    // pawn is XORed out of one and into the other, and SIDE_KEY flips the turn.
    EXPECT_EQ(c.key, p.key ^ SIDE_KEY ^ zobrist_piece[11][12] ^ zobrist_piece[11][28]);
}

TEST(MakeMove, CastlingMovesTheRookAndDropsBothRights) {
    Position& pos = board_at("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1");
    make_move(pos, pos.ply[0], find_move(pos, pos.ply[0], "e1g1"));
    // Squares 5, 6 and 7 are f1, g1 and h1: the rook has to arrive on f1, the king on g1, and h1
    // has to be empty.
    EXPECT_EQ(pos.board[5], piece_code(ROOK, WHITE));
    EXPECT_FALSE(pos.bb[BB_OCCUPIED] >> 7 & 1);
    EXPECT_EQ(pos.king_sq[WHITE], 6);
    EXPECT_EQ(pos.ply[1].castle, CR_BK | CR_BQ);
}

TEST(MakeMove, PromotionWithCaptureKeepsMaterialAndUnmakesExactly) {
    Position& pos = board_at("r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1");
    const PlyState& p = pos.ply[0];
    BoardSnapshot before(pos);
    Move m = find_move(pos, pos.ply[0], "b7a8Q");
    make_move(pos, pos.ply[0], m);
    const PlyState& c = pos.ply[1];
    // White moved, so its material has gone from index 0 to index 1. The queen adds 975 to the
    // pieces, the pawn's 100 leaves the pawn total, and Black, now at index 0, is short of a
    // rook's 500.
    EXPECT_EQ(c.piece_mat[1], p.piece_mat[0] + 975);
    EXPECT_EQ(c.pawn_mat[1], p.pawn_mat[0] - 100);
    EXPECT_EQ(c.piece_mat[0], p.piece_mat[1] - 500);
    EXPECT_EQ(pos.board[56], piece_code(QUEEN, WHITE));
    EXPECT_EQ(pos.piece_count[piece_code(PAWN, WHITE)], 0);
    // Black has only its king left, so the king does not count among the piece types.
    EXPECT_EQ(pos.piece_types[BLACK], 0);
    EXPECT_EQ(c.check, 2);
    unmake_move(pos, pos.ply[0], m);
    EXPECT_TRUE(before == BoardSnapshot(pos));
}

TEST(MakeMove, EnPassantRemovesThePawnBehind) {
    Position& pos = board_at("4k3/8/8/3Pp3/8/8/8/4K3 w - e6 0 2");
    make_move(pos, pos.ply[0], find_move(pos, pos.ply[0], "d5e6"));
    // The pawn lands on e6, square 44, while the pawn it takes disappears from e5, square 36. The
    // child's capture_sq names the landing square, not the one that was emptied.
    EXPECT_EQ(pos.board[44], piece_code(PAWN, WHITE));
    EXPECT_FALSE(pos.bb[BB_OCCUPIED] >> 36 & 1);
    EXPECT_EQ(pos.ply[1].captured_value, 100);
    EXPECT_EQ(pos.ply[1].capture_sq, 44);
}

TEST(MakeMove, RookLeavingOrTakenOnItsCornerLosesTheRight) {
    Position& pos = board_at("r3k2r/8/8/8/8/8/6b1/R3K2R w KQkq - 0 1");
    make_move(pos, pos.ply[0], find_move(pos, pos.ply[0], "h1h2"));
    EXPECT_EQ(pos.ply[1].castle, CR_WQ | CR_BK | CR_BQ);
    // board_at sets up the same Position again, so pos and taken are one object and the first game
    // is gone from here on.
    Position& taken = board_at("r3k2r/8/8/8/8/8/6b1/R3K2R b KQkq - 0 1");
    make_move(taken, taken.ply[0], find_move(taken, taken.ply[0], "g2h1"));
    EXPECT_EQ(taken.ply[1].castle, CR_WQ | CR_BK | CR_BQ);
}

// The expected value is 1 for a check by a pawn or knight, 2 for one along a line, and 3 when both
// come at once.
TEST(MakeMove, CheckKinds) {
    struct {
        const char* fen;
        const char* move;
        int check;
    } cases[] = {
        {"4k3/8/2N5/8/B7/8/8/4K3 w - - 0 1", "c6b4", 2},  // discovered bishop check
        {"4k3/8/8/3N4/8/8/8/5K2 w - - 0 1", "d5f6", 1},
        {"4k3/8/8/8/4N3/8/8/4RK2 w - - 0 1", "e4f6", 3},  // knight plus discovered rook
        {"4k3/8/8/8/8/8/8/R3K2R w KQ - 0 1", "e1c1", 0},
        {"3k4/8/8/8/8/8/8/R3K3 w Q - 0 1", "e1c1", 2},  // the castled rook checks
        {"2k5/8/8/8/8/8/8/R3K3 w Q - 0 1", "a1a8", 2},
        {"8/3k4/8/4P3/8/8/8/4K3 w - - 0 1", "e5e6", 1},
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        Move m = find_move(pos, pos.ply[0], c.move);
        ASSERT_NE(m, NO_MOVE) << c.fen << " " << c.move;
        make_move(pos, pos.ply[0], m);
        EXPECT_EQ(pos.ply[1].check, c.check) << c.fen << " " << c.move;
        unmake_move(pos, pos.ply[0], m);
    }
}

TEST(MakeMove, KnightShuffleRepeats) {
    Position& pos = board_at(START_FEN);
    const char* moves[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    for (int n = 0; n < 4; ++n) {
        EXPECT_FALSE(is_repetition(pos, pos.ply[n]));
        make_move(pos, pos.ply[n], find_move(pos, pos.ply[n], moves[n]));
    }
    // Knight moves neither take nor push a pawn, so the clock counts all four plies. The position
    // has then occurred once before, and that single occurrence is enough for a repetition.
    EXPECT_EQ(pos.ply[4].fifty, 4);
    EXPECT_TRUE(is_repetition(pos, pos.ply[4]));
    EXPECT_EQ(pos.ply[4].key, pos.ply[0].key);
}

TEST(MakeMove, RepetitionTestStaysInsideTheRecord) {
    // The clock from the text claims 99 reversible plies, the record holds none.
    Position& pos = board_at("4k3/8/8/8/8/8/8/4K3 w - - 99 80");
    // Looking back as far as the clock allows would run past keys[0], so the length of the record
    // has to limit the search as well.
    EXPECT_FALSE(is_repetition(pos, pos.ply[0]));
    make_move(pos, pos.ply[0], find_move(pos, pos.ply[0], "e1e2"));
    EXPECT_FALSE(is_repetition(pos, pos.ply[1]));
}

TEST(MakeMove, NullMovePassesTheTurn) {
    Position& pos = board_at("rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3");
    PlyState& p = pos.ply[0];
    p.move_list = pos.move_stack;
    make_null(pos, p);
    const PlyState& c = pos.ply[1];
    // The d5 pawn could take on e6, so the parent's key contains the term for file 4, the e-file.
    // Passing the turn gives up that capture, and the term has to come out again.
    EXPECT_EQ(c.key, p.key ^ SIDE_KEY ^ zobrist_ep[4]);
    EXPECT_EQ(c.ep_sq, 0);
    EXPECT_EQ(c.fifty, 0);
    EXPECT_EQ(c.null_move, 1);
    // A null move needs no move list of its own, so the child may start at the same place in the
    // stack as its parent.
    EXPECT_EQ(c.move_list, p.move_list);
    EXPECT_EQ(pos.game.count, 1);
    unmake_null(pos, p);
    EXPECT_EQ(pos.game.count, 0);
}

}  // namespace
