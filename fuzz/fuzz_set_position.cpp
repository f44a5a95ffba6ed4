// Arbitrary text as a FEN. A refused text must leave the position exactly as it was; an
// accepted one must be a board every other routine can work on: consistent sets, keys equal
// to keys built from scratch, and legal moves that make, evaluate and unmake cleanly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "board/perft.h"
#include "board/zobrist.h"
#include "eval/evaluate.h"
#include "support/tables.h"

namespace {
Position pos;

[[noreturn]] void fail(const char* what, const std::string& text) {
    std::fprintf(stderr, "fuzz_set_position: %s\nFEN: %s\n", what, text.c_str());
    std::abort();
}

uint64_t key_from_scratch(const Position& p, const PlyState& s) {
    uint64_t key = zobrist_castle[s.castle];
    for (int sq = 0; sq < 64; ++sq)
        if (p.bb[BB_OCCUPIED] >> sq & 1) key ^= zobrist_piece[p.board[sq]][sq];
    if (s.ep_sq) key ^= zobrist_ep[file_of(s.ep_sq)];
    if (s.side == BLACK) key ^= SIDE_KEY;
    return key;
}

void check_board(const Position& p, const PlyState& s, const char* when, const std::string& text) {
    Bitboard colour[2] = {0, 0};
    for (int code = 0; code < 12; ++code) {
        colour[colour_of(code)] |= p.bb[code];
        if (code >= 2 && p.piece_count[code] != popcount(p.bb[code])) fail(when, text);
        for (Bitboard b = p.bb[code]; b; b &= b - 1)
            if (p.board[lsb(b)] != code) fail(when, text);
    }
    if (colour[BLACK] != p.bb[BB_BLACK] || colour[WHITE] != p.bb[BB_WHITE] || (colour[BLACK] & colour[WHITE]) ||
        p.bb[BB_OCCUPIED] != (colour[BLACK] | colour[WHITE]) || p.bb[BB_EMPTY] != ~p.bb[BB_OCCUPIED])
        fail(when, text);
    for (int c = 0; c < 2; ++c)
        if (p.bb[piece_code(KING, c)] != bit_mask[p.king_sq[c]]) fail(when, text);
    if (s.key != key_from_scratch(p, s)) fail(when, text);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    search_tables_ready(1000000);
    set_position(pos, START_FEN);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.c_str();  // the engine only ever sees the text up to its first NUL

    // Texts of odd length are read as in a Chess960 game, with its castling rules.
    pos.castle_notation = size % 2 ? CASTLE_AS_ROOK_CAPTURE : CASTLE_AS_KING_MOVE;
    static Position before;
    std::memcpy(&before, &pos, sizeof pos);
    if (!set_position(pos, text.c_str())) {
        if (std::memcmp(&before, &pos, sizeof pos) != 0) fail("a refused text changed the position", text);
        set_position(pos, START_FEN);
        return 0;
    }
    PlyState& root = pos.ply[0];
    check_board(pos, root, "inconsistent board after reading", text);
    evaluate(pos, root);

    static uint8_t board_before[64];
    // BB_PUSHES is the generators' scratch set, which no make or unmake restores.
    static Bitboard bb_before[BB_PUSHES];
    std::memcpy(board_before, pos.board, sizeof board_before);
    std::memcpy(bb_before, pos.bb, sizeof bb_before);
    MoveEntry* end = generate_all(pos, root);
    for (MoveEntry* e = root.move_list; e != end; ++e) {
        char san[16], coord[8];
        move_to_text(pos, e->move, coord);
        move_to_san(pos, root, e->move, san);
        make_move(pos, root, e->move);
        PlyState& child = pos.ply[1];
        if (square_attacked(pos, pos.king_sq[root.side], root.side, pos.bb[BB_OCCUPIED]))
            fail((std::string("move leaves the king attacked: ") + coord).c_str(), text);
        check_board(pos, child, (std::string("inconsistent board after ") + coord).c_str(), text);
        child.move_list = end;
        evaluate(pos, child);
        generate_all(pos, child);
        unmake_move(pos, root, e->move);
        if (std::memcmp(board_before, pos.board, sizeof board_before) ||
            std::memcmp(bb_before, pos.bb, sizeof bb_before))
            fail((std::string("unmake did not restore the board after ") + coord).c_str(), text);
    }
    perft(pos, root, 2);
    return 0;
}
