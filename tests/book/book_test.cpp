// The opening book: Polyglot keys, opening and reading the file, choosing by weights, the
// listings, and damaged, cut or very large books.
#include "book/book.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "support/requirements.h"
#include "support/tables.h"

namespace {

namespace fs = std::filesystem;

// Expected key of the start position. The first row of the key test compares the engine's own key
// with it, and start_records() uses it to pick records out of a book file without asking the
// engine.
constexpr uint64_t START_KEY = 0x463B96181691FC9CULL;
constexpr const char* GNUCHESS_BOOK = "/usr/share/games/gnuchess/book.bin";

// Files of this process, removed after each test; the process id keeps parallel runs apart.
std::vector<std::string> temp_files;

// Registers the path for removal before anything exists there. TearDown ignores the result of
// std::remove, so a name that ends up without a file does no harm.
std::string temp_path(const std::string& name) {
    std::string path = testing::TempDir() + "velkor_book_" + std::to_string(getpid()) + "_" + name;
    temp_files.push_back(path);
    return path;
}

// A failed assertion here returns only from this helper. The calling test is marked as failed but
// carries on with whatever was written.
void write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

// Appends the lowest `bytes` bytes of value, highest first: 0x0102 with bytes = 2 gives 0x01, then
// 0x02.
void put_big_endian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(char(value >> (8 * i) & 0xFF));
}

// Each record takes 16 bytes: an 8-byte key and four 2-byte fields. Records are written in the
// order given, so a test that wants a searchable book must list them by rising key.
std::string encode(const std::vector<BookEntry>& records) {
    std::string bytes;
    for (const BookEntry& r : records) {
        put_big_endian(bytes, r.key, 8);
        put_big_endian(bytes, r.move, 2);
        put_big_endian(bytes, r.weight, 2);
        put_big_endian(bytes, r.n, 2);
        put_big_endian(bytes, r.sum, 2);
    }
    return bytes;
}

// "e2e4", "e1h1" (castling as king takes rook), "e7e8q": the Polyglot move word.
uint16_t poly(const std::string& text) {
    // Squares count from a1 = 0 along the ranks, so "e2" is 4 + 8 * 1 = 12 and "e4" is 28.
    auto square = [&](int i) { return (text[i] - 'a') + 8 * (text[i + 1] - '1'); };
    int promotion = 0;
    // Knight, bishop, rook and queen become 1 to 4; a text of four characters keeps 0, no
    // promotion.
    if (text.size() > 4) promotion = int(std::string("nbrq").find(char(std::tolower(text[4])))) + 1;
    // The to-square fills bits 0 to 5, the from-square bits 6 to 11 and the promotion the bits
    // from 12 up. "e2e4" gives 28 | 12 << 6 = 796, and "e7e8q" gives 60 | 52 << 6 | 4 << 12 =
    // 19772.
    return uint16_t(square(2) | square(0) << 6 | promotion << 12);
}

// Turns a move into lower-case coordinate text, so that results can be compared with the strings
// in the test tables. The Position is created on the first call and shared by later ones.
std::string text_of(Move move) {
    // Book moves are written in the standard notation, which needs nothing of the position.
    static const Position* standard = new Position{};
    char text[8];
    move_to_text(*standard, move, text);
    std::string s(text);
    for (char& c : s) c = char(std::tolower(c));
    // NO_MOVE becomes the empty string, which is how the tables write "no move expected".
    return move == NO_MOVE ? "" : s;
}

// GoogleTest permits one stdout capture at a time, so work must not call this function again,
// directly or through quiet_probe() or open_book(). An ASSERT inside work leaves only the lambda,
// not the test.
std::string captured_stdout(const std::function<void()>& work) {
    testing::internal::CaptureStdout();
    work();
    return testing::internal::GetCapturedStdout();
}

