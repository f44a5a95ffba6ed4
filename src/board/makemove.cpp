// Making and unmaking moves and null moves, with the keys, occupancy, pins and checks kept up
// to date incrementally, and the game's key history for the repetition test.
#include "board/makemove.h"

#include "board/attacks.h"
#include "board/zobrist.h"

namespace {

// Plays moves on one shared board while each ply keeps its own record. make_move changes the board
// in place and writes the new key, material, rights, pins and checks into the child record,
// leaving the parent's state intact apart from its move field. Unmaking therefore restores just
// the board and the game's key count, and must be given the same record and move, last made first.
// Piece counts change before clear_type_bit_if_gone looks at them, and occupancy is rebuilt before
// pins_and_checks reads it.
inline void clear_type_bit_if_gone(Position& pos, int code) {
    if (pos.piece_count[code] == 0) pos.piece_types[colour_of(code)] &= uint8_t(~piece_type_bit[type_of(code)]);
}

// keys[0] is the starting position, so count is the number of plies made and keys[count] is the
// position on the board. Taking a ply back just lowers count.
inline void history_push(Position& pos, uint64_t key) {
    pos.game.count += 1;
    pos.game.keys[pos.game.count] = key;
}

// Derived from the two colour sets, so it must run after both are final.
inline void update_occupancy(Position& pos) {
    pos.bb[BB_OCCUPIED] = pos.bb[BB_BLACK] | pos.bb[BB_WHITE];
    pos.bb[BB_EMPTY] = ~pos.bb[BB_OCCUPIED];
}

// The rook lands next to the king on the inner side: f1 for a king on g1, d1 for a king on c1.
inline int castle_rook_to(int king_to) { return castles_king_side(king_to) ? king_to - 1 : king_to + 1; }

// King and rook are lifted and then set down, since in Chess960 their squares may overlap (a
// king that stays on g1, a rook standing on the king's destination).
inline void shift_castling_men(Position& pos, int us, int king_from, int king_to, int rook_from, int rook_to) {
    const int king = piece_code(KING, us), rook = piece_code(ROOK, us);
    pos.board[king_from] = pos.board[rook_from] = 0;
    pos.board[king_to] = uint8_t(king);
    pos.board[rook_to] = uint8_t(rook);
    // If the king stays on its square, the two bits cancel and the set is unchanged, as it should
    // be.
    pos.bb[king] ^= bit_mask[king_from] ^ bit_mask[king_to];
    pos.bb[rook] ^= bit_mask[rook_from] ^ bit_mask[rook_to];
    Bitboard& men = pos.bb[BB_BLACK + us];
    men = (men & ~(bit_mask[king_from] | bit_mask[rook_from])) | bit_mask[king_to] | bit_mask[rook_to];
    pos.king_sq[us] = uint8_t(king_to);
}

// The fields every child record starts from, shared by the real and the null move.
inline void begin_child(const PlyState& p, PlyState& c) {
    c.ep_sq = 0;
    c.check = 0;
    c.null_move = 0;
    c.eval_valid = 0;
    c.eval_busy = 0;
    c.side = p.xside;
    c.xside = p.side;
    c.key = p.key ^ SIDE_KEY;
    // An en-passant right lasts one ply, so the parent's file key is taken out again here.
    if (p.ep_sq) c.key ^= zobrist_ep[p.ep_sq & 7];
    c.pawn_key = p.pawn_key;
    // Index 0 is the side to move and index 1 the other side, so the totals swap places with every
    // ply.
    c.piece_mat[0] = p.piece_mat[1];
    c.piece_mat[1] = p.piece_mat[0];
    c.pawn_mat[0] = p.pawn_mat[1];
    c.pawn_mat[1] = p.pawn_mat[0];
}

// Inlined into make, which runs it at every node.
inline void pins_and_checks(Position& pos, PlyState& p) {
    int us = p.side, them = p.xside;
    int k = pos.king_sq[us];
    Bitboard queens = pos.bb[piece_code(QUEEN, them)];
    // Sliders that would reach the king on an empty board; what stands between then decides
    // between check, pin and nothing.
    Bitboard candidates = (rook_pseudo[k] & (pos.bb[piece_code(ROOK, them)] | queens)) |
                          (bishop_pseudo[k] & (pos.bb[piece_code(BISHOP, them)] | queens));
    Bitboard pinned = 0, pinners = 0;
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    for (; candidates; candidates &= candidates - 1) {
        int s = lsb(candidates);
        Bitboard blockers = between[s][k] & occ;
        if (!blockers) {
            // Adds to what the caller left in check: 1 stands for a knight or pawn check and 2 for
            // each slider. A discovered check that also comes from the moved knight gives 3, and
            // two sliders give 4.
            p.check += 2;
        } else if (!(blockers & (blockers - 1)) && (blockers & pos.bb[BB_BLACK + us])) {
            // Exactly one man stands between, and it belongs to the king's side. With two
            // blockers, or an enemy man as the blocker, nothing is recorded.
            pinned |= blockers;
            pinners |= bit_mask[s];
        }
    }
    p.pinned = pinned;
    p.pinners = pinners;
}

}  // namespace

