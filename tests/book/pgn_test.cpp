// Reading games in PGN: tags, moves with the comments after them, and what is left out.
#include "book/pgn.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/movetext.h"
#include "support/tables.h"

namespace {

std::vector<PgnGame> read_games(const std::string& text) {
    std::FILE* file = std::tmpfile();
    std::fputs(text.c_str(), file);
    std::rewind(file);
    std::vector<PgnGame> games;
    for (PgnGame game; pgn_read_game(file, game);) games.push_back(game);
    std::fclose(file);
    return games;
}

// The way fastchess writes games, and the rest of PGN's syntax: numbers glued to moves,
// variations with comments inside, NAGs, ';' and '%' lines, a game without its result.
TEST(Pgn, TagsMovesAndTheirComments) {
    const std::vector<PgnGame> games = read_games(
        "% an escaped line\n"
        "[Event \"Fastchess \\\"Tournament\\\"\"]\n[Result \"0-1\"]\n[SetUp \"1\"]\n"
        "[FEN \"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1\"]\n\n"
        "{a comment before the moves} 1. e4 {+0.35/12 0.123s, n=1757} Kd7 {-M3/2 0.001s}\n"
        "2.Kd2 $1 (2. Ke2 {inside} (2. Kf2) Ke6) Kd6 ; the rest of the line\n"
        "2... Kd5 3. Kd3 {one} {two} 0-1\n\n"
        "[Result \"1/2-1/2\"]\n[Variant \"fischerandom\"]\n1. O-O 0-0-0\n"
        "[Result \"1-0\"]\n1. e4 *\n");
    ASSERT_EQ(games.size(), 3u);
    const PgnGame& first = games[0];
    EXPECT_EQ(first.result, "0-1");
    EXPECT_EQ(first.fen, "4k3/8/8/8/8/8/4P3/4K3 w - - 0 1");
    std::vector<std::string> texts, comments;
    for (const PgnMove& m : first.moves) {
        texts.push_back(m.text);
        comments.push_back(m.comment);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"e4", "Kd7", "Kd2", "Kd6", "Kd5", "Kd3"}));
    EXPECT_EQ(comments, (std::vector<std::string>{"+0.35/12 0.123s, n=1757", "-M3/2 0.001s", "", "", "", "one two"}));
    EXPECT_FALSE(pgn_is_chess960(first));
    EXPECT_TRUE(pgn_is_chess960(games[1]));
    EXPECT_EQ(games[1].moves.size(), 2u);
    EXPECT_EQ(games[1].moves[1].text, "0-0-0");
    // A tag after the moves begins the next game.
    EXPECT_EQ(games[1].result, "1/2-1/2");
    EXPECT_EQ(games[2].result, "1-0");
    EXPECT_TRUE(read_games("").empty());
    EXPECT_TRUE(read_games("\n \n").empty());
}

// A game replayed on the board stops at its first move that is not legal there.
TEST(Pgn, ReplayedByTheEngineRules) {
    board_tables_ready();
    const std::vector<PgnGame> games = read_games(
        "1. e4 e5 2. Nf3 Nc6 3. Bb5 a6 4. Ba4 Nf6 5. O-O Be7 *\n"
        "[FEN \"8/8/8/8/8/8/8/8 w - - 0 1\"]\n1. e4 *\n"
        "1. e4 e5 2. Ke3 Nc6 *\n");
    ASSERT_EQ(games.size(), 3u);
    const auto owned = std::make_unique<Position>();
    Position& board = *owned;
    ASSERT_TRUE(pgn_set_start(board, games[0]));
    for (size_t i = 0; i < games[0].moves.size(); ++i) {
        const Move move = pgn_move(board, games[0], i);
        ASSERT_NE(move, NO_MOVE) << games[0].moves[i].text;
        advance_root(board, {move, 0});
    }
    char fen[FEN_MAX + 1];
    write_fen(board, board.ply[0], fen);
    EXPECT_STREQ(fen, "r1bqk2r/1pppbppp/p1n2n2/4p3/B3P3/5N2/PPPP1PPP/RNBQ1RK1 w kq - 4 6");
    EXPECT_FALSE(pgn_set_start(board, games[1]));
    ASSERT_TRUE(pgn_set_start(board, games[2]));
    advance_root(board, {pgn_move(board, games[2], 0), 0});
    advance_root(board, {pgn_move(board, games[2], 1), 0});
    EXPECT_EQ(pgn_move(board, games[2], 2), NO_MOVE);
}

}  // namespace
