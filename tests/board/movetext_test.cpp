// Moves as text: coordinates, short algebraic notation, Chess960 castling in each notation,
// and playing moves given as text.
#include "board/perft.h"
#include "board_test.h"

namespace {

TEST(MoveText, CoordinateText) {
    EXPECT_EQ(text_of(NO_MOVE), "0000");
    // The low six bits hold the from-square and the next six the to-square. In 0xD184 these are 4
    // and 6, e1 and g1; in 0xB70C they are 12 and 28, e2 and e4.
    EXPECT_EQ(text_of(0xD184), "e1g1");
    EXPECT_EQ(text_of(0xB70C), "e2e4");
    EXPECT_EQ(text_of(0x34FE31), "b7a8N");
    // The promotion letter is a capital for Black as well, here for a pawn going from b2 (9) to b1
    // (1).
    EXPECT_EQ(text_of(make_move_word(9, 1, MV_PROMOTE + BLACK, 0, PROMO_KNIGHT)), "b2b1N");
    EXPECT_EQ(text_of(make_move_word(52, 60, MV_PROMOTE + WHITE, 0, PROMO_QUEEN)), "e7e8Q");
}

// The origin is named only as far as needed: by file if that settles it, by rank if the rival
// stands on the same file, and by both if neither is enough. In the last queen case a1 shares the
// file of a4 and h4 shares its rank, so the text is Qa4d4.
TEST(MoveText, ShortAlgebraic) {
    struct {
        const char* fen;
        const char* move;
        const char* san;
    } cases[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", "Nbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", "R1a3"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a5a3", "R5a3"},
        {"4k3/8/8/8/8/8/4K3/R6R w - - 0 1", "a1d1", "Rad1"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4d5", "exd5"},
        {"4k3/8/8/3p4/4P3/8/8/4K3 w - - 0 1", "e4e5", "e5"},
        {"r3k3/1P6/8/8/8/8/8/4K3 w - - 0 1", "b7a8Q", "bxa8=Q+"},
        {"r6k/1P4pp/8/8/8/8/8/4K3 w - - 0 1", "b7a8Q", "bxa8=Q#"},
        {"4k3/8/8/8/8/8/6p1/4K2R b - - 0 1", "g2h1N", "gxh1=N"},
        {"r3k3/8/8/8/8/8/8/4K3 b q - 0 1", "e8c8", "O-O-O"},
        {"5k2/8/8/8/8/8/8/4K2R w K - 0 1", "e1g1", "O-O+"},
        {"4k3/8/8/8/8/8/8/Q3K1Q1 w - - 0 1", "a1d4", "Qad4"},
        {"6k1/8/8/8/Q6Q/8/8/Q3K3 w - - 0 1", "a4d4", "Qa4d4"},
        {"7k/8/8/8/8/8/8/K5R1 w - - 0 1", "g1g7", "Rg7"},
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        Move m = find_move(pos, pos.ply[0], c.move);
        ASSERT_NE(m, NO_MOVE) << c.fen << " " << c.move;
        uint64_t key = pos.ply[0].key;
        // The longest expected texts, such as bxa8=Q+, need 8 bytes with their terminator.
        char san[16];
        move_to_san(pos, pos.ply[0], m, san);
        EXPECT_STREQ(san, c.san) << c.fen;
        // Writing the text must leave the game as it was, with no move recorded and the root's key
        // unchanged.
        EXPECT_EQ(pos.game.count, 0);
        EXPECT_EQ(pos.ply[0].key, key);
    }
}

// Letters may be in either case, but the text has to be complete and exact. A promotion without
// its piece, a trailing space and short algebraic text such as e4 are all refused.
TEST(MoveText, AdvanceAcceptsCoordinatesAndCastlingWords) {
    struct {
        const char* fen;
        const char* text;
        const char* played;  // nullptr: refused
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "O-O", "e8g8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "o-o-o", "e8c8"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1G1", "e1g1"},
        {"r3k2r/8/8/8/8/8/8/R3K2R w kq - 0 1", "O-O", nullptr},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8q", "e7e8Q"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8n", "e7e8N"},
        {"k7/4P3/8/8/8/8/8/4K3 w - - 0 1", "e7e8", nullptr},
        {START_FEN, "E2E4", "e2e4"},
        {START_FEN, "e4", nullptr},
        {START_FEN, "0-0", nullptr},
        {START_FEN, "e2e4 ", nullptr},
        {START_FEN, "", nullptr},
        {"k7/8/1Q6/8/8/8/8/4K3 b - - 0 1", "a8b8", nullptr},  // stalemate: nothing is legal
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        const uint64_t key = pos.ply[0].key;
        // The output is captured for each case on its own, since a move that is played must print
        // nothing and a refused one exactly one line.
        testing::internal::CaptureStdout();
        int ok = FAdvance(pos, c.text);
        std::string out = testing::internal::GetCapturedStdout();
        // A refusal returns 0, prints the text as given and leaves both the record and the root as
        // they were.
        if (!c.played) {
            EXPECT_EQ(ok, 0) << c.fen << " " << c.text;
            EXPECT_EQ(out, std::string("# we have a problem FAdvance failed for ") + c.text + "\n");
            EXPECT_EQ(pos.game.count, 0);
            EXPECT_EQ(pos.ply[0].key, key);
            continue;
        }
        EXPECT_EQ(ok, 1) << c.fen << " " << c.text;
        EXPECT_EQ(out, "");
        EXPECT_EQ(pos.game.count, 1);
        EXPECT_EQ(text_of(pos.game.moves[0].move), c.played);
        // Unlike make_move, which leaves the child in the next ply, FAdvance makes the new
        // position the root again. The key recorded after the move is therefore that of ply[0],
        // and its move list starts at the bottom of the stack.
        EXPECT_EQ(pos.game.keys[1], pos.ply[0].key);
        EXPECT_EQ(pos.ply[0].move_list, pos.move_stack);
        EXPECT_EQ(pos.ply[0].null_move, 0);
        // The plies after the root have to alternate from the new side to move, so they must turn
        // over with every move played.
        EXPECT_EQ(pos.ply[1].side, pos.ply[0].side ^ 1);
        EXPECT_EQ(pos.ply[2].side, pos.ply[0].side);
    }
}

