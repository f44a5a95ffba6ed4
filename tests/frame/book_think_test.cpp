// The think course with an opening book: book moves are played at once, without a search, and
// only as the book's weights allow.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/requirements.h"

namespace {
namespace fs = std::filesystem;

constexpr uint64_t START_KEY = 0x463B96181691FC9CULL;
const char* const DEBIAN_BOOK = "/usr/share/games/gnuchess/book.bin";

// The three fields of a Polyglot entry that these tests use; write_book leaves the entry's last
// four bytes zero.
struct BookRecord {
    uint64_t key;
    uint16_t move;
    uint16_t weight;
};

// Target square in the low six bits, origin in the next six, each as file plus eight times rank.
// For "g1f3" the origin is 6 and the target 5 + 2 * 8 = 21, giving 6 * 64 + 21 = 405. Promotions
// are not encoded.
uint16_t polyglot_move(const std::string& text) {
    auto sq = [&](int i) { return uint16_t((text[i] - 'a') | (text[i + 1] - '1') << 3); };
    return uint16_t(sq(2) | sq(0) << 6);
}

// The reverse of polyglot_move: shift 6 reads the origin, shift 0 the target. From 405 come 6 and
// 0, "g1", then 5 and 2, "f3".
std::string move_text(uint16_t move) {
    std::string t;
    for (int shift : {6, 0}) {
        t += char('a' + (move >> shift & 7));
        t += char('1' + (move >> (shift + 3) & 7));
    }
    return t;
}

// Entries are 16 bytes with the high byte first, whatever the host's byte order. They are written
// in the order given, so a list with several keys must come sorted by key, as the Polyglot format
// demands.
void write_book(const fs::path& path, const std::vector<BookRecord>& records) {
    std::ofstream out(path, std::ios::binary);
    for (const auto& r : records) {
        unsigned char bytes[16] = {};
        for (int i = 0; i < 8; ++i) bytes[i] = uint8_t(r.key >> (56 - 8 * i));
        bytes[8] = uint8_t(r.move >> 8), bytes[9] = uint8_t(r.move);
        bytes[10] = uint8_t(r.weight >> 8), bytes[11] = uint8_t(r.weight);
        out.write(reinterpret_cast<const char*>(bytes), 16);
    }
}

// The start position's moves in a Polyglot book with a weight above zero.
std::set<std::string> weighted_start_moves(const char* path) {
    std::set<std::string> moves;
    std::ifstream in(path, std::ios::binary);
    unsigned char b[16];
    // A read of fewer than 16 bytes fails, so the loop ends at the end of the file and a partial
    // entry is not used.
    while (in.read(reinterpret_cast<char*>(b), 16)) {
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i) key = key << 8 | b[i];
        // The weight is two bytes, high one first: 1 and 0 make 256. Moves of weight 0 stay out of
        // the set, so playing one fails the test.
        if (key == START_KEY && (b[10] << 8 | b[11]) > 0) moves.insert(move_text(uint16_t(b[8] << 8 | b[9])));
    }
    return moves;
}

// An xboard thinking line: depth, score, time and nodes, then the variation.
bool is_thinking_line(const std::string& line) {
    // Four integers must come first, then at least one more word. "5 20 12 3456 e2e4" passes,
    // while "move g1f3" stops at the first word with a count of 0.
    std::istringstream in(line);
    long number;
    int count = 0;
    while (count < 4 && in >> number) ++count;
    std::string move;
    return count == 4 && bool(in >> move);
}

