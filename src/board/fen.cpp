// Reading a FEN into the position (with X-FEN and Shredder-FEN castling rights, checked for
// legality) and writing the position back as FEN.
#include "board/fen.h"

#include <cstdio>
#include <cstring>

#include "board/attacks.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/zobrist.h"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The decimal number at p, held below a bound so that long digit runs cannot overflow.
int number_at(const char* p) {
    int n = 0;
    for (; is_digit(*p); ++p) n = n < 100000000 ? n * 10 + (*p - '0') : n;
    return n;
}

const char* skip_digits(const char* p) {
    while (is_digit(*p)) ++p;
    return p;
}

int type_of_letter(char c) {
    const char* letters = "kqrbnp";
    const char* hit = c ? std::strchr(letters, c | 0x20) : nullptr;
    return hit ? int(hit - letters) : -1;
}

constexpr int STANDARD_KING_FILE = 4;

// The rook of colour on its back rank farthest out on one side of the king; -1 for none.
int outermost_rook(const Position& pos, int colour, bool king_side) {
    const int k = pos.king_sq[colour];
    const Bitboard rooks = pos.bb[piece_code(ROOK, colour)];
    int found = -1;
    for (int file = file_of(k) + (king_side ? 1 : -1); file >= 0 && file <= 7; file += king_side ? 1 : -1)
        if (rooks & bit_mask[make_square(file, rank_of(k))]) found = make_square(file, rank_of(k));
    return found;
}

// The castling field: "K" and "Q" name the outermost rook on that side of the king (X-FEN,
// which the standard "KQkq" is a case of), a file letter names the rook on that file
// (Shredder-FEN, and X-FEN for an inner rook). A right needs its king and rook on their back
// rank, and outside a Chess960 game the king on e and the rook in the corner; others are
// dropped. Returns the rights and fills the rook squares and the FEN form.
int read_castle_rights(Position& pos, const char*& p) {
    const bool chess960 = pos.castle_notation != CASTLE_AS_KING_MOVE;
    CastlingRules& rules = pos.castling;
    rules.shredder_fen = 0;
    int castle = 0;
    for (; is_letter(*p); ++p) {
        const int colour = *p < 'a' ? WHITE : BLACK;
        const char letter = char(*p | 0x20);
        const int k = pos.king_sq[colour];
        if (!(pos.bb[piece_code(KING, colour)] & bit_mask[k]) || rank_of(k) != back_rank(colour)) continue;
        bool king_side;
        int rook;
        if (letter == 'k' || letter == 'q') {
            king_side = letter == 'k';
            rook = outermost_rook(pos, colour, king_side);
        } else if (letter >= 'a' && letter <= 'h' && letter - 'a' != file_of(k)) {
            king_side = letter - 'a' > file_of(k);
            rook = make_square(letter - 'a', back_rank(colour));
            if (!(pos.bb[piece_code(ROOK, colour)] & bit_mask[rook])) continue;
            if (rook == outermost_rook(pos, colour, king_side)) rules.shredder_fen = 1;
        } else {
            continue;
        }
        if (rook < 0) continue;
        if (!chess960 && (file_of(k) != STANDARD_KING_FILE || file_of(rook) != (king_side ? 7 : 0))) continue;
        const int index = castle_right_index(colour, king_side);
        castle |= 1 << index;
        rules.rook_sq[index] = uint8_t(rook);
    }
    return castle;
}

// What castling with each right needs, and the rights that moves from and to the king's and
// the rooks' squares take away.
void build_castling_rules(Position& pos, int castle) {
    CastlingRules& rules = pos.castling;
    std::memset(rules.mask, 0xFF, sizeof rules.mask);
    for (int index = 0; index < 4; ++index) {
        rules.must_be_empty[index] = rules.king_path[index] = 0;
        if (!(castle & 1 << index)) {
            rules.rook_sq[index] = 0;
            continue;
        }
        const int colour = index < 2 ? WHITE : BLACK;
        const bool king_side = index % 2 == 0;
        const int k = pos.king_sq[colour], rook = rules.rook_sq[index];
        const int king_to = make_square(castle_king_file(king_side), back_rank(colour));
        const int rook_to = make_square(castle_rook_file(king_side), back_rank(colour));
        const Bitboard own = bit_mask[k] | bit_mask[rook];
        // A king that stays on its square is tested there too: the rook may have shielded it.
        rules.king_path[index] = between[k][king_to] | bit_mask[king_to];
        rules.must_be_empty[index] = (rules.king_path[index] | between[rook][rook_to] | bit_mask[rook_to]) & ~own;
        rules.mask[k] &= uint8_t(~(3 << castle_right_index(colour, true)));
        rules.mask[rook] &= uint8_t(~(1 << index));
    }
}

