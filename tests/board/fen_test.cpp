// Reading and writing FEN: fields and defaults, castling rights in every form, en passant,
// checks and pins, and the texts refused or read as the board they describe.
#include <cctype>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <vector>

#include "board_test.h"

namespace {

// Walks the tree to depth and counts the moves that land on the enemy king.
int king_captures(Position& pos, PlyState& p, int depth) {
    if (depth == 0) return 0;
    int found = 0;
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        if (pos.bb[piece_code(KING, p.xside)] >> move_to(m->move) & 1) ++found;
        make_move(pos, p, m->move);
        found += king_captures(pos, (&p)[1], depth - 1);
        unmake_move(pos, p, m->move);
    }
    return found;
}

// The text with one of its space-separated fields (0-based) replaced.
std::string with_field(const std::string& fen, int field, const std::string& value) {
    std::istringstream in(fen);
    std::string word, out;
    for (int n = 0; in >> word; ++n) out += (n ? " " : "") + (n == field ? value : word);
    return out;
}

TEST(Fen, StartPosition) {
    Position& pos = board_at(START_FEN);
    const PlyState& p = pos.ply[0];
    EXPECT_EQ(p.side, WHITE);
    EXPECT_EQ(p.castle, 15);
    EXPECT_EQ(p.ep_sq, 0);
    EXPECT_EQ(p.fifty, 0);
    EXPECT_EQ(p.check, 0);
    EXPECT_EQ(p.pinned | p.pinners, 0u);
    EXPECT_EQ(p.piece_mat[0], 3273);
    EXPECT_EQ(p.piece_mat[1], 3273);
    EXPECT_EQ(p.pawn_mat[0], 800);
    EXPECT_EQ(p.pawn_mat[1], 800);
    EXPECT_EQ(pos.piece_count[piece_code(PAWN, WHITE)], 8);
    EXPECT_EQ(pos.piece_types[WHITE], 31);
    EXPECT_EQ(pos.piece_types[BLACK], 31);
    EXPECT_EQ(pos.king_sq[BLACK], 60);
    EXPECT_EQ(pos.game.count, 0);
    EXPECT_EQ(pos.game.keys[0], p.key);
    EXPECT_STREQ(pos.game.start_fen, START_FEN);
    EXPECT_EQ(pos.game.fullmove, 1);
    EXPECT_EQ(pos.game.start_side, 1);
    EXPECT_EQ(p.move_list, pos.move_stack);

    uint64_t key = zobrist_castle[15];
    for (int sq = 0; sq < 64; ++sq)
        if (pos.bb[BB_OCCUPIED] >> sq & 1) key ^= zobrist_piece[pos.board[sq]][sq];
    EXPECT_EQ(p.key, key);
    uint64_t pawn_key = 0;
    for (Bitboard b = pos.bb[10] | pos.bb[11]; b; b &= b - 1) pawn_key ^= zobrist_piece[pos.board[lsb(b)]][lsb(b)];
    EXPECT_EQ(p.pawn_key, pawn_key);
}

// The runtime's generator from its unseeded state draws 41, 18467, 6334, 26500, ...
TEST(Fen, ZobristKeysComeFromTheFixedGenerator) {
    test_position();
    EXPECT_EQ(zobrist_ep[0], 41ULL ^ 18467ULL << 15 ^ 6334ULL << 30);
    uint64_t castle0 = zobrist_castle[0];
    init_zobrist();
    EXPECT_EQ(zobrist_castle[0], castle0);
    EXPECT_LT(zobrist_piece[15][127], 1ULL << 45);
}

TEST(Fen, EnPassantSquareOnlyWhenTheCaptureCanHappen) {
    struct {
        const char* fen;
        int ep;
    } cases[] = {
        {"rnbqkbnr/pppp1ppp/8/4p3/4P3/8/PPPP1PPP/RNBQKBNR w KQkq e6 0 2", 0},  // no pawn can take
        {"rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3", 44},
        {"4k3/8/8/8/3pP3/8/8/4K3 b - e3 0 1", 20},
        {"4k3/8/8/3P4/8/8/8/4K3 w - e6 0 1", 0},     // no pawn stands in front of the square
        {"4k3/8/4n3/3Pp3/8/8/8/4K3 w - e6 0 1", 0},  // the square is occupied
        {"4k3/8/8/8/3Pp3/8/8/4K3 w - e5 0 1", 0},    // wrong rank for white to move
        {"4k3/8/8/8/3pP3/8/8/4K3 w - e3 0 1", 0},    // the side to move's own pawn
        {"4k3/8/8/3Pp3/8/8/8/4K3 w - z9 0 1", 0},
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        EXPECT_EQ(pos.ply[0].ep_sq, c.ep) << c.fen;
        if (c.ep) {
            uint64_t with = pos.ply[0].key;
            std::string without = with_field(c.fen, 3, "-");
            EXPECT_EQ(with, board_at(without.c_str()).ply[0].key ^ zobrist_ep[file_of(c.ep)]) << c.fen;
        }
    }
}