class BookThink : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's folders.
        dir_ = fs::temp_directory_path() / ("velkor_book_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The engine's answer to "go" from the start position under xboard, and whether it thought.
    std::string xboard_opening_move(const std::string& book, bool& searched) {
        // Each call starts an engine of its own, so no state passes from one opening to the next.
        EngineProcess engine;
        EXPECT_TRUE(engine.start(VELKOR_BINARY, {"-bf" + book}, VELKOR_BUILD_DIR));
        engine.send("protover 2");
        // Thinking lines are shown only after "post"; without it a search would go unnoticed and
        // searched would stay false.
        engine.send("post");
        engine.send("new");
        // One minute for the whole game and no increment, so even an engine that does search
        // should move within the ten seconds allowed below.
        engine.send("level 0 1 0");
        engine.send("go");
        std::string move;
        std::vector<std::string> seen;
        EXPECT_TRUE(engine.expect_prefix("move ", &move, 10000, &seen)) << engine.transcript();
        searched = false;
        for (const auto& l : seen) searched |= is_thinking_line(l);
        engine.send("quit");
        engine.wait_exit();
        return move.substr(5);
    }

    fs::path dir_;
};

}  // namespace

TEST_F(BookThink, ABookMoveIsPlayedWithoutASearchInBothProtocols) {
    const fs::path book = dir_ / "one.pbk";
    write_book(book, {{START_KEY, polyglot_move("g1f3"), 10}});
    // Starts as true, so the check below passes only if the helper itself found no thinking lines.
    bool searched = true;
    EXPECT_EQ(xboard_opening_move(book.string(), searched), "g1f3");
    EXPECT_FALSE(searched);

    EngineProcess engine;
    ASSERT_TRUE(engine.start(VELKOR_BINARY, {"-bf" + book.string()}, VELKOR_BUILD_DIR));
    engine.send("uci");
    engine.send("position startpos");
    engine.send("go wtime 60000 btime 60000");
    std::string best;
    EXPECT_TRUE(engine.expect_prefix("bestmove ", &best, 10000)) << engine.transcript();
    // The whole line is compared, so nothing may follow the book move, not even a move to ponder
    // on.
    EXPECT_EQ(best, "bestmove g1f3");
    // One ply later the position is not in the book, and the engine searches.
    engine.send("position startpos moves g1f3");
    engine.send("go wtime 1000 btime 1000");
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.expect_prefix("bestmove ", &best, 10000, &seen));
    bool thought = false;
    for (const auto& l : seen) thought |= l.rfind("info depth", 0) == 0;
    EXPECT_TRUE(thought) << engine.transcript();
    engine.send("quit");
}

TEST_F(BookThink, OpeningsFromDebiansBookFollowItsWeights) {
    if (!fs::exists(DEBIAN_BOOK)) return skip_missing("gnuchess-book is not installed");
    const std::set<std::string> allowed = weighted_start_moves(DEBIAN_BOOK);
    ASSERT_FALSE(allowed.empty());
    // A choice by weight may differ from run to run, so several fresh engines are asked, and
    // whichever move comes must be in the allowed set.
    for (int game = 0; game < 6; ++game) {
        bool searched = true;
        std::string move = xboard_opening_move(DEBIAN_BOOK, searched);
        EXPECT_TRUE(allowed.count(move)) << move;
        EXPECT_FALSE(searched) << move;
    }
}

// The standard start is also a Chess960 start, but a Chess960 game searches from its first move.
TEST_F(BookThink, NoBookInAChess960Game) {
    const fs::path book = dir_ / "one.pbk";
    // The book does hold a move for this very position, so the search seen below shows that the
    // book was passed over, not that it had no answer.
    write_book(book, {{START_KEY, polyglot_move("g1f3"), 10}});
    EngineProcess engine;
    ASSERT_TRUE(engine.start(VELKOR_BINARY, {"-bf" + book.string()}, VELKOR_BUILD_DIR));
    engine.send("uci");
    engine.send("setoption name UCI_Chess960 value true");
    // "HAha" names the castling rooks by file. With rooks on a and h these are the same rights as
    // "KQkq", so the position is the standard start.
    engine.send("position fen rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w HAha - 0 1");
    engine.send("go wtime 1000 btime 1000");
    std::string best;
    std::vector<std::string> seen;
    EXPECT_TRUE(engine.expect_prefix("bestmove ", &best, 10000, &seen)) << engine.transcript();
    bool thought = false;
    for (const auto& l : seen) thought |= l.rfind("info depth", 0) == 0;
    EXPECT_TRUE(thought) << engine.transcript();
    engine.send("quit");
}