// An en-passant square stands only behind an enemy pawn that can just have made its double
// push, and only when a pawn of the side to move can take there.
bool sound_ep_square(const Position& pos, const PlyState& root, int sq) {
    int us = root.side, them = root.xside;
    int pushed = us == WHITE ? sq - 8 : sq + 8;
    if (rank_of(sq) != (us == WHITE ? 5 : 2)) return false;
    if (pos.bb[BB_OCCUPIED] & bit_mask[sq]) return false;
    if (!(pos.bb[piece_code(PAWN, them)] & bit_mask[pushed])) return false;
    return (pawn_attacks[them][sq] & pos.bb[piece_code(PAWN, us)]) != 0;
}

// The positions the board routines cannot handle: anything but one king a side, pawns on
// the back ranks, more than sixteen men or eight pawns a side (the evaluation's tables stop
// at eight), the side not to move in check, or two knights and pawns checking at once (no
// move can lead there, and evasions assume one).
bool sound_position(const Position& pos, const PlyState& root) {
    if (popcount(pos.bb[piece_code(KING, WHITE)]) != 1 || popcount(pos.bb[piece_code(KING, BLACK)]) != 1)
        return false;
    if ((pos.bb[piece_code(PAWN, WHITE)] | pos.bb[piece_code(PAWN, BLACK)]) & (RANK_1 | RANK_8)) return false;
    if (popcount(pos.bb[BB_WHITE]) > 16 || popcount(pos.bb[BB_BLACK]) > 16) return false;
    if (popcount(pos.bb[piece_code(PAWN, WHITE)]) > 8 || popcount(pos.bb[piece_code(PAWN, BLACK)]) > 8) return false;
    int us = root.side, them = root.xside;
    if (square_attacked(pos, pos.king_sq[them], them, pos.bb[BB_OCCUPIED])) return false;
    int k = pos.king_sq[us];
    Bitboard leapers = (knight_attacks[k] & pos.bb[piece_code(KNIGHT, them)]) |
                       (pawn_attacks[us][k] & pos.bb[piece_code(PAWN, them)]);
    return popcount(leapers) <= 1;
}

// The board and side fields as FEN writes them: eight ranks of exactly eight squares, each a
// piece letter or one digit 1..8 for a run of empty squares, then "w" or "b". The reader
// would make some board of anything else, and not the one the sender meant.
bool sound_fen_text(const char* p) {
    for (int rank = 0; rank < 8; ++rank) {
        if (rank > 0 && *p++ != '/') return false;
        int squares = 0;
        bool after_digit = false;
        for (; *p && *p != '/' && *p != ' '; ++p) {
            if (*p >= '1' && *p <= '8' && !after_digit) {
                squares += *p - '0';
                after_digit = true;
            } else if (type_of_letter(*p) >= 0) {
                ++squares;
                after_digit = false;
            } else {
                return false;
            }
            if (squares > 8) return false;
        }
        if (squares != 8) return false;
    }
    return p[0] == ' ' && (p[1] == 'w' || p[1] == 'b') && (p[2] == ' ' || p[2] == '\0');
}

}  // namespace

void read_fen(Position& pos, PlyState& root, const char* text) {
    std::memset(pos.board, 0, sizeof pos.board);
    std::memset(pos.bb, 0, sizeof pos.bb);
    std::memset(pos.piece_count, 0, sizeof pos.piece_count);
    pos.piece_types[BLACK] &= ~31;
    pos.piece_types[WHITE] &= ~31;
    root.key = root.pawn_key = 0;
    root.piece_mat[0] = root.piece_mat[1] = root.pawn_mat[0] = root.pawn_mat[1] = 0;
    root.ep_sq = root.castle = root.check = 0;

    const char* p = text;
    int pieces[2] = {0, 0}, pawns[2] = {0, 0};
    for (int rank = 7; rank >= 0; --rank) {
        int file = 0;
        for (; file <= 7 && *p; ++file, ++p) {
            if (is_digit(*p)) {
                file += number_at(p) - 1;
                continue;
            }
            int type = type_of_letter(*p);
            if (type < 0) continue;
            int colour = *p < 'a' ? WHITE : BLACK;
            int code = piece_code(type, colour), sq = make_square(file, rank);
            pos.board[sq] = uint8_t(code);
            pos.bb[code] |= bit_mask[sq];
            pos.bb[BB_BLACK + colour] |= bit_mask[sq];
            root.key ^= zobrist_piece[code][sq];
            pos.piece_count[code] += 1;
            pos.piece_types[colour] |= piece_type_bit[type];
            if (type == KING) pos.king_sq[colour] = uint8_t(sq);
            if (type == PAWN) {
                root.pawn_key ^= zobrist_piece[code][sq];
                pawns[colour] += piece_value[code];
            } else {
                pieces[colour] += piece_value[code];
            }
        }
        if (file > 7 && *p) ++p;
    }
    pos.bb[BB_OCCUPIED] = pos.bb[BB_BLACK] | pos.bb[BB_WHITE];
    pos.bb[BB_EMPTY] = ~pos.bb[BB_OCCUPIED];

    int us = *p == 'w' ? WHITE : BLACK;
    if (us == BLACK) root.key ^= SIDE_KEY;
    if (*p) ++p;
    root.side = us;
    root.xside = us ^ 1;
    pos.game.start_side = us;
    root.piece_mat[0] = pieces[us];
    root.piece_mat[1] = pieces[us ^ 1];
    root.pawn_mat[0] = pawns[us];
    root.pawn_mat[1] = pawns[us ^ 1];

    if (*p) ++p;
    int castle = 0;
    if (*p == '-')
        ++p;
    else
        castle = read_castle_rights(pos, p);
    build_castling_rules(pos, castle);
    root.castle = uint8_t(castle);
    root.key ^= zobrist_castle[root.castle];

    if (*p) ++p;
    if (*p == '-') {
        ++p;
    } else if (*p >= 'a' && *p <= 'h' && p[1] >= '1' && p[1] <= '8') {
        int sq = make_square(*p - 'a', p[1] - '1');
        if (sound_ep_square(pos, root, sq)) {
            root.ep_sq = uint8_t(sq);
            root.key ^= zobrist_ep[file_of(sq)];
        }
        p += 2;
    } else {
        while (*p && *p != ' ') ++p;
    }

    if (*p) ++p;
    root.fifty = number_at(p);
    p = skip_digits(p);
    if (*p) ++p;
    int fullmove = number_at(p);
    pos.game.fullmove = fullmove > 0 ? fullmove : 1;

    root.pinned = root.pinners = 0;
    int k = pos.king_sq[us];
    find_pins_and_checks(pos, root);
    if ((pawn_attacks[us][k] & pos.bb[piece_code(PAWN, us ^ 1)]) ||
        (knight_attacks[k] & pos.bb[piece_code(KNIGHT, us ^ 1)]))
        root.check += 1;
}