// For callers outside the move loop. It finds slider checks only and adds to p.check, so the
// caller clears that field first and accounts for knights and pawns itself, as read_fen does.
void find_pins_and_checks(Position& pos, PlyState& p) { pins_and_checks(pos, p); }

void make_move(Position& pos, PlyState& p, Move move) {
    PlyState& c = child_of(p);
    const int us = p.side, them = p.xside;
    const int from = move_from(move), to = move_to(move);
    const int piece = move_piece(move), captured = move_captured(move);

    p.move = move;
    begin_child(p, c);
    c.fifty = p.fifty + 1;
    // The king's square clears both rights of its side and a castling rook's square clears one;
    // other squares keep all. Masking with `to` as well drops the right when that rook is captured
    // at home. With all four rights (15), a white king move leaves 12.
    c.castle = uint8_t(p.castle & pos.castling.mask[from] & pos.castling.mask[to]);
    c.key ^= zobrist_castle[p.castle] ^ zobrist_castle[c.castle];

    // Final for ordinary moves. Promotion replaces the pawn on `to` below, and castling rewrites
    // its squares in shift_castling_men, which also restores a king that did not leave its square
    // and was just erased here.
    pos.board[to] = pos.board[from];
    pos.board[from] = 0;

    if (captured) {
        c.fifty = 0;
        c.captured_value = piece_value[captured];
        c.capture_sq = to;
        int victim = captured, sq = to;
        if (captured >= EP_CAPTURE) {
            victim = piece_code(PAWN, them);
            // The pawn taken en passant stands behind the target: White moving to e6 (44) removes
            // the pawn on e5 (36). Its square must be emptied separately, while an ordinary victim
            // was already overwritten.
            sq = us == WHITE ? to - 8 : to + 8;
            pos.board[sq] = 0;
        }
        pos.bb[victim] ^= bit_mask[sq];
        pos.bb[BB_BLACK + them] ^= bit_mask[sq];
        c.key ^= zobrist_piece[victim][sq];
        if (type_of(victim) == PAWN) {
            // The victim belongs to the side now to move, hence index 0; a promotion below changes
            // index 1, the mover's.
            c.pawn_mat[0] -= 100;
            c.pawn_key ^= zobrist_piece[victim][sq];
        } else {
            c.piece_mat[0] -= piece_value[victim];
        }
        pos.piece_count[victim] -= 1;
        clear_type_bit_if_gone(pos, victim);
    } else {
        // capture_sq is not reset, so it has meaning only when captured_value is not zero.
        c.captured_value = 0;
    }

    const Bitboard path = bit_mask[from] | bit_mask[to];
    const int their_king = pos.king_sq[them];
    if (piece < MV_CASTLE) {
        pos.bb[piece] ^= path;
        pos.bb[BB_BLACK + us] ^= path;
        uint64_t keys = zobrist_piece[piece][from] ^ zobrist_piece[piece][to];
        c.key ^= keys;
        switch (type_of(piece)) {
        case KING: pos.king_sq[us] = uint8_t(to); break;
        case KNIGHT:
            // Only knight and pawn checks are noted here; those by sliders, discovered ones
            // included, are found by pins_and_checks at the end.
            if (knight_attacks[to] & bit_mask[their_king]) c.check = 1;
            break;
        case PAWN:
            c.fifty = 0;
            c.pawn_key ^= keys;
            if (to - from == 16 || from - to == 16) {
                int passed = (from + to) / 2;
                // After e2-e4 (12 to 28) the passed square is e3 (20), and it is recorded only if
                // a black pawn stands on d4 or f4. Otherwise the key would differ from that of the
                // same position reached without a double push, and is_repetition would miss it.
                if (pawn_attacks[us][passed] & pos.bb[piece_code(PAWN, them)]) {
                    c.ep_sq = uint8_t(passed);
                    c.key ^= zobrist_ep[passed & 7];
                }
            }
            if (pawn_attacks[us][to] & bit_mask[their_king]) c.check = 1;
            break;
        default: break;
        }
    } else if (piece < MV_PROMOTE) {
        const int king = piece_code(KING, us), rook = piece_code(ROOK, us);
        // `to` is where the king lands, not the rook's square; the rook's start comes from the
        // castling rules, since in Chess960 it varies.
        const int rook_from = castle_rook_square(pos.castling, us, to), rook_to = castle_rook_to(to);
        shift_castling_men(pos, us, from, to, rook_from, rook_to);
        c.key ^= zobrist_piece[king][from] ^ zobrist_piece[king][to];
        c.key ^= zobrist_piece[rook][rook_from] ^ zobrist_piece[rook][rook_to];
    } else {
        const int pawn = piece_code(PAWN, us);
        pos.bb[pawn] ^= bit_mask[from];
        pos.bb[BB_BLACK + us] ^= path;
        c.fifty = 0;
        c.pawn_mat[1] -= 100;
        c.key ^= zobrist_piece[pawn][from];
        c.pawn_key ^= zobrist_piece[pawn][from];
        pos.piece_count[pawn] -= 1;
        clear_type_bit_if_gone(pos, pawn);
        constexpr int PROMO_TYPE[4] = {QUEEN, ROOK, BISHOP, KNIGHT};
        const int type = PROMO_TYPE[move_promo(move)];
        const int man = piece_code(type, us);
        pos.bb[man] ^= bit_mask[to];
        pos.board[to] = uint8_t(man);
        c.piece_mat[1] += piece_value[man];
        c.key ^= zobrist_piece[man][to];
        pos.piece_count[man] += 1;
        pos.piece_types[us] |= uint8_t(piece_type_bit[type]);
        if (type == KNIGHT && (knight_attacks[to] & bit_mask[their_king])) c.check = 1;
    }

    // The key must be complete by now, as later repetition tests compare against this copy.
    history_push(pos, c.key);
    update_occupancy(pos);
    pins_and_checks(pos, c);
}