// Chess960 castling written in each notation; a king that moves fewer than two files takes
// its rook even in the king's-move notation, so no castling reads like a king step.
TEST(MoveText, Chess960CastlingNotations) {
    struct {
        const char* fen;
        const char* rook_capture;
        const char* king_move;
        const char* word;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1h1", "e1g1", "O-O"},
        {"r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "e8a8", "e8c8", "O-O-O"},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1h1", "g1h1", "O-O"},
        {"r5kr/8/8/8/8/8/8/R5KR w HAha - 0 1", "g1a1", "g1c1", "O-O-O"},
        {"2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 b ECec - 0 1", "d8c8", "d8c8", "O-O-O"},
        {"2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 b ECec - 0 1", "d8e8", "d8g8", "O-O"},
    };
    Chess960Board chess960;
    // board_at fills this same Position, so the reference remains good for every case.
    Position& pos = test_position();
    for (const auto& c : cases) {
        board_at(c.fen);
        // The move is looked up by the king taking its own rook, a text that no ordinary move can
        // share.
        const Move m = find_move(pos, pos.ply[0], c.rook_capture);
        ASSERT_TRUE(is_castle(m)) << c.fen << " " << c.rook_capture;
        char text[8];
        // One move is written three times with only the notation changed. With the king on d8 and
        // the rook on c8, the king would move a single file, so the king's-move form is also d8c8.
        // Towards e8 it travels from d8 to g8, and the form is d8g8.
        pos.castle_notation = CASTLE_AS_KING_MOVE;
        move_to_text(pos, m, text);
        EXPECT_STREQ(text, c.king_move);
        pos.castle_notation = CASTLE_AS_WORDS;
        move_to_text(pos, m, text);
        EXPECT_STREQ(text, c.word);
        pos.castle_notation = CASTLE_AS_ROOK_CAPTURE;
        // All three texts have to name the move while the notation stays on rook capture, so
        // reading does not depend on the notation chosen for writing.
        for (const char* name : {c.rook_capture, c.king_move, c.word})
            EXPECT_TRUE(move_named_by(pos, m, name)) << name;
    }
}