// The tests of a suite share one Position, so each test sets the position it needs before it asks
// for a key or a move. GnuchessBookTest inherits the suite setup and gets a Position of its own,
// created and deleted around its tests.
class BookTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        board_tables_ready();
        pos = new Position();
    }
    static void TearDownTestSuite() {
        delete pos;
        pos = nullptr;
    }
    // Runs after failed and skipped tests too, so neither an open book nor a file is passed on to
    // the next test. Some tests have closed the book already or never opened one, so book_close()
    // must accept being called with nothing open.
    void TearDown() override {
        book_close();
        for (const std::string& path : temp_files) std::remove(path.c_str());
        temp_files.clear();
    }

    static void set(const std::string& fen) { ASSERT_TRUE(set_position(*pos, fen.c_str())) << fen; }
    // Reads the record at ply 0, which is where set() and FAdvance() leave the current position.
    static uint64_t root_key() { return book_key(*pos, pos->ply[0]); }
    // A move counts as legal when generate_all() lists it for the root. The call rewrites the
    // root's move_list, so pointers into an earlier list must not be kept across it.
    static bool legal_at_root(Move move) {
        MoveEntry* end = generate_all(*pos, pos->ply[0]);
        return std::any_of(pos->ply[0].move_list, end, [&](const MoveEntry& e) { return e.move == move; });
    }
    // Writes records (key, move text, weight) and opens them as the book.
    static std::string open_book(const std::string& name, const std::vector<BookEntry>& records) {
        // Tests that loop over cases pass the same name again, which rewrites the file while the
        // previous book is still open. The book_open() that follows has to switch to the new
        // contents. The path is returned for tests that alter the file afterwards.
        std::string path = temp_path(name);
        write_file(path, encode(records));
        captured_stdout([&] { EXPECT_TRUE(book_open(path.c_str())); });
        return path;
    }
    // Probes at the root and drops the trace that book_probe() prints. Code already inside a
    // capture calls book_probe() directly instead.
    static Move quiet_probe() {
        Move move = NO_MOVE;
        captured_stdout([&] { move = book_probe(*pos); });
        return move;
    }

    static Position* pos;
};

Position* BookTest::pos = nullptr;

TEST_F(BookTest, KeysAreThePublishedPolyglotKeys) {
    struct Case {
        std::vector<std::string> moves;
        uint64_t key;
    };
    // The rows cover the parts of the key that are easy to get wrong. After f7f5 the white pawn on
    // e5 can take en passant, so the file counts, while after e2e4 alone no black pawn stands
    // beside it. The king moves and a1a3 give up castling rights.
    const Case cases[] = {
        {{}, START_KEY},
        {{"e2e4"}, 0x823C9B50FD114196ULL},
        {{"e2e4", "d7d5"}, 0x0756B94461C50FB0ULL},
        {{"e2e4", "d7d5", "e4e5"}, 0x662FAFB965DB29D4ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5"}, 0x22A48B5A8E47FF78ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2"}, 0x652A607CA3F242C1ULL},
        {{"e2e4", "d7d5", "e4e5", "f7f5", "e1e2", "e8f7"}, 0x00FDD303C946BDD9ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4"}, 0x3C8123EA7B067637ULL},
        {{"a2a4", "b7b5", "h2h4", "b5b4", "c2c4", "b4c3", "a1a3"}, 0x5C3F9B829B279560ULL},
    };
    for (const Case& c : cases) {
        set(START_FEN);
        // Playing the moves tests the key as it stands after real play; the FEN cases further down
        // test the same key built from text.
        for (const std::string& m : c.moves) ASSERT_EQ(FAdvance(*pos, m.c_str()), 1) << m;
        EXPECT_EQ(root_key(), c.key) << testing::PrintToString(c.moves);
    }

    // Read from FEN the same: the en-passant file counts only when a pawn can take there.
    set("rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3");
    // The same position as after e2e4 d7d5 e4e5 f7f5 above, so the keys must be equal although the
    // board was reached in another way.
    EXPECT_EQ(root_key(), 0x22A48B5A8E47FF78ULL);
    set("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2");
    // The FEN names e6, but White has no pawn on d5 or f5 to take there. The key must therefore
    // equal that of the same FEN with "-".
    uint64_t claimed_ep = root_key();
    set("rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2");
    EXPECT_EQ(claimed_ep, root_key());
}

