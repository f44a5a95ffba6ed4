// Moves as text: coordinate notation for both protocols, short algebraic notation, and
// finding and playing the legal move a text names.
#include "board/movetext.h"

#include <strings.h>

#include <cstring>

#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"

namespace {

// Indexed by move_promo, so the letters must keep the order of the promotion codes.
constexpr const char* PROMO_LETTERS = "QRBN";
// Each piece has its lower case letter at the even index and its capital at the next, so piece | 1
// gives the capital for both colours: 2 and 3 both lead to 'Q'.
constexpr const char* PIECE_LETTERS = "kKqQrRbBnNpP";

constexpr int SAN_FILE = 1;
constexpr int SAN_RANK = 2;
constexpr int SAN_CHECK = 4;
constexpr int SAN_MATE = 8;

// Writes five bytes, the closing zero included: 12 and 28 become "e2e4".
void write_squares(int from, int to, char* out) {
    out[0] = char('a' + file_of(from));
    out[1] = char('1' + rank_of(from));
    out[2] = char('a' + file_of(to));
    out[3] = char('1' + rank_of(to));
    out[4] = 0;
}

const char* castle_word(Move move) { return castles_king_side(move_to(move)) ? "O-O" : "O-O-O"; }

int rook_square(const Position& pos, Move castling) {
    // Taking MV_CASTLE off the piece field leaves the side, which together with the king's arrival
    // square identifies the rook.
    return castle_rook_square(pos.castling, move_piece(castling) - MV_CASTLE, move_to(castling));
}

}  // namespace

void move_to_text(const Position& pos, Move move, char* out) {
    if (move == NO_MOVE) {
        std::strcpy(out, "0000");
        return;
    }
    int from = move_from(move), to = move_to(move);
    if (is_castle(move)) {
        const uint8_t notation = pos.castle_notation;
        if (notation == CASTLE_AS_WORDS) {
            std::strcpy(out, castle_word(move));
            return;
        }
        const int files = file_of(to) - file_of(from);
        // A castling that moves the king less than two files would read like a king step, or like
        // no move at all. A king going from f1 to g1 with its rook on h1 is therefore written
        // "f1h1", while e1 to g1 stays "e1g1".
        if (notation == CASTLE_AS_ROOK_CAPTURE || (files < 2 && files > -2)) to = rook_square(pos, move);
    }
    write_squares(from, to, out);
    int n = 4;
    if (is_promotion(move)) out[n++] = PROMO_LETTERS[move_promo(move)];
    out[n] = 0;
}

void move_to_uci_text(const Position& pos, Move move, char* out) {
    move_to_text(pos, move, out);
    text_to_uci_case(out);
}

void text_to_uci_case(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text - 'A' + 'a');
}

// Tries the move's usual text first, then, for castling only, the other spellings. Case is
// ignored, so "e7e8q" matches "e7e8Q". The buffer is enough for the longest form, "O-O-O" with its
// zero.
bool move_named_by(const Position& pos, Move move, const char* text) {
    char own[8];
    move_to_text(pos, move, own);
    if (strcasecmp(own, text) == 0) return true;
    if (!is_castle(move)) return false;
    write_squares(move_from(move), move_to(move), own);
    if (strcasecmp(own, text) == 0) return true;
    write_squares(move_from(move), rook_square(pos, move), own);
    return strcasecmp(own, text) == 0 || strcasecmp(castle_word(move), text) == 0;
}