void unmake_move(Position& pos, PlyState& p, Move move) {
    const int us = p.side, them = p.xside;
    const int from = move_from(move), to = move_to(move);
    const int piece = move_piece(move), captured = move_captured(move);
    const Bitboard path = bit_mask[from] | bit_mask[to];

    if (piece < MV_CASTLE) {
        pos.board[from] = uint8_t(piece);
        pos.board[to] = 0;
        pos.bb[piece] ^= path;
        pos.bb[BB_BLACK + us] ^= path;
        if (type_of(piece) == KING) pos.king_sq[us] = uint8_t(from);
    } else if (piece < MV_PROMOTE) {
        // The king may end where it or the rook began, so `to` is not simply emptied.
        shift_castling_men(pos, us, to, from, castle_rook_to(to), castle_rook_square(pos.castling, us, to));
    } else {
        const int pawn = piece_code(PAWN, us);
        // The promoted man is read from the board, so this must come before the square is emptied.
        const int man = pos.board[to];
        pos.board[from] = uint8_t(pawn);
        pos.board[to] = 0;
        pos.bb[man] ^= bit_mask[to];
        pos.piece_count[man] -= 1;
        clear_type_bit_if_gone(pos, man);
        pos.bb[pawn] ^= bit_mask[from];
        pos.bb[BB_BLACK + us] ^= path;
        pos.piece_count[pawn] += 1;
        pos.piece_types[us] |= uint8_t(PT_PAWN);
    }

    // The victim returns after the mover has left, because the branches above empty or refill
    // `to`. Done earlier, an ordinary victim would be wiped off the board array.
    if (captured) {
        int victim = captured, sq = to;
        if (captured >= EP_CAPTURE) {
            victim = piece_code(PAWN, them);
            sq = us == WHITE ? to - 8 : to + 8;
        }
        pos.board[sq] = uint8_t(victim);
        pos.bb[victim] ^= bit_mask[sq];
        pos.bb[BB_BLACK + them] ^= bit_mask[sq];
        pos.piece_count[victim] += 1;
        pos.piece_types[them] |= uint8_t(piece_type_bit[type_of(victim)]);
    }

    pos.game.count -= 1;
    update_occupancy(pos);
}

// The men stay where they are, so occupancy needs no update, but pins must be found anew for the
// other king. Setting fifty to 0 keeps is_repetition from looking back past the null move. The
// child shares the parent's move_list pointer, so moves written there land on the parent's.
void make_null(Position& pos, PlyState& p) {
    PlyState& c = child_of(p);
    p.move = 0;
    begin_child(p, c);
    c.castle = p.castle;
    c.move_list = p.move_list;
    c.null_move = 1;
    c.fifty = 0;
    c.captured_value = 0;
    history_push(pos, c.key);
    pins_and_checks(pos, c);
}

void unmake_null(Position& pos, PlyState&) { pos.game.count -= 1; }

// p must be the position on the board, whose key is keys[count]. One earlier occurrence is enough.
// Steps of 2 keep the same side to move, and nothing can recur in fewer than 4 plies. With fifty 6
// and count 10 it compares keys[6] and keys[4]; captures and pawn moves reset fifty, which ends
// the search there.
bool is_repetition(const Position& pos, const PlyState& p) {
    // A clock read from text may claim more plies than the record holds.
    for (int i = 4; i <= p.fifty && i <= pos.game.count; i += 2)
        if (pos.game.keys[pos.game.count - i] == p.key) return true;
    return false;
}