TEST(Fen, CastlingRights) {
    struct {
        const char* fen;
        int castle;
    } cases[] = {
        {"r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w qkQK - 0 1", 15},
        {"r3k2r/8/8/8/8/8/8/R3K2R w - - 0 1", 0},
        {"r3k2r/8/8/8/8/8/8/R3K2R w Kk - 0 1", 5},
        {"r3k2r/8/8/8/8/8/8/R3K2R w KxQ - 0 1", 3},
        {"r3k2r/8/8/8/8/8/8/R3K2R w 7 - 0 1", 0},
        // Rights without their king and rook at home are dropped.
        {"r3k1r1/8/8/8/8/8/8/R4K1R w KQkq - 0 1", CR_BQ},
        {"4k3/8/8/8/8/8/8/4K3 w KQkq - 0 1", 0},
        {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", CR_WK | CR_WQ | CR_BK},
        // Rook files name the standard rights too.
        {"r3k2r/8/8/8/8/8/8/R3K2R w HAh - 0 1", CR_WK | CR_WQ | CR_BK},
        {"r3k2r/8/8/8/8/8/8/R2K3R w HA - 0 1", 0},
    };
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        EXPECT_EQ(pos.ply[0].castle, c.castle) << c.fen;
        uint64_t key = pos.ply[0].key ^ zobrist_castle[c.castle];
        std::string none = with_field(c.fen, 2, "-");
        EXPECT_EQ(key ^ zobrist_castle[0], board_at(none.c_str()).ply[0].key) << c.fen;
    }
}

// In a Chess960 game: "KQkq" name the outermost rooks, file letters any rook; the FEN is
// written back with the rights named the way they were read.
TEST(Fen, Chess960CastlingFields) {
    struct {
        const char* fen;
        int castle;
        int rooks[4];  // by right: white king side, white queen side, black king side, black queen side
    } cases[] = {
        {"rkr5/8/8/8/8/8/8/RKR5 w KQkq - 0 1", 15, {2, 0, 58, 56}},
        {"rkr5/8/8/8/8/8/8/RKR5 w CAca - 0 1", 15, {2, 0, 58, 56}},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w KQkq - 0 1", 15, {7, 0, 63, 56}},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1", 15, {6, 0, 62, 56}},
        {"r3k1rr/8/8/8/8/8/8/R3K1RR w HAha - 0 1", 15, {7, 0, 63, 56}},
        {"1r2k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", 15, {7, 0, 63, 57}},
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", 15, {7, 5, 63, 61}},
        {"r5kr/8/8/8/8/8/8/R5KR w Ha - 0 1", CR_WK | CR_BQ, {7, 0, 0, 56}},
    };
    Chess960Board chess960;
    for (const auto& c : cases) {
        Position& pos = board_at(c.fen);
        EXPECT_EQ(pos.ply[0].castle, c.castle) << c.fen;
        for (int i = 0; i < 4; ++i)
            if (c.castle & 1 << i) {
                EXPECT_EQ(pos.castling.rook_sq[i], c.rooks[i]) << c.fen << " right " << i;
            }
        char written[FEN_MAX + 1];
        write_fen(pos, pos.ply[0], written);
        EXPECT_STREQ(written, c.fen);
    }
    // Without a king on its back rank, or with no rook on the named file, there is no right.
    EXPECT_EQ(board_at("8/8/8/8/4k3/8/8/R3K1R1 b KQkq - 0 1").ply[0].castle, CR_WK | CR_WQ);
    EXPECT_EQ(board_at("4k3/8/8/8/8/8/8/R3K1R1 w HBb - 0 1").ply[0].castle, 0);
}

