// The genfens command: how many positions, which, and the same ones for the same seed.
#include "frame/genfens.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "engine_fixture.h"
#include "support/engine_copy.h"

namespace {
namespace fs = std::filesystem;

// The count of lines includes those that go into neither list, so a test can prove that nothing
// else was printed.
struct Output {
    std::vector<std::string> fens;
    std::vector<std::string> errors;
    size_t lines = 0;
};

// Runs one genfens command through the engine's line reader and sorts what it prints by how each
// line begins. A last piece without a newline is not counted.
Output genfens(const std::string& words) {
    Position& pos = started_engine();
    const std::string line = "genfens " + words;
    const std::string text = run_lines(pos, {line.c_str()});
    Output out;
    for (size_t at = 0, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1, ++out.lines) {
        const std::string l = text.substr(at, nl - at);
        // Searching backwards from position 0 can only match at the start of the line. The prefix
        // is 20 characters long, so substr(20) leaves the bare FEN.
        if (l.rfind("info string genfens ", 0) == 0) out.fens.push_back(l.substr(20));
        if (l.rfind("Error (", 0) == 0) out.errors.push_back(l);
    }
    return out;
}

class Genfens : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // A fatal failure in the base SetUp only leaves that function, so it is checked here
        // before files are written under root_.
        if (HasFatalFailure()) return;
        // Two games that replay, one of them with a comment among its moves, and a third without
        // tags whose 2. Ke3 is illegal, since the king cannot get from e1 to e3 in one move.
        std::ofstream(root_ / "book.pgn") << "[Event \"a\"]\n[Result \"*\"]\n\n1. e4 e5 2. Nf3 Nc6 *\n\n"
                                             "[Event \"b\"]\n\n1. d4 {book} d5 2. c4 e6 3. Nc3 1/2-1/2\n"
                                             "1. c4 e5 2. Ke3 *\n";
        // The three good lines differ in how they end: with hmvc and fmvn operations, with plain
        // counters and with no counters. The bad line between them must be passed over.
        std::ofstream(root_ / "three.epd")
            << "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - hmvc 0; fmvn 1;\n"
               "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1\n"
               "not a position\n"
               "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq -\n";
        std::ofstream(root_ / "junk.epd") << "no\npositions here\n";
    }
    std::string file(const char* name) const { return (root_ / name).string(); }
};

// Every line is a position a game can start from: set up, not in check, with a legal move;
// none twice; and the same seed gives the same lines whatever ran before.
TEST_F(Genfens, ExactlyNLegalDistinctPositionsTheSameForTheSameSeed) {
    const std::vector<std::string> sources = {"book None",
                                              "book None plies 1",
                                              "book None chess960",
                                              "book None dfrc plies 3",
                                              "book " + file("book.pgn"),
                                              "book " + file("three.epd") + " extra-free plies 4"};
    // A board apart from the engine's, so checking a FEN does not disturb the position the
    // commands run on.
    const auto board = std::make_unique<Position>();
    for (std::string source : sources) {
        if (source.find("extra-free") != std::string::npos) source.erase(source.find("extra-free "), 11);
        const Output out = genfens("10 seed 7 " + source);
        EXPECT_TRUE(out.errors.empty()) << source;
        ASSERT_EQ(out.fens.size(), 10u) << source;
        std::set<std::string> distinct;
        for (const std::string& fen : out.fens) {
            // The board is used again for every source, so the notation is set anew before each
            // FEN is read: rook capture for the chess960 and dfrc sources, king move for the
            // others.
            board->castle_notation = source.find("960") != std::string::npos ||
                                             source.find("dfrc") != std::string::npos
                                         ? CASTLE_AS_ROOK_CAPTURE
                                         : CASTLE_AS_KING_MOVE;
            ASSERT_TRUE(set_position(*board, fen.c_str())) << fen;
            EXPECT_FALSE(board->ply[0].check) << fen;
            // The generator returns the end of the list it filled; an end equal to the start means
            // that no move was found.
            EXPECT_NE(generate_all(*board, board->ply[0]), board->ply[0].move_list) << fen;
            // Drops the two counters: the inner search finds the last space, the outer one the
            // space before it, so "... w - - 0 1" becomes "... w - -". Positions that differ only
            // in their counters thus count as one.
            distinct.insert(fen.substr(0, fen.rfind(' ', fen.rfind(' ') - 1)));
        }
        EXPECT_EQ(distinct.size(), 10u) << source;
        // The same request is repeated after other output has been made, so state left over from
        // an earlier run would show here. The vectors are compared in order, not as sets.
        EXPECT_EQ(genfens("10 seed 7 " + source).fens, out.fens) << source;
        EXPECT_NE(genfens("10 seed 8 " + source).fens, out.fens) << source;
    }
}

// From a book without random plies every position is one of its lines, each at most once, so a
// book of three lines gives three positions and then says it found too few.
TEST_F(Genfens, BookLinesAreTheStarts) {
    // Four are asked of a book with three usable lines, which forces the shortage. The lines found
    // are still printed, followed by the error "3 of 4".
    const Output out = genfens("4 seed 1 book " + file("three.epd") + " plies 0");
    // Compared as a set, because the seed decides the order. All three end in "0 1", also the line
    // that gave no counters.
    const std::set<std::string> lines = {
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq - 0 1",
        "rnbqkbnr/pppppppp/8/8/2P5/8/PP1PPPPP/RNBQKBNR b KQkq - 0 1",
    };
    EXPECT_EQ(std::set<std::string>(out.fens.begin(), out.fens.end()), lines);
    EXPECT_EQ(out.fens.size(), 3u);
    EXPECT_EQ(out.errors, (std::vector<std::string>{"Error (genfens found too few positions): 3 of 4"}));
    // The PGN book's games that replay end after their last move.
    const Output pgn = genfens("2 seed 1 book " + file("book.pgn") + " plies 0");
    // The counters come from replaying the game: after 2. Nf3 Nc6 two moves have passed without a
    // pawn move or capture and White is to play move 3, hence "2 3".
    EXPECT_EQ(std::set<std::string>(pgn.fens.begin(), pgn.fens.end()),
              (std::set<std::string>{"r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3",
                                     "rnbqkbnr/ppp2ppp/4p3/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR b KQkq - 1 3"}));
}

TEST_F(Genfens, ABadRequestIsOneErrorLineAndNoPosition) {
    // The error ends with the word at fault. A value that cannot be read is named itself ("one",
    // "0"), but when the value is absent the keyword is named ("plies"). A folder given as the
    // book fails like a file that is not there.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"3 seed 1 book " + file("missing.epd"), "Error (cannot read book): " + file("missing.epd")},
        {"3 seed 1 book " + root_.string(), "Error (cannot read book): " + root_.string()},
        {"3 seed 1 book " + file("junk.epd"), "Error (no position in book): " + file("junk.epd")},
        {"3 seed one book None", "Error (bad genfens value): one"},
        {"3 seed 1 book None plies", "Error (bad genfens value): plies"},
        {"3 seed 1 book None depth 0", "Error (bad genfens value): 0"},
        {"3 seed 1 book None colour white", "Error (unknown genfens word): colour"},
        {"-3 seed 1 book None", "Error (genfens needs a count of positions): -3"},
    };
    for (const auto& [words, error] : cases) {
        const Output out = genfens(words);
        EXPECT_TRUE(out.fens.empty()) << words;
        EXPECT_EQ(out.errors, std::vector<std::string>{error}) << words;
        // One line in all, so a refused request prints neither positions nor any other text beside
        // its error.
        EXPECT_EQ(out.lines, 1u) << words;
    }
}

}  // namespace