bool set_position(Position& pos, const char* text) {
    if (std::strlen(text) > size_t(FEN_MAX) || !sound_fen_text(text)) return false;
    // Read into a scratch record first, so that a refused text leaves the position as it was.
    static Position scratch;
    static PlyState root;
    root = pos.ply[0];
    scratch.castle_notation = pos.castle_notation;
    read_fen(scratch, root, text);
    if (!sound_position(scratch, root)) return false;

    std::memcpy(pos.board, scratch.board, sizeof pos.board);
    std::memcpy(pos.bb, scratch.bb, sizeof pos.bb);
    std::memcpy(pos.king_sq, scratch.king_sq, sizeof pos.king_sq);
    std::memcpy(pos.piece_count, scratch.piece_count, sizeof pos.piece_count);
    pos.castling = scratch.castling;
    for (int c = 0; c < 2; ++c)
        pos.piece_types[c] = uint8_t((pos.piece_types[c] & ~31) | (scratch.piece_types[c] & 31));
    pos.ply[0] = root;
    pos.game.fullmove = scratch.game.fullmove;
    pos.game.start_side = scratch.game.start_side;

    std::strcpy(pos.game.start_fen, text);
    pos.game.count = 0;
    pos.ply[0].null_move = 0;
    // The stored evaluation belonged to the previous position.
    pos.ply[0].eval_valid = 0;
    pos.ply[0].eval_busy = 0;
    for (int i = 1; i < MAX_PLY; ++i) pos.ply[i].side = pos.ply[0].side ^ (i & 1);
    pos.ply[0].move_list = pos.move_stack;
    pos.game.keys[0] = pos.ply[0].key;
    return true;
}

void write_fen(const Position& pos, const PlyState& p, char* out) {
    char* o = out;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            const int sq = make_square(file, rank);
            if (!(pos.bb[BB_OCCUPIED] & bit_mask[sq])) {
                ++gap;
                continue;
            }
            if (gap) *o++ = char('0' + gap);
            gap = 0;
            *o++ = "kKqQrRbBnNpP"[pos.board[sq]];
        }
        if (gap) *o++ = char('0' + gap);
        if (rank) *o++ = '/';
    }
    *o++ = ' ';
    *o++ = p.side == WHITE ? 'w' : 'b';
    *o++ = ' ';
    if (!p.castle) *o++ = '-';
    for (int index = 0; index < 4; ++index) {
        if (!(p.castle & 1 << index)) continue;
        const int colour = index < 2 ? WHITE : BLACK;
        const bool king_side = index % 2 == 0;
        const int rook = pos.castling.rook_sq[index];
        char letter = char('a' + file_of(rook));
        if (!pos.castling.shredder_fen && rook == outermost_rook(pos, colour, king_side))
            letter = king_side ? 'k' : 'q';
        *o++ = colour == WHITE ? char(letter - 'a' + 'A') : letter;
    }
    *o++ = ' ';
    if (p.ep_sq) {
        *o++ = char('a' + file_of(p.ep_sq));
        *o++ = char('1' + rank_of(p.ep_sq));
    } else {
        *o++ = '-';
    }
    const int fullmove = pos.game.fullmove + (pos.game.count + (pos.game.start_side == BLACK)) / 2;
    std::snprintf(o, FEN_MAX + 1 - size_t(o - out), " %d %d", p.fifty, fullmove);
}