TEST_F(BookTest, OpenReportsTheRecordCountOrWhyThereIsNoBook) {
    struct Case {
        size_t bytes;
        bool opens;
        std::string line;  // %s stands for the path
    };
    // The count is the size divided by 16, rounded down: 15 bytes hold no record and are reported
    // like an empty file, 33 bytes hold two records and a spare byte.
    const Case cases[] = {
        {0, false, "# book_open(): empty file\n"},
        {15, false, "# book_open(): empty file\n"},
        {33, true, "# 2 book positions in %s\n"},
        {16 * 5, true, "# 5 book positions in %s\n"},
    };
    for (const Case& c : cases) {
        std::string path = temp_path("size" + std::to_string(c.bytes));
        write_file(path, std::string(c.bytes, '\x01'));
        bool opened = true;
        std::string out = captured_stdout([&] { opened = book_open(path.c_str()); });
        std::string expected = c.line;
        // Rows without "%s" are compared as they stand, since the message for an empty file does
        // not name the path.
        if (size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, path);
        EXPECT_EQ(opened, c.opens) << c.bytes;
        EXPECT_EQ(out, expected) << c.bytes;
    }

    std::string missing = temp_path("missing.pbk");
    // Makes sure the name really is absent, even if an earlier process with the same id left such
    // a file behind.
    std::remove(missing.c_str());
    // A missing book is a plain note, never a system error text an interface takes for a
    // failed start; and none at all when the caller does not want it said.
    std::string out = captured_stdout([&] { EXPECT_FALSE(book_open(missing.c_str())); });
    EXPECT_EQ(out, "# no opening book " + missing + "\n");
    out = captured_stdout([&] { EXPECT_FALSE(book_open(missing.c_str(), false)); });
    EXPECT_EQ(out, "");
}

