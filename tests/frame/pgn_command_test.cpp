// Games read for training data: the pgnpositions command, and tools/pgn2data.py, which drives
// it, on a crafted file and on games fastchess played between two Velkors at 2000 nodes.
#include "frame/pgn_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "board/fen.h"
#include "engine_fixture.h"
#include "support/engine_copy.h"
#include "support/requirements.h"
#include "support/text_file.h"

namespace {
namespace fs = std::filesystem;

// The macro is joined to the text when compiling, so it must be a string literal. The data
// expected from these games lies beside them under the same name, ending in .txt.
const std::string FASTCHESS_GAMES = VELKOR_SOURCE_DIR "/tests/data/fastchess/velkor_nodes2000.pgn";

// Splits at newlines and drops them. A last line without a newline still counts, and an empty text
// gives no lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class PgnData : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        // A book move, a score beside an engine's own comment, a mate score, captures, a check
        // and a promotion; a game without a result; a move that is not legal.
        std::ofstream(root_ / "games.pgn")
            << "[Result \"0-1\"]\n\n1. e4 {book} e5 {book} 2. Nf3 {+0.35/12 0.123s, n=1757, wdl 300 400 300} "
               "Nc6 {-0.20/11 0.1s} 3. Bb5 {+M3/9 0.1s} a6 {-1.50/10} 4. Bxc6 {+0.10/1} dxc6 {-0.20/1} 0-1\n\n"
               "[Result \"*\"]\n\n1. d4 {+0.10/3} *\n\n"
               "[Result \"1-0\"]\n[FEN \"4k3/P7/8/8/8/8/8/4K3 w - - 0 1\"]\n\n"
               "1. a8=Q+ {+9.00/3} Kd7 {-9.00/3} 2. Qb7+ {+9.10/3} Kd6 {-9.20/3} 3. Ke9 {+1.00/1} 1-0\n";
    }

    // What the converter writes for the file, and its exit status.
    std::string convert(const std::string& pgn, int& status) {
        // Runs the real script through the shell, with the paths quoted and its error output
        // hidden. The status is what std::system returns, not a bare exit code, so callers only
        // compare it with zero. Each call names the same output file, so after a failed run only
        // the status is meaningful.
        const std::string out = (root_ / "data.txt").string();
        const std::string command = "/usr/bin/python3 " VELKOR_SOURCE_DIR "/tools/pgn2data.py '" + pgn + "' --out '" +
                                    out + "' --engine " VELKOR_BINARY " 2>/dev/null";
        status = std::system(command.c_str());
        return read_file(out);
    }
};

TEST_F(PgnData, EveryPositionWithWhatTheDataSortsBy) {
    Position& pos = started_engine();
    const std::string path = (root_ / "games.pgn").string();
    const std::string line = "pgnpositions " + path;
    const std::vector<std::string> out = lines_of(run_lines(pos, {line.c_str()}));
    // Each line holds the game's number, its result, two marks, the move, the position before that
    // move and the comment after it. The first mark is 1 when the side to move is in check, as
    // before e8d7. The second is 1 when the move captures or promotes, as for b5c6 and a7a8q. The
    // illegal Ke9 ends its game with a note, but the positions before it stay.
    const std::vector<std::string> expected = {
        "pgnposition 1 0-1 0 0 e2e4 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 book",
        "pgnposition 1 0-1 0 0 e7e5 rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1 book",
        "pgnposition 1 0-1 0 0 g1f3 rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2 +0.35/12 0.123s, "
        "n=1757, wdl 300 400 300",
        "pgnposition 1 0-1 0 0 b8c6 rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2 -0.20/11 0.1s",
        "pgnposition 1 0-1 0 0 f1b5 r1bqkbnr/pppp1ppp/2n5/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R w KQkq - 2 3 +M3/9 0.1s",
        "pgnposition 1 0-1 0 0 a7a6 r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3 -1.50/10",
        "pgnposition 1 0-1 0 1 b5c6 r1bqkbnr/1ppp1ppp/p1n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R w KQkq - 0 4 +0.10/1",
        "pgnposition 1 0-1 0 1 d7c6 r1bqkbnr/1ppp1ppp/p1B5/4p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 0 4 -0.20/1",
        "pgnposition 2 * 0 0 d2d4 rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1 +0.10/3",
        "pgnposition 3 1-0 0 1 a7a8q 4k3/P7/8/8/8/8/8/4K3 w - - 0 1 +9.00/3",
        "pgnposition 3 1-0 1 0 e8d7 Q3k3/8/8/8/8/8/8/4K3 b - - 0 1 -9.00/3",
        "pgnposition 3 1-0 0 0 a8b7 Q7/3k4/8/8/8/8/8/4K3 w - - 1 2 +9.10/3",
        "pgnposition 3 1-0 1 0 d7d6 8/1Q1k4/8/8/8/8/8/4K3 b - - 2 2 -9.20/3",
        "# game 3: Ke9 is no legal move, the rest of the game is left out",
    };
    EXPECT_EQ(out, expected);
    // A file that cannot be read gives one error line with its path and no positions.
    EXPECT_EQ(run_lines(pos, {("pgnpositions " + (root_ / "none.pgn").string()).c_str()}),
              "Error (cannot read games): " + (root_ / "none.pgn").string() + "\n");
}