// Scans p's list for men of the same kind that reach the same square, then plays the move to learn
// whether it checks or mates, and takes it back before writing the text.
void move_to_san(Position& pos, PlyState& p, Move move, char* out) {
    const int from = move_from(move), to = move_to(move), piece = move_piece(move);
    const bool capture = is_capture(move);
    int flags = 0;

    bool rivals = false;
    for (const MoveEntry* m = p.move_list; m < child_of(p).move_list; ++m) {
        Move other = m->move;
        // Moves from the same square are the move itself or its other promotions, not rivals.
        if (move_to(other) != to || move_from(other) == from || move_piece(other) != piece) continue;
        rivals = true;
        if (rank_of(move_from(other)) == rank_of(from)) flags |= SAN_FILE;
        if (file_of(move_from(other)) == file_of(from)) flags |= SAN_RANK;
    }
    // Rivals sharing neither rank nor file still need telling apart, and the file is preferred:
    // knights on b1 and f3 give "Nbd2". Rooks on a1 and a5 share the file, so the rank is used:
    // "R1a3".
    if (rivals && !(flags & (SAN_FILE | SAN_RANK))) flags |= SAN_FILE;

    make_move(pos, p, move);
    PlyState& child = child_of(p);
    if (child.check) {
        flags |= SAN_CHECK;
        // An empty list returns its own start, which means mate. The evasions are written from the
        // child's move_list on, behind p's moves, so the list being scanned by a caller survives.
        if (gen_evasions(pos, child, child.move_list) == child.move_list) flags |= SAN_MATE;
    }
    unmake_move(pos, p, move);

    char* o = out;
    if (is_castle(move)) {
        std::strcpy(o, castle_word(move));
        o += std::strlen(o);
    } else if (is_promotion(move) || type_of(piece) == PAWN) {
        *o++ = char('a' + file_of(from));
        // Without a capture the file already written is also the arrival file, so only the rank
        // follows: "e4" against "exd5".
        if (capture) {
            *o++ = 'x';
            *o++ = char('a' + file_of(to));
        }
        *o++ = char('1' + rank_of(to));
        if (is_promotion(move)) {
            *o++ = '=';
            *o++ = PROMO_LETTERS[move_promo(move)];
        }
    } else {
        *o++ = PIECE_LETTERS[piece | 1];
        // With both flags set the file comes before the rank, giving the full square of departure.
        if (flags & SAN_FILE) *o++ = char('a' + file_of(from));
        if (flags & SAN_RANK) *o++ = char('1' + rank_of(from));
        if (capture) *o++ = 'x';
        *o++ = char('a' + file_of(to));
        *o++ = char('1' + rank_of(to));
    }
    if (flags & SAN_MATE)
        *o++ = '#';
    else if (flags & SAN_CHECK)
        *o++ = '+';
    *o = 0;
}

namespace {
// A move's text as compared: without check marks, annotations and the '=' of a promotion,
// castling with letters and the promoted piece in upper case; false when it does not fit.
bool san_key(const char* text, char* out, size_t size) {
    size_t n = 0;
    for (const char* c = text; *c && !std::strchr("+#!?", *c); ++c) {
        if (*c == '=') continue;
        // Keeps one byte free for the closing zero; a text too long for the buffer is refused, not
        // cut short.
        if (n + 1 >= size) return false;
        out[n++] = *c == '0' ? 'O' : *c;
    }
    // A letter straight after a rank digit at the end can only be a promotion piece, so "e8=q+"
    // and "e8Q" both become "e8Q".
    if (n >= 3 && std::strchr("qrbn", out[n - 1]) && out[n - 2] >= '1' && out[n - 2] <= '8')
        out[n - 1] = char(out[n - 1] - 'a' + 'A');
    out[n] = 0;
    return n > 0;
}
}  // namespace

// Writes every legal move as short algebraic text and compares the reduced forms. Coordinates are
// tried only after the whole list has failed, so a short algebraic match goes first.
Move move_from_san(Position& pos, PlyState& p, const char* text) {
    char wanted[16], own[16], san[16];
    if (!san_key(text, wanted, sizeof wanted)) return NO_MOVE;
    MoveEntry* const end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        move_to_san(pos, p, m->move, san);
        if (san_key(san, own, sizeof own) && std::strcmp(own, wanted) == 0) return m->move;
    }
    for (MoveEntry* m = p.move_list; m < end; ++m)
        if (move_named_by(pos, m->move, text)) return m->move;
    return NO_MOVE;
}

int FAdvance(Position& pos, const char* text) {
    PlyState& root = pos.ply[0];
    // The record ends at its last slot; a move beyond it is refused like an illegal one.
    const MoveEntry* found = nullptr;
    // With a full record no list is generated, found stays null and the refusal below handles both
    // cases.
    if (pos.game.count < GAME_MAX_MOVES) {
        MoveEntry* end = generate_all(pos, root);
        for (MoveEntry* m = root.move_list; m < end && !found; ++m)
            if (move_named_by(pos, m->move, text)) found = m;
    }
    if (!found) {
        output_diag("we have a problem FAdvance failed for %s", text);
        return 0;
    }
    advance_root(pos, *found);
    return 1;
}

void advance_root(Position& pos, MoveEntry played) {
    PlyState& root = pos.ply[0];
    const int n = pos.game.count;
    make_move(pos, root, played.move);
    // The position after the move becomes the new root. The copy also brings along values meant
    // for ply 1, so the list start is put back to the bottom of the move stack, and the sides of
    // the later plies are set again to alternate from the new root.
    root = pos.ply[1];
    root.null_move = 0;
    for (int i = 1; i < MAX_PLY; ++i) pos.ply[i].side = root.side ^ (i & 1);
    root.move_list = pos.move_stack;
    pos.game.moves[n] = played;
    pos.game.count = n + 1;
    // There is one key more than there are moves: keys[i + 1] belongs to the position after
    // moves[i].
    pos.game.keys[n + 1] = root.key;
}