// Every notation is read; a king step comes first where a castling's king's move reads the same.
TEST(MoveText, AdvanceReadsChess960CastlingInEachNotation) {
    // Castling here takes the king from f1 to g1, which is also an ordinary step. The text f1g1
    // therefore has to play the step, and castling needs f1h1 or the word.
    struct {
        const char* text;
        bool castles;
    } cases[] = {{"f1g1", false}, {"f1h1", true}, {"O-O", true}, {"o-o", true}, {"f1e1", false}};
    Chess960Board chess960;
    for (const auto& c : cases) {
        Position& pos = board_at("4k3/8/8/8/8/8/8/5K1R w H - 0 1");
        ASSERT_EQ(FAdvance(pos, c.text), 1) << c.text;
        EXPECT_EQ(is_castle(pos.game.moves[0].move), c.castles) << c.text;
        if (c.castles) {
            // Square 5 is f1, which the king has just left and where the castled rook belongs.
            EXPECT_EQ(pos.board[5], piece_code(ROOK, WHITE));
        }
    }
}

// Every legal move of the self-test's positions (promotions, castling, en passant, rivals
// of every kind) comes back from its own short algebraic text.
TEST(MoveText, ShortAlgebraicIsReadBack) {
    for (int i = 0; selftest_fen(i); ++i) {
        Position& pos = board_at(selftest_fen(i));
        PlyState& root = pos.ply[0];
        // The moves are copied because the loop below generates into the same list again while it
        // walks through them.
        std::vector<MoveEntry> moves(root.move_list, generate_all(pos, root));
        for (const MoveEntry& e : moves) {
            char san[16];
            generate_all(pos, root);
            move_to_san(pos, root, e.move, san);
            // The whole move word is compared, so the promotion piece and the kind of move have to
            // come back as well as the two squares.
            EXPECT_EQ(move_from_san(pos, root, san), e.move) << selftest_fen(i) << " " << san;
        }
    }
}

// Texts as games write them; an underspecified, illegal or overlong text reads as no move.
TEST(MoveText, ShortAlgebraicAsGamesWriteIt) {
    // The equals sign, the check sign and trailing marks may be present or missing, and zeros may
    // stand for the letters of castling. Nd2 yields no move because the knights on b1 and f3 can
    // both go there, while Nfd2 settles it.
    struct {
        const char* fen;
        const char* text;
        const char* move;  // "0000": none
    } cases[] = {
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "0-0", "e1g1"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "O-O-O+", "e1c1"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "bxa8Q", "b7a8Q"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "bxa8=n!?", "b7a8N"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b8=R", "b7b8R"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "b7b8q", "b7b8Q"},
        {"r3k2r/1P6/8/8/8/8/8/R3K2R w KQkq - 0 1", "Rxa8+", "a1a8"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nd2", "0000"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nfd2", "f3d2"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Ke3", "0000"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "Nf3d2xxxxxxxxxxxxxxxxxxxx", "0000"},
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "", "0000"},
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        // Both sides are compared as text, and NO_MOVE prints as 0000, so the refusals need no
        // branch of their own.
        EXPECT_EQ(text_of(move_from_san(pos, pos.ply[0], c.text)), c.move) << c.text;
    }
}

TEST(MoveText, AdvanceRefusesBeyondTheRecord) {
    Position& pos = board_at(START_FEN);
    const char* shuffle[] = {"g1f3", "g8f6", "f3g1", "f6g8"};
    // The four knight moves lead back to the start position, so the cycle stays legal however long
    // the record is. Repetition does not stop FAdvance.
    for (int n = 0; n < GAME_MAX_MOVES; ++n) ASSERT_EQ(FAdvance(pos, shuffle[n % 4]), 1) << n;
    EXPECT_EQ(pos.game.count, GAME_MAX_MOVES);
    testing::internal::CaptureStdout();
    // If GAME_MAX_MOVES is a multiple of four, the start position is on the board again and g1f3
    // is legal, so that only the full record can refuse it.
    EXPECT_EQ(FAdvance(pos, "g1f3"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# we have a problem FAdvance failed for g1f3\n");
    EXPECT_EQ(pos.game.count, GAME_MAX_MOVES);
    // The last key sits at index GAME_MAX_MOVES, one beyond the last move, so the key array has to
    // be one entry longer than the move array.
    EXPECT_EQ(pos.ply[0].key, pos.game.keys[GAME_MAX_MOVES]);
}

// A format character in the text is printed as it stands.
TEST(MoveText, AdvanceDiagnosticCarriesTheTextAsData) {
    Position& pos = board_at(START_FEN);
    testing::internal::CaptureStdout();
    // Used as a format string, this text would make printf look for arguments that were never
    // passed, and %n would even write through one. The expected line holds the same characters
    // unchanged.
    EXPECT_EQ(FAdvance(pos, "%s%n"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "# we have a problem FAdvance failed for %s%n\n");
}

}  // namespace