TEST(Fen, FieldsAndDefaults) {
    Position& black = board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBN1 b Qkq - 5 0");
    EXPECT_EQ(black.ply[0].side, BLACK);
    EXPECT_EQ(black.ply[0].piece_mat[0], 3273);
    EXPECT_EQ(black.ply[0].piece_mat[1], 2773);
    EXPECT_EQ(black.ply[0].pawn_mat[1], 700);
    EXPECT_EQ(black.ply[0].fifty, 5);
    EXPECT_EQ(black.game.fullmove, 1);
    EXPECT_EQ(black.game.start_side, 0);
    EXPECT_EQ(black.ply[1].side, WHITE);
    EXPECT_EQ(black.ply[2].side, BLACK);

    uint64_t full = board_at("4k3/8/8/8/8/8/8/4K2R w K - 0 1").ply[0].key;
    const char* shorter[] = {"4k3/8/8/8/8/8/8/4K2R w K", "4k3/8/8/8/8/8/8/4K2R w K -",
                             "4k3/8/8/8/8/8/8/4K2R w K - 0 1 ", "4k3/8/8/8/8/8/8/4K2R w K - 0"};
    for (const char* fen : shorter) {
        Position& pos = board_at(fen);
        EXPECT_EQ(pos.ply[0].key, full) << fen;
        EXPECT_EQ(pos.ply[0].fifty, 0) << fen;
        EXPECT_EQ(pos.game.fullmove, 1) << fen;
    }
    Position& numbers = board_at("4k3/8/8/8/8/8/8/4K2R w K - 12 34");
    EXPECT_EQ(numbers.ply[0].fifty, 12);
    EXPECT_EQ(numbers.game.fullmove, 34);
    // The key is the position's alone: nothing of the last board stays in it, the counters are no
    // part of it, and the side to move is.
    const uint64_t start = board_at(START_FEN).ply[0].key;
    EXPECT_NE(board_at("4k3/8/8/8/8/8/8/4K2R w K - 0 1").ply[0].key, start);
    EXPECT_EQ(board_at(START_FEN).ply[0].key, start);
    EXPECT_EQ(board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 7 40").ply[0].key, start);
    EXPECT_EQ(board_at("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR b KQkq - 0 1").ply[0].key, start ^ SIDE_KEY);
}

TEST(Fen, ChecksAndPins) {
    struct {
        const char* fen;
        int check;
        Bitboard pinned, pinners;
    } cases[] = {
        {"4k3/8/8/8/8/5n2/8/r3K3 w - - 0 1", 3, 0, 0},                    // rook and knight
        {"4k3/8/8/8/1b6/8/8/r3K3 w - - 0 1", 4, 0, 0},                    // two sliders
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 1, 0, 0},                     // pawn
        {"4k3/8/8/q7/8/8/3N4/4K3 w - - 0 1", 0, 1ULL << 11, 1ULL << 32},  // a5-d2-e1 diagonal pin
        {"4k3/8/8/q7/8/2B5/3N4/4K3 w - - 0 1", 0, 0, 0},                  // a second man on the line
        {"4k3/8/8/q7/8/2n5/3N4/4K3 w - - 0 1", 0, 0, 0},                  // a man of the other side
        {"4k3/8/8/8/8/8/8/r2NK3 w - - 0 1", 0, 1ULL << 3, 1ULL << 0},
    };
    for (const auto& c : cases) {
        const PlyState& p = board_at(c.fen).ply[0];
        EXPECT_EQ(p.check, c.check) << c.fen;
        EXPECT_EQ(p.pinned, c.pinned) << c.fen;
        EXPECT_EQ(p.pinners, c.pinners) << c.fen;
    }
}

// A refused text leaves the position exactly as it was.
TEST(Fen, RefusedTexts) {
    const std::string too_long = std::string("4k3/8/8/8/8/8/8/4K3 w - - 0 1") + std::string(230, ' ');
    const char* refused[] = {
        too_long.c_str(),
        "8/8/8/8/8/8/8/4K3 w - - 0 1",                   // no black king
        "4k3/8/8/8/8/8/8/8 w - - 0 1",                   // no white king
        "4k3/8/8/8/8/8/8/3KK3 w - - 0 1",                // two white kings
        "3pk3/8/8/8/8/8/8/4K3 w - - 0 1",                // pawn on the last rank
        "4k3/8/8/8/8/8/8/3PK3 w - - 0 1",                // pawn on the first rank
        "4k3/8/8/8/8/1N6/PPPPPPPP/RNBQKBNR w KQ - 0 1",  // seventeen white men
        "4k3/8/8/8/8/P7/PPPPPPPP/4K3 w - - 0 1",         // nine white pawns
        "4k3/4R3/8/8/8/8/8/4K3 w - - 0 1",               // the side not to move in check
        "8/8/8/8/8/8/3kK3/8 b - - 0 1",                  // the kings touch
        "4k3/8/8/8/8/3n4/5p2/4K3 w - - 0 1",             // knight and pawn check together
        "",
        "garbage",
    };
    Position& pos = board_at("r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1");
    ASSERT_TRUE(FAdvance(pos, "e1g1"));
    const uint64_t key = pos.ply[0].key;
    uint8_t board[64];
    std::memcpy(board, pos.board, sizeof board);
    for (const char* fen : refused) {
        EXPECT_FALSE(set_position(pos, fen)) << fen;
        EXPECT_EQ(pos.ply[0].key, key);
        EXPECT_EQ(pos.game.count, 1);
        EXPECT_EQ(std::memcmp(board, pos.board, sizeof board), 0);
    }
    EXPECT_TRUE(set_position(pos, too_long.substr(0, 255).c_str()));
}