TEST_F(BookTest, ReadOnlyBookOpensAndIsLeftUntouched) {
    set(START_FEN);
    std::string path = temp_path("readonly.pbk");
    std::string bytes = encode({{root_key(), poly("e2e4"), 1, 0, 0}});
    write_file(path, bytes);
    // Without write permission an open for update fails for an ordinary user. Root is not held
    // back by the mode, so the byte comparison at the end also checks that nothing was written.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    captured_stdout([&] { EXPECT_TRUE(book_open(path.c_str())); });
    EXPECT_EQ(text_of(quiet_probe()), "e2e4");
    book_close();
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(BookTest, FileNameAndBookTextArePrintedLiterally) {
    set(START_FEN);
    // The name is full of printf conversions. The output can match only if the path is printed as
    // an argument and not used as a format string.
    std::string path = temp_path("%s%n%d.pbk");
    write_file(path, encode({{root_key(), poly("e2e4"), 1, 0, 0}}));
    std::string out = captured_stdout([&] { EXPECT_TRUE(book_open(path.c_str())); });
    EXPECT_EQ(out, "# 1 book positions in " + path + "\n");

    std::string missing = temp_path("%n%n%s-absent.pbk");
    std::remove(missing.c_str());
    out = captured_stdout([&] { EXPECT_FALSE(book_open(missing.c_str())); });
    EXPECT_EQ(out, "# no opening book " + missing + "\n");
}

// Each row: a position, one book record written as Polyglot text, and the move it must become
// ("" when the record may not be played there).
TEST_F(BookTest, BookMovesBecomeTheEngineMoves) {
    struct Case {
        const char* fen;
        const char* record;
        const char* move;
        bool en_passant = false;
        uint16_t high_bits = 0;  // bits above the promotion values, which no book writer sets
    };
    const char* castling = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1";
    const char* castling_black = "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R b KQkq - 0 1";
    const char* promotion = "3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1";
    // Castling appears in the book as the king moving onto its rook's square and must come back as
    // the engine's two-square king move. The empty results cover moves that are blocked, lack the
    // castling right, lack a promotion piece or use the wrong notation.
    const Case cases[] = {
        {START_FEN, "e2e4", "e2e4"},
        {START_FEN, "g1f3", "g1f3"},
        {START_FEN, "e2e5", ""},
        {START_FEN, "a3a4", ""},  // nothing on the from-square
        {START_FEN, "e1h1", ""},  // king onto its own rook with the way blocked
        {castling, "e1h1", "e1g1"},
        {castling, "e1a1", "e1c1"},
        {castling, "e1g1", ""},  // castling is written only as the king taking its rook
        {castling_black, "e8h8", "e8g8"},
        {castling_black, "e8a8", "e8c8"},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w - - 0 1", "e1h1", ""},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w Qkq - 0 1", "e1h1", ""},
        {"r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1", "a1e1", ""},  // rook onto own king
        {promotion, "e7e8q", "e7e8q"},
        {promotion, "e7e8n", "e7e8n"},
        {promotion, "e7e8r", "e7e8r"},
        {promotion, "e7e8b", "e7e8b"},
        {promotion, "e7d8r", "e7d8r"},
        {promotion, "e7e8", ""},
        {promotion, "e7e8n", "", false, 0x8000},  // promotion value 9: no promotion at all
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5f6", "e5f6", true},
        {"rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3", "e5d6", ""},
        {"rnbqkbnr/pppp1ppp/8/8/3Pp3/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2", "e4d3", "e4d3", true},
    };
    for (const Case& c : cases) {
        set(c.fen);
        // The key is taken from the position just set, so the record is found in each case and an
        // empty result can come only from its move being refused. The high bit turns the knight's
        // value 1 into 1 | 8 = 9; a reader that looked at just the lower three bits would still
        // see a knight.
        open_book("translate.pbk", {{root_key(), uint16_t(poly(c.record) | c.high_bits), 10, 0, 0}});
        Move move = quiet_probe();
        EXPECT_EQ(text_of(move), c.move) << c.fen << " " << c.record;
        if (move != NO_MOVE) {
            EXPECT_TRUE(legal_at_root(move));
            EXPECT_EQ(is_en_passant(move), c.en_passant);
        }
        // The listing has to judge the record as the probe does: one move where a move is
        // expected, none where the record is refused.
        std::string listing = captured_stdout([&] { book_show(*pos); });
        EXPECT_NE(listing.find(*c.move ? "1 moves\n" : "0 moves\n"), std::string::npos) << listing;
    }
}