// Scores turned to White's view and kept only where datagen would keep them.
TEST_F(PgnData, TheConverterKeepsWhatDatagenKeeps) {
    if (!installed("/usr/bin/python3")) return;
    int status;
    // Four positions remain. Black's -0.20 and -1.50 turn into 20 and 150 for White, and the
    // result 0-1 becomes 0.0. Left out are the book moves and the mate score, captures and the
    // promotion, positions in check, and the game whose result is "*".
    EXPECT_EQ(convert((root_ / "games.pgn").string(), status),
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2 | 35 | 0.0\n"
              "rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 1 2 | 20 | 0.0\n"
              "r1bqkbnr/pppp1ppp/2n5/1B2p3/4P3/5N2/PPPP1PPP/RNBQK2R b KQkq - 3 3 | 150 | 0.0\n"
              "Q7/3k4/8/8/8/8/8/4K3 w - - 1 2 | 910 | 1.0\n");
    EXPECT_EQ(status, 0);
    // The returned text is ignored here; only the failure status for a missing file counts.
    convert((root_ / "none.pgn").string(), status);
    EXPECT_NE(status, 0);
}

// fastchess's own games convert, to the data the trainer's test reads beside them.
TEST_F(PgnData, FastchessGamesConvert) {
    if (!installed("/usr/bin/python3")) return;
    int status;
    const std::string data = convert(FASTCHESS_GAMES, status);
    EXPECT_EQ(status, 0);
    // An exact comparison, so a change in what the converter keeps or how it writes a line needs
    // the stored data changed with it.
    EXPECT_EQ(data, read_file(VELKOR_SOURCE_DIR "/tests/data/fastchess/velkor_nodes2000.txt"));
    const std::vector<std::string> lines = lines_of(data);
    // Guards against a hollow pass: two empty texts would also be equal.
    EXPECT_GT(lines.size(), 400u);
    // Called only for its effect of starting the engine before positions are set up on a separate
    // board.
    started_engine();
    const auto board = std::make_unique<Position>();
    for (const std::string& l : lines) {
        // A line is position, score and result with " | " between them. The first bar ends the
        // FEN; the last one, plus its 3 characters, leads to the result.
        const size_t bar = l.find(" | ");
        ASSERT_NE(bar, std::string::npos) << l;
        EXPECT_TRUE(set_position(*board, l.substr(0, bar).c_str())) << l;
        EXPECT_FALSE(board->ply[0].check) << l;
        const std::string result = l.substr(l.rfind(" | ") + 3);
        EXPECT_TRUE(result == "1.0" || result == "0.5" || result == "0.0") << l;
    }
}

}  // namespace
