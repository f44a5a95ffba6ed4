#include "board/movetext.h"

#include <strings.h>

#include <cstring>

#include "board/makemove.h"
#include "board/movegen.h"
#include "frame/output.h"

namespace {

constexpr const char* PROMO_LETTERS = "QRBN";
constexpr const char* PIECE_LETTERS = "kKqQrRbBnNpP";

constexpr int SAN_FILE = 1;
constexpr int SAN_RANK = 2;
constexpr int SAN_CHECK = 4;
constexpr int SAN_MATE = 8;

}  // namespace

void move_to_text(Move move, char* out) {
    if (move == NO_MOVE) {
        std::strcpy(out, "0000");
        return;
    }
    int from = move_from(move), to = move_to(move);
    out[0] = char('a' + file_of(from));
    out[1] = char('1' + rank_of(from));
    out[2] = char('a' + file_of(to));
    out[3] = char('1' + rank_of(to));
    int n = 4;
    if (is_promotion(move)) out[n++] = PROMO_LETTERS[move_promo(move)];
    out[n] = 0;
}

void move_to_uci_text(Move move, char* out) {
    move_to_text(move, out);
    text_to_uci_case(out);
}

void text_to_uci_case(char* text) {
    for (; *text; ++text)
        if (*text >= 'A' && *text <= 'Z') *text = char(*text - 'A' + 'a');
}

void move_to_san(Position& pos, PlyState& p, Move move, char* out) {
    const int from = move_from(move), to = move_to(move), piece = move_piece(move);
    const bool capture = is_capture(move);
    int flags = 0;

    bool rivals = false;
    for (const MoveEntry* m = p.move_list; m < (&p)[1].move_list; ++m) {
        Move other = m->move;
        if (move_to(other) != to || move_from(other) == from || move_piece(other) != piece) continue;
        rivals = true;
        if (rank_of(move_from(other)) == rank_of(from)) flags |= SAN_FILE;
        if (file_of(move_from(other)) == file_of(from)) flags |= SAN_RANK;
    }
    if (rivals && !(flags & (SAN_FILE | SAN_RANK))) flags |= SAN_FILE;

    make_move(pos, p, move);
    PlyState& child = (&p)[1];
    if (child.check) {
        flags |= SAN_CHECK;
        if (gen_evasions(pos, child, child.move_list) == child.move_list) flags |= SAN_MATE;
    }
    unmake_move(pos, p, move);

    char* o = out;
    if (is_castle(move)) {
        std::strcpy(o, file_of(to) == 6 ? "O-O" : "O-O-O");
        o += std::strlen(o);
    } else if (is_promotion(move) || type_of(piece) == PAWN) {
        *o++ = char('a' + file_of(from));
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

int FAdvance(Position& pos, const char* text) {
    PlyState& root = pos.ply[0];
    const char* alternative = "";
    if (strcasecmp(text, "o-o") == 0)
        alternative = root.side == WHITE ? "e1g1" : "e8g8";
    else if (strcasecmp(text, "o-o-o") == 0)
        alternative = root.side == WHITE ? "e1c1" : "e8c8";

    // The record ends at its last slot; a move beyond it is refused like an illegal one.
    const MoveEntry* found = nullptr;
    if (pos.game.count < GAME_MAX_MOVES) {
        MoveEntry* end = generate_all(pos, root);
        char move_text[8];
        for (MoveEntry* m = root.move_list; m < end && !found; ++m) {
            move_to_text(m->move, move_text);
            if (strcasecmp(move_text, text) == 0 || strcasecmp(move_text, alternative) == 0) found = m;
        }
    }
    if (!found) {
        output_diag("we have a problem FAdvance failed for %s", text);
        return 0;
    }

    const MoveEntry played = *found;
    const int n = pos.game.count;
    make_move(pos, root, played.move);
    root = pos.ply[1];
    root.null_move = 0;
    for (int i = 1; i < MAX_PLY; ++i) pos.ply[i].side = root.side ^ (i & 1);
    root.move_list = pos.move_stack;
    pos.game.moves[n] = played;
    pos.game.count = n + 1;
    pos.game.keys[n + 1] = root.key;
    return 1;
}