// The share of probes that pick `target` among the start position's records, which sit between
// records of neighbouring keys so that the search must land on the first of its key.
TEST_F(BookTest, ChoiceFollowsTheWeightsAndTheThirdOfTheFirst) {
    struct Case {
        std::vector<std::pair<const char*, uint16_t>> records;
        const char* target;
        double share;
    };
    // A move weighing less than a third of the first legal one is not chosen: against 100 the
    // limit is about 33, so 20 is out and 40 is in. An illegal first record sets no limit, and a
    // weight of 0 is not picked. In the last row 20 falls below 90 / 3, yet the expected share of
    // c2c4 is still taken over 90 + 20 + 30 = 140.
    const Case cases[] = {
        {{{"e2e4", 100}, {"d2d4", 20}}, "d2d4", 0.0},
        {{{"e2e4", 100}, {"d2d4", 40}}, "d2d4", 40.0 / 140},
        {{{"e2e4", 100}, {"d2d4", 40}}, "e2e4", 100.0 / 140},
        {{{"e2e5", 1000}, {"e2e4", 100}, {"d2d4", 40}}, "d2d4", 40.0 / 140},  // illegal: no threshold
        {{{"e2e4", 0}, {"d2d4", 50}}, "d2d4", 1.0},
        {{{"e2e4", 50}, {"d2d4", 0}}, "e2e4", 1.0},
        {{{"e2e4", 90}, {"d2d4", 20}, {"c2c4", 30}}, "d2d4", 0.0},
        {{{"e2e4", 90}, {"d2d4", 20}, {"c2c4", 30}}, "c2c4", 30.0 / 140},
    };
    set(START_FEN);
    const uint64_t key = root_key();
    constexpr int probes = 2000;
    for (const Case& c : cases) {
        // The neighbours are legal moves with a large weight. If the search began a record too
        // early or read past its key, they would be chosen often and pull the target's share down.
        std::vector<BookEntry> records = {{key - 2, poly("e2e4"), 500, 0, 0}, {key - 1, poly("g1f3"), 500, 0, 0}};
        for (auto [move, weight] : c.records) records.push_back({key, poly(move), weight, 0, 0});
        records.push_back({key + 1, poly("b1c3"), 500, 0, 0});
        open_book("weights.pbk", records);
        // Seeding again gives each case the same starting point, whatever ran before it.
        std::srand(12345);
        int hits = 0;
        captured_stdout([&] {
            // The whole loop runs inside one capture, hence the direct call to book_probe().
            for (int i = 0; i < probes; ++i) hits += text_of(book_probe(*pos)) == c.target;
        });
        // For a share of 40 / 140 over 2000 probes the standard deviation is about 0.01, so 0.04
        // leaves room for chance while still catching a wrong choice rule.
        EXPECT_NEAR(double(hits) / probes, c.share, 0.04) << c.target;
    }
}

TEST_F(BookTest, ProbeTracesEveryLegalCandidate) {
    set(START_FEN);
    open_book("trace.pbk", {{root_key(), poly("e2e4"), 100, 0, 0}, {root_key(), poly("e2e5"), 7, 0, 0}});
    std::string out = captured_stdout([&] { EXPECT_EQ(text_of(book_probe(*pos)), "e2e4"); });
    // rfind() with position 0 tests whether the output starts with this text. What follows is a
    // random number, so only the part before it is fixed.
    EXPECT_EQ(out.rfind("# e2e4 score=     100 rand_score(100)=", 0), 0u) << out;
    // One line for two records: the illegal e2e5 must leave no trace.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
}

TEST_F(BookTest, ShowListsLegalMovesWithTheirLearnFields) {
    set(START_FEN);
    const uint64_t key = root_key();
    // Around the two moves to be listed lie the records to be left out: neighbouring keys on both
    // sides, the illegal e2e5, and a move word of 0, which reads as a1 to a1.
    open_book("show.pbk", {{key - 1, poly("a2a3"), 9, 1, 1},
                           {key, poly("e2e4"), 5, 4, 6},
                           {key, poly("e2e5"), 5, 4, 6},
                           {key, 0, 5, 4, 6},
                           {key, poly("d2d4"), 3, 0, 0},
                           {key + 1, poly("c2c4"), 9, 1, 1}});
    std::string out = captured_stdout([&] { book_show(*pos); });
    // The last column is sum as a percentage of 2 * n: 6 / (2 * 4) gives 75.0. With n = 0 it must
    // print 0.0 and not the result of a division by zero.
    EXPECT_EQ(out,
              " e2e4 \tcount=       5\t n=       4\t sum=       6\t 75.0\n"
              " d2d4 \tcount=       3\t n=       0\t sum=       0\t 0.0\n"
              "2 moves\n");

    set("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1");
    EXPECT_EQ(captured_stdout([&] { book_show(*pos); }), "0 moves\n");
    EXPECT_EQ(quiet_probe(), NO_MOVE);

    book_close();
    // A closed book prints nothing at all, unlike an open book without records for the position,
    // which prints "0 moves".
    EXPECT_EQ(captured_stdout([&] { book_show(*pos); }), "");
    EXPECT_EQ(quiet_probe(), NO_MOVE);
}