// What a FEN text describes, read by the rules alone: the man on each square ('.' for none, rank
// 1 first) and the side to move. False for a text that is no FEN: not eight ranks, a rank that is
// not eight squares, two digits in a row, a letter that names no man, a side other than "w" or
// "b" or none at all.
bool described_board(const std::string& text, std::string& board, int& side) {
    std::istringstream in(text);
    std::string placement, to_move;
    if (!(in >> placement)) return false;
    in >> to_move;
    if (to_move != "w" && to_move != "b") return false;
    side = to_move == "w" ? WHITE : BLACK;
    std::vector<std::string> ranks;
    std::istringstream rows(placement + "/");
    for (std::string r; std::getline(rows, r, '/');) ranks.push_back(r);
    if (ranks.size() != 8 || placement.back() == '/') return false;
    board.assign(64, '.');
    for (int r = 0; r < 8; ++r) {
        int file = 0;
        bool after_digit = false;
        for (char c : ranks[size_t(r)]) {
            bool digit = c >= '1' && c <= '8';
            if (digit && !after_digit) {
                file += c - '0';
            } else if (!digit && std::strchr("pnbrqkPNBRQK", c) && file < 8) {
                board[size_t((7 - r) * 8 + file++)] = c;
            } else {
                return false;
            }
            after_digit = digit;
        }
        if (file != 8) return false;
    }
    return true;
}

// The engine's board in the same letters.
std::string board_letters(const Position& pos) {
    std::string board(64, '.');
    for (int sq = 0; sq < 64; ++sq) {
        if (!(pos.bb[BB_OCCUPIED] >> sq & 1)) continue;
        int code = pos.board[sq];
        char letter = "kqrbnp"[code / 2];
        board[size_t(sq)] = code % 2 == WHITE ? char(std::toupper(letter)) : letter;
    }
    return board;
}

// Every prefix and many damaged copies of real positions, each read from a buffer of its exact
// size (so a read past the end is caught under the address sanitizer).
std::vector<std::string> damaged_texts() {
    const char* sources[] = {
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "rnbqkbnr/pppp1ppp/8/3Pp3/8/8/PPP1PPPP/RNBQKBNR w KQkq e6 0 3",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
    };
    const char alphabet[] = "kqrbnpKQRBNP12345678/ -wKQkqabcdefgh09x";
    std::mt19937 rng(7);
    std::vector<std::string> texts;
    for (const char* src : sources) {
        std::string s = src;
        for (size_t n = 0; n <= s.size(); ++n) texts.push_back(s.substr(0, n));
        for (int i = 0; i < 300; ++i) {
            std::string t = s;
            for (int k = 1 + rng() % 3; k > 0; --k) t[rng() % t.size()] = alphabet[rng() % (sizeof alphabet - 1)];
            texts.push_back(t);
        }
    }
    return texts;
}

bool read_exactly(Position& pos, const std::string& t) {
    std::unique_ptr<char[]> exact(new char[t.size() + 1]);
    std::memcpy(exact.get(), t.c_str(), t.size() + 1);
    return set_position(pos, exact.get());
}

// A damaged text that is still a FEN, once accepted, reads as exactly the board it describes, and
// move generation, make and unmake keep that board sound.
TEST(Fen, DamagedTextsReadAsTheBoardTheyDescribe) {
    Position& pos = test_position();
    int checked = 0;
    for (const std::string& t : damaged_texts()) {
        std::string described;
        int side = WHITE;
        if (!described_board(t, described, side) || !read_exactly(pos, t)) continue;
        ++checked;
        EXPECT_EQ(board_letters(pos), described) << t;
        EXPECT_EQ(pos.ply[0].side, side) << t;
        uint8_t board[64];
        std::memcpy(board, pos.board, sizeof board);
        EXPECT_EQ(king_captures(pos, pos.ply[0], 2), 0) << t;
        EXPECT_EQ(std::memcmp(board, pos.board, sizeof board), 0) << t;
        EXPECT_EQ(pos.bb[BB_OCCUPIED], pos.bb[BB_WHITE] | pos.bb[BB_BLACK]) << t;
    }
    EXPECT_GT(checked, 0);
}

// A damaged text that is no FEN is refused, not repaired into some other board.
TEST(Fen, DamagedTextsThatAreNoFenAreRefused) {
    Position& pos = test_position();
    for (const std::string& t : damaged_texts()) {
        std::string described;
        int side = WHITE;
        if (!described_board(t, described, side)) {
            EXPECT_FALSE(read_exactly(pos, t)) << t;
        }
    }
}

}  // namespace