TEST_F(BookTest, PartialLastRecordIsIgnored) {
    set(START_FEN);
    std::string path = temp_path("partial.pbk");
    // Two whole records and one extra byte, 33 bytes in all. The wanted record is the last whole
    // one, so it is lost if the extra byte upsets the count or the offsets.
    write_file(path, encode({{1, poly("a2a3"), 1, 0, 0}, {root_key(), poly("e2e4"), 1, 0, 0}}) + "\x7f");
    captured_stdout([&] { ASSERT_TRUE(book_open(path.c_str())); });
    EXPECT_EQ(text_of(quiet_probe()), "e2e4");
}

// Garbage of every kind: only legal moves come back, and the probe always ends.
TEST_F(BookTest, BrokenBooksNeverYieldAnIllegalMove) {
    // The fixed seed builds the same garbage on each run, so a failure can be repeated.
    std::mt19937_64 random(7);
    set(START_FEN);
    const uint64_t key = root_key();

    // 65536 bytes, read as 4096 records with random keys in no order.
    std::string noise(1 << 16, '\0');
    for (char& c : noise) c = char(random());
    std::vector<BookEntry> same_key(500), unsorted(500);
    for (BookEntry& r : same_key) r = {key, uint16_t(random()), uint16_t(random()), 0, 0};
    // Every seventh record carries the start position's key, scattered among random ones, which
    // breaks the order a binary search relies on. The | 1 keeps the weights above zero, so a
    // record is not passed over merely for its weight.
    for (size_t i = 0; i < unsorted.size(); ++i)
        unsorted[i] = {i % 7 == 0 ? key : random(), uint16_t(random()), uint16_t(random() | 1), 0, 0};

    const std::pair<const char*, std::string> books[] = {
        {"noise", noise}, {"same_key", encode(same_key)}, {"unsorted", encode(unsorted)}};
    const char* fens[] = {START_FEN, "r3k2r/pppppppp/8/8/8/8/PPPPPPPP/R3K2R w KQkq - 0 1",
                          "3r4/4P3/8/8/8/8/k7/4K3 w - - 0 1"};
    for (const auto& [name, bytes] : books) {
        std::string path = temp_path(name);
        write_file(path, bytes);
        captured_stdout([&] { ASSERT_TRUE(book_open(path.c_str())); });
        for (const char* fen : fens) {
            set(fen);
            for (int i = 0; i < 20; ++i) {
                Move move = quiet_probe();
                // Finding nothing is a correct answer here, since a search in unsorted records may
                // miss the key.
                if (move != NO_MOVE) {
                    EXPECT_TRUE(legal_at_root(move)) << name << " " << text_of(move);
                }
            }
            // Only that the listing comes to an end matters; its text is dropped.
            captured_stdout([&] { book_show(*pos); });
        }
    }
}

// Larger than the stream's buffer, so the reads after the cut really reach the file.
TEST_F(BookTest, FileCutShortWhileOpenReadsAsNoRecords) {
    set(START_FEN);
    // 1024 records make 16384 bytes, with the start position's record last because its key is the
    // largest.
    std::vector<BookEntry> records;
    for (uint64_t key = 1; key < 1024; ++key) records.push_back({key, poly("a2a3"), 1, 0, 0});
    records.push_back({root_key(), poly("e2e4"), 1, 0, 0});
    std::string path = open_book("shrinks.pbk", records);
    // Leaves 513 whole records and 4 bytes of the next. The wanted record began at byte 16368, so
    // looking for it leads past the new end, where the probe has to report the end of file and
    // return no move.
    fs::resize_file(path, 8192 + 20);
    Move move = NO_MOVE;
    std::string out = captured_stdout([&] { move = book_probe(*pos); });
    EXPECT_EQ(move, NO_MOVE);
    EXPECT_NE(out.find("# read_integer(): fgetc(): EOF reached\n"), std::string::npos) << out;
}

// A sparse file of 3 GiB: zero records, then the start position's record beyond 2 GiB.
TEST_F(BookTest, BooksBeyondTwoGigabytesAreSearchedWithWideOffsets) {
    set(START_FEN);
    std::string path = temp_path("large.pbk");
    constexpr uint64_t size = 3ULL << 30;
    write_file(path, "");
    std::error_code error;
    // Growing the file leaves a hole that reads as zeros, that is, records with key 0, which sort
    // before the start position's key.
    fs::resize_file(path, size - 16, error);
    struct stat info {};
    // st_blocks counts units of 512 bytes. More than 1 MiB in use means the file system stored the
    // zeros for real, and the test is skipped.
    if (error || stat(path.c_str(), &info) != 0 || uint64_t(info.st_blocks) * 512 > (1u << 20))
        GTEST_SKIP() << "the temporary directory cannot hold a sparse file";
    {
        // Opening with in and out together keeps the existing contents; out alone would cut the
        // file to nothing. The inner block closes the stream, so the record is on file before the
        // book is opened.
        std::ofstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(std::streamoff(size - 16));
        std::string record = encode({{root_key(), poly("d2d4"), 1, 0, 0}});
        out.write(record.data(), 16);
    }
    std::string out = captured_stdout([&] { EXPECT_TRUE(book_open(path.c_str())); });
    // 3 GiB / 16 makes 201326592 records.
    EXPECT_EQ(out, "# " + std::to_string(size / 16) + " book positions in " + path + "\n");
    EXPECT_EQ(text_of(quiet_probe()), "d2d4");
}

// Debian's polyglot builds a book from random games written here; every position of those
// games must then have its key in that book with the move played, which checks the whole
// Random64 table, castling rights and en-passant files against an independent program.
TEST_F(BookTest, KeysMatchABookThatPolyglotBuilt) {
    constexpr const char* POLYGLOT = "/usr/games/polyglot";
    if (access(POLYGLOT, X_OK) != 0) return skip_missing("polyglot is not installed");
    std::mt19937 rng(31337);
    // Each move as the engine writes it and as Polyglot does, castling being the king taking its rook.
    std::vector<std::vector<std::pair<std::string, std::string>>> games(300);
    std::string pgn;
    for (auto& game : games) {
        set(START_FEN);
        pgn += "[Event \"random\"]\n[Result \"1/2-1/2\"]\n\n";
        // The length is drawn once per game, from 20 to 169 plies, which stays below the -max-ply
        // 400 given to polyglot.
        for (int ply = 0, plies = 20 + int(rng() % 150); ply < plies; ++ply) {
            MoveEntry* end = generate_all(*pos, pos->ply[0]);
            // Mate or stalemate ends the game early.
            if (end == pos->ply[0].move_list) break;
            Move move = pos->ply[0].move_list[rng() % (end - pos->ply[0].move_list)].move;
            char san[16];
            // SAN depends on the position before the move, so it is written before FAdvance()
            // plays the move.
            move_to_san(*pos, pos->ply[0], move, san);
            if (ply % 2 == 0) pgn += std::to_string(ply / 2 + 1) + ". ";
            pgn += std::string(san) + " ";
            std::string text = text_of(move), polyglot = text;
            // Only the file of the target square differs: e1g1 becomes e1h1 and e1c1 becomes e1a1.
            if (is_castle(move)) polyglot[2] = text[2] == 'g' ? 'h' : 'a';
            ASSERT_EQ(FAdvance(*pos, text.c_str()), 1);
            game.push_back({text, polyglot});
        }
        pgn += "1/2-1/2\n\n";
    }
    std::string pgn_path = temp_path("games.pgn"), book_path = temp_path("games.bin");
    write_file(pgn_path, pgn);
    std::string command = std::string(POLYGLOT) + " make-book -pgn " + pgn_path + " -bin " + book_path +
                          " -max-ply 400 -min-game 1 > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // One key can have several moves, hence a multimap. It is filled by reading the bytes
    // directly, so the engine's own book reader plays no part in the check.
    std::multimap<uint64_t, uint16_t> book;
    std::ifstream in(book_path, std::ios::binary);
    unsigned char r[16];
    while (in.read(reinterpret_cast<char*>(r), 16)) {
        uint64_t key = 0;
        for (int i = 0; i < 8; ++i) key = key << 8 | r[i];
        book.insert({key, uint16_t(r[8] << 8 | r[9])});
    }
    ASSERT_FALSE(book.empty());
    int missing = 0;
    std::string first_missing;
    for (const auto& game : games) {
        set(START_FEN);
        for (const auto& [text, polyglot] : game) {
            auto [first, last] = book.equal_range(root_key());
            // The move is looked up under the position before it is played, so FAdvance() has to
            // come after. missing++ runs only when the move was not found, which counts all misses
            // and keeps the text of the first.
            if (std::none_of(first, last, [&](const auto& e) { return e.second == poly(polyglot); }) &&
                missing++ == 0)
                first_missing = text + " after " + std::to_string(pos->game.count) + " plies";
            ASSERT_EQ(FAdvance(*pos, text.c_str()), 1);
        }
    }
    EXPECT_EQ(missing, 0) << "first: " << first_missing;
}

class GnuchessBookTest : public BookTest {
protected:
    void SetUp() override {
        if (!fs::exists(GNUCHESS_BOOK))
            return skip_missing(std::string(GNUCHESS_BOOK) + " is absent (Debian package gnuchess-book)");
    }
    // The start position's records, read without the engine: move text and weight, file order.
    static std::vector<std::pair<std::string, int>> start_records() {
        std::ifstream in(GNUCHESS_BOOK, std::ios::binary);
        std::vector<std::pair<std::string, int>> records;
        unsigned char r[16];
        auto field = [&](int at, int bytes) {
            uint64_t v = 0;
            for (int i = 0; i < bytes; ++i) v = v << 8 | r[at + i];
            return v;
        };
        while (in.read(reinterpret_cast<char*>(r), 16)) {
            if (field(0, 8) != START_KEY) continue;
            int move = int(field(8, 2));
            auto square = [](int sq) { return std::string{char('a' + sq % 8), char('1' + sq / 8)}; };
            // Promotion bits are ignored and castling is not translated, because neither can occur
            // in the start position.
            records.push_back({square(move >> 6 & 63) + square(move & 63), int(field(10, 2))});
        }
        return records;
    }
};

TEST_F(GnuchessBookTest, StartPositionIsListedAndPlayedByWeight) {
    auto records = start_records();
    ASSERT_FALSE(records.empty());
    set(START_FEN);
    captured_stdout([&] { ASSERT_TRUE(book_open(GNUCHESS_BOOK)); });

    std::string listing = captured_stdout([&] { book_show(*pos); });
    // The weight is padded to 8 columns as in the listing: 5 is preceded by seven spaces.
    for (const auto& [move, weight] : records)
        EXPECT_NE(listing.find(" " + move + " \tcount=" + std::string(8 - std::to_string(weight).size(), ' ') +
                               std::to_string(weight)),
                  std::string::npos)
            << move << "\n"
            << listing;
    EXPECT_NE(listing.find(std::to_string(records.size()) + " moves\n"), std::string::npos) << listing;
    // "nan" would show up if a record with n = 0 were divided by zero.
    EXPECT_EQ(listing.find("nan"), std::string::npos) << listing;

    std::set<std::string> allowed, seen;
    // The limit comes from the first record in file order, not from the heaviest, with integer
    // division: a first weight of 100 gives 33.
    for (const auto& [move, weight] : records)
        if (weight > 0 && weight >= records.front().second / 3) allowed.insert(move);
    std::srand(2024);
    for (int i = 0; i < 300; ++i) {
        Move move = quiet_probe();
        ASSERT_TRUE(legal_at_root(move));
        seen.insert(text_of(move));
    }
    // Equality checks both directions: no move below the limit was played, and 300 probes reached
    // each allowed move at least once.
    EXPECT_EQ(seen, allowed);
}

}  // namespace
