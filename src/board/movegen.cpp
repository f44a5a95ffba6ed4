// Legal move generation: captures, quiet moves and evasions, with pins and en passant settled
// while generating.
#include "board/movegen.h"

#include <initializer_list>

#include "board/attacks.h"

namespace {

// Pawn sets hold arrival squares; from = to - step. The first capture direction of white
// goes towards the a-file, of black towards the h-file.
template <int US>
struct PawnGeometry {
    // Squares count from a1 = 0 along the ranks, so e2 is 12 and a white push adds 8. The steps
    // serve both to find a pawn's arrival square and to walk back from one: white arriving on 35
    // (d5) by CAP1 came from 28 (e4).
    static constexpr int PUSH = US == WHITE ? 8 : -8;
    static constexpr int CAP1 = US == WHITE ? 7 : -7;
    static constexpr int CAP2 = US == WHITE ? 9 : -9;
    static constexpr Bitboard LAST = US == WHITE ? RANK_8 : RANK_1;
    static constexpr Bitboard THIRD = US == WHITE ? RANK_3 : RANK_6;
    static constexpr Bitboard START = US == WHITE ? RANK_2 : RANK_7;
    static Bitboard push(Bitboard b) { return US == WHITE ? b << 8 : b >> 8; }
    // The file masks stop a shift from wrapping round the board edge. Without ~FILE_A a white pawn
    // on a2 (8) would shift to 15, which is h2.
    static Bitboard cap1(Bitboard b) { return US == WHITE ? (b & ~FILE_A) << 7 : (b & ~FILE_H) >> 7; }
    static Bitboard cap2(Bitboard b) { return US == WHITE ? (b & ~FILE_H) << 9 : (b & ~FILE_A) >> 9; }
};

// Writes only the move field and returns the next free slot. Nothing checks the end of the array,
// so the caller's list must have room.
inline MoveEntry* add(MoveEntry* m, Move move) {
    m->move = move;
    return m + 1;
}

// Any type other than queen or rook falls through to bishop, so callers must sort out knights and
// pawns first.
inline Bitboard piece_attacks(int type, int sq, Bitboard occ) {
    return type == QUEEN ? queen_attacks(sq, occ) : type == ROOK ? rook_attacks(sq, occ) : bishop_attacks(sq, occ);
}

// Looks outwards from sq with each kind of attack and asks whether an enemy man of that kind
// stands there, which avoids visiting the enemy men one by one. For pawns the pattern of US is
// used, because an enemy pawn hits sq exactly when a pawn of ours on sq would hit it. Only the
// sliders depend on occ, so a caller can test a changed board without touching the bitboards.
template <int US>
inline bool attacked(const Position& pos, int sq, Bitboard occ) {
    constexpr int THEM = US ^ 1;
    const Bitboard* bb = pos.bb;
    return (rook_attacks(sq, occ) & (bb[piece_code(ROOK, THEM)] | bb[piece_code(QUEEN, THEM)])) ||
           (bishop_attacks(sq, occ) & (bb[piece_code(BISHOP, THEM)] | bb[piece_code(QUEEN, THEM)])) ||
           (knight_attacks[sq] & bb[piece_code(KNIGHT, THEM)]) || (king_attacks[sq] & bb[piece_code(KING, THEM)]) ||
           (pawn_attacks[US][sq] & bb[piece_code(PAWN, THEM)]);
}

// Taking en passant empties two squares of a line at once; the capture stands only when no
// enemy slider then sees the king along any line.
template <int US>
inline bool ep_capture_safe(const Position& pos, int from, int ep_sq) {
    constexpr int THEM = US ^ 1;
    int k = pos.king_sq[US];
    int victim = ep_sq - PawnGeometry<US>::PUSH;
    // The board as it will stand after the capture: for a white pawn on e5 (36) and ep_sq d6 (43)
    // the victim is on 35 (d5), so 36 and 35 become empty and 43 occupied. With the king on a5 and
    // a black rook on h5 the whole fifth rank may open, which an ordinary pin test misses because
    // two men stood between.
    Bitboard occ = (pos.bb[BB_OCCUPIED] ^ bit_mask[from] ^ bit_mask[victim]) | bit_mask[ep_sq];
    const Bitboard* bb = pos.bb;
    return !(rook_attacks(k, occ) & (bb[piece_code(ROOK, THEM)] | bb[piece_code(QUEEN, THEM)])) &&
           !(bishop_attacks(k, occ) & (bb[piece_code(BISHOP, THEM)] | bb[piece_code(QUEEN, THEM)]));
}

// The arrival square is empty, so the captured man cannot be read from the board as in other
// captures; the EP_CAPTURE code in that field marks the move instead.
template <int US>
inline Move ep_move(int from, int ep_sq) {
    return make_move_word(from, ep_sq, piece_code(PAWN, US), EP_CAPTURE + US);
}

// Pinned men leave their bitboards while the ordinary loops run and come back at the end.
template <int US>
inline int pinned_man(const Position& pos, int k, int pinner) {
    // Relies on a pin having a single man of ours between king and pinner. It reads the set of all
    // our men, not the bitboard of one type, so it still finds the man while his own bitboard has
    // him removed.
    return lsb(between[k][pinner] & pos.bb[BB_BLACK + US]);
}

template <int US>
void restore_pinned(Position& pos, const PlyState& p) {
    int k = pos.king_sq[US];
    for (Bitboard s = p.pinners; s; s &= s - 1) {
        int pp = pinned_man<US>(pos, k, lsb(s));
        pos.bb[pos.board[pp]] |= bit_mask[pp];
    }
}

// The targets choose the stage: captures passes the enemy men, quiet the empty squares. Pinned men
// are out of the bitboards when this runs, so no pin test is needed, but occ still holds them and
// they go on blocking lines.
template <int US>
MoveEntry* add_pieces(Position& pos, MoveEntry* m, Bitboard targets) {
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    for (int type : {KNIGHT, BISHOP, ROOK, QUEEN}) {
        int code = piece_code(type, US);
        for (Bitboard b = pos.bb[code]; b; b &= b - 1) {
            int from = lsb(b);
            Bitboard att = type == KNIGHT ? knight_attacks[from] : piece_attacks(type, from, occ);
            for (Bitboard t = att & targets; t; t &= t - 1) {
                int to = lsb(t);
                m = add(m, make_move_word(from, to, code, pos.board[to]));
            }
        }
    }
    return m;
}

// Deals with the pinned men first, taking each out of its bitboard, then lets the plain loops run
// on the men that remain. Promotions to a queen belong here even without a capture; the other
// three pieces are left to quiet, so the two stages together give each promotion once.
template <int US>
MoveEntry* captures(Position& pos, PlyState& p, MoveEntry* m) {
    using G = PawnGeometry<US>;
    constexpr int THEM = US ^ 1;
    const int k = pos.king_sq[US];
    const int pawn = piece_code(PAWN, US);
    const Bitboard enemy = pos.bb[BB_BLACK + THEM];

    for (Bitboard s = p.pinners; s; s &= s - 1) {
        int pinner = lsb(s);
        int pp = pinned_man<US>(pos, k, pinner);
        int code = pos.board[pp], type = type_of(code);
        pos.bb[code] ^= bit_mask[pp];
        if (type == PAWN) {
            // A pinned pawn may take the man that pins it, since it then stands on the pin line
            // itself and shuts it.
            if (pawn_attacks[US][pp] & bit_mask[pinner]) {
                m = add(m, (G::LAST & bit_mask[pinner])
                               ? make_move_word(pp, pinner, MV_PROMOTE + US, pos.board[pinner], PROMO_QUEEN)
                               : make_move_word(pp, pinner, code, pos.board[pinner]));
            }
            int ep = p.ep_sq;
            // An ep_sq of 0 means there is none. The capture keeps the pin closed only if ep lies
            // on the pin line: with the king on g3, a pawn on e5 and a bishop on c7, taking on d6
            // still blocks the diagonal.
            if (ep && (between[k][pinner] & bit_mask[ep]) && (pawn_attacks[US][pp] & bit_mask[ep]) &&
                ep_capture_safe<US>(pos, pp, ep))
                m = add(m, ep_move<US>(pp, ep));
        } else if (type != KNIGHT && (piece_attacks(type, pp, pos.bb[BB_OCCUPIED]) & bit_mask[pinner])) {
            m = add(m, make_move_word(pp, pinner, code, pos.board[pinner]));
        }
    }

    m = add_pieces<US>(pos, m, enemy);
    for (Bitboard t = king_attacks[k] & enemy; t; t &= t - 1) {
        int to = lsb(t);
        // With no check on the board no enemy slider looks through the king, so the full occupancy
        // is enough here; evasions has to lift the king off first.
        if (!attacked<US>(pos, to, pos.bb[BB_OCCUPIED]))
            m = add(m, make_move_word(k, to, piece_code(KING, US), pos.board[to]));
    }

    // Read after the pin loop on purpose: the pinned pawns are already gone from this set.
    const Bitboard pawns = pos.bb[pawn];
    for (Bitboard t = G::push(pawns) & pos.bb[BB_EMPTY] & G::LAST; t; t &= t - 1) {
        int to = lsb(t);
        m = add(m, make_move_word(to - G::PUSH, to, MV_PROMOTE + US, 0, PROMO_QUEEN));
    }
    for (int dir = 0; dir < 2; ++dir) {
        int step = dir == 0 ? G::CAP1 : G::CAP2;
        Bitboard caps = (dir == 0 ? G::cap1(pawns) : G::cap2(pawns)) & enemy;
        for (Bitboard t = caps & ~G::LAST; t; t &= t - 1) {
            int to = lsb(t);
            m = add(m, make_move_word(to - step, to, pawn, pos.board[to]));
        }
        for (Bitboard t = caps & G::LAST; t; t &= t - 1) {
            int to = lsb(t);
            m = add(m, make_move_word(to - step, to, MV_PROMOTE + US, pos.board[to], PROMO_QUEEN));
        }
    }
    if (int ep = p.ep_sq) {
        // The enemy's pawn pattern laid on ep gives the squares our pawns could capture from: for
        // ep d6 and white to move, c5 and e5. Each pawn is tested alone, as one capture may expose
        // the king and the other not.
        for (Bitboard f = pawn_attacks[THEM][ep] & pawns; f; f &= f - 1) {
            int from = lsb(f);
            if (ep_capture_safe<US>(pos, from, ep)) m = add(m, ep_move<US>(from, ep));
        }
    }

    restore_pinned<US>(pos, p);
    // The lists of all plies lie one behind the other, so the end of this list is the start of the
    // child's. When quiet follows, it moves this boundary further on.
    child_of(p).move_list = m;
    return m;
}

// Leaves out the queen, which captures has already added for the same pawn and square.
template <int US>
MoveEntry* add_underpromotions(MoveEntry* m, int from, int to, int captured) {
    for (int promo : {PROMO_KNIGHT, PROMO_ROOK, PROMO_BISHOP})
        m = add(m, make_move_word(from, to, MV_PROMOTE + US, captured, promo));
    return m;
}

template <int US, bool KING_SIDE>
inline MoveEntry* add_castling(const Position& pos, const PlyState& p, MoveEntry* m) {
    constexpr int INDEX = castle_right_index(US, KING_SIDE);
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    // The shift binds tighter than the &, so this tests the single right numbered INDEX. Every
    // square in must_be_empty has to be free as well.
    if (!(p.castle & 1 << INDEX) || (occ & pos.castling.must_be_empty[INDEX])) return m;
    // Without the castling rook: a rook of theirs behind it would see the king once it moved.
    const Bitboard occ_without_rook = occ ^ bit_mask[pos.castling.rook_sq[INDEX]];
    for (Bitboard path = pos.castling.king_path[INDEX]; path; path &= path - 1)
        if (attacked<US>(pos, lsb(path), occ_without_rook)) return m;
    const int k = pos.king_sq[US];
    // The word holds only the king's squares, under a castling code in place of the king's piece
    // code. Whoever needs the rook's square derives it from the side and the arrival square.
    return add(m, make_move_word(k, make_square(castle_king_file(KING_SIDE), rank_of(k)), MV_CASTLE + US));
}

// Follows the same plan as captures: pinned men first and along their line only, then the free
// men, then restore_pinned. In generate_all its start is the end of the captures, so both stages
// form one unbroken list.
template <int US>
MoveEntry* quiet(Position& pos, PlyState& p, MoveEntry* m) {
    using G = PawnGeometry<US>;
    const int k = pos.king_sq[US];
    const int pawn = piece_code(PAWN, US);
    const Bitboard empty = pos.bb[BB_EMPTY];

    for (Bitboard s = p.pinners; s; s &= s - 1) {
        int pinner = lsb(s);
        Bitboard line = between[k][pinner];
        int pp = pinned_man<US>(pos, k, pinner);
        int code = pos.board[pp], type = type_of(code);
        pos.bb[code] ^= bit_mask[pp];
        if (type == PAWN) {
            int push = pp + G::PUSH;
            // The push square lies on the line only when the pin runs along the file, and it must
            // then be empty, as the pinned pawn is the one man between. The square beyond may hold
            // the pinner, hence the extra test: with king e1, pawn e2 and a rook on e4, e3 is
            // allowed and e4 is not.
            if (line & bit_mask[push]) {
                if ((G::START & bit_mask[pp]) && (empty & bit_mask[push + G::PUSH]))
                    m = add(m, make_move_word(pp, push + G::PUSH, code));
                m = add(m, make_move_word(pp, push, code));
            }
            if ((G::LAST & bit_mask[pinner]) && (pawn_attacks[US][pp] & bit_mask[pinner]))
                m = add_underpromotions<US>(m, pp, pinner, pos.board[pinner]);
        } else if (type != KNIGHT) {
            // Masking with the line keeps the slider between king and pinner; taking the pinner
            // was settled in captures.
            for (Bitboard t = piece_attacks(type, pp, pos.bb[BB_OCCUPIED]) & line & empty; t; t &= t - 1)
                m = add(m, make_move_word(pp, lsb(t), code));
        }
    }

    m = add_pieces<US>(pos, m, empty);
    const int king = piece_code(KING, US);
    const Bitboard occ = pos.bb[BB_OCCUPIED];
    for (Bitboard t = king_attacks[k] & empty; t; t &= t - 1) {
        int to = lsb(t);
        if (!attacked<US>(pos, to, occ)) m = add(m, make_move_word(k, to, king));
    }
    if (p.castle & (US == WHITE ? CR_WK | CR_WQ : CR_BK | CR_BQ)) {
        m = add_castling<US, true>(pos, p, m);
        m = add_castling<US, false>(pos, p, m);
    }

    const Bitboard pawns = pos.bb[pawn];
    const Bitboard pushes = G::push(pawns) & empty;
    // Holds the single pushes of the unpinned pawns only, because the pinned ones are out of the
    // bitboard at this point.
    pos.bb[BB_PUSHES] = pushes;
    for (Bitboard t = pushes & ~G::LAST; t; t &= t - 1) {
        int to = lsb(t);
        m = add(m, make_move_word(to - G::PUSH, to, pos.board[to - G::PUSH]));
    }
    for (Bitboard t = pushes & G::LAST; t; t &= t - 1) {
        int to = lsb(t);
        m = add_underpromotions<US>(m, to - G::PUSH, to, 0);
    }
    // A pawn whose first step landed on its third rank began on its start rank and crossed an
    // empty square, so one more push is all there is to test. For e2: 12 to 20 to 28, and 28 - 16
    // gives back 12.
    for (Bitboard t = G::push(pushes & G::THIRD) & empty; t; t &= t - 1) {
        int to = lsb(t);
        m = add(m, make_move_word(to - 2 * G::PUSH, to, pawn));
    }
    const Bitboard enemy = pos.bb[BB_BLACK + (US ^ 1)];
    for (Bitboard t = G::cap1(pawns) & enemy & G::LAST; t; t &= t - 1) {
        int to = lsb(t);
        m = add_underpromotions<US>(m, to - G::CAP1, to, pos.board[to]);
    }
    for (Bitboard t = G::cap2(pawns) & enemy & G::LAST; t; t &= t - 1) {
        int to = lsb(t);
        m = add_underpromotions<US>(m, to - G::CAP2, to, pos.board[to]);
    }

    restore_pinned<US>(pos, p);
    child_of(p).move_list = m;
    return m;
}

// Evasions come in one stage, so all four promotion pieces are added together here.
template <int US>
MoveEntry* add_pawn_move(MoveEntry* m, int from, int to, int captured) {
    if (PawnGeometry<US>::LAST & bit_mask[to]) {
        for (int promo : {PROMO_QUEEN, PROMO_KNIGHT, PROMO_ROOK, PROMO_BISHOP})
            m = add(m, make_move_word(from, to, MV_PROMOTE + US, captured, promo));
        return m;
    }
    return add(m, make_move_word(from, to, piece_code(PAWN, US), captured));
}

// Pinned men are skipped altogether: the pin line and the checking line meet only at the king, so
// a pinned man can neither take the checker nor step in between without opening the pin. The
// bitboards therefore stay untouched and need no restoring.
template <int US>
MoveEntry* evasions(Position& pos, PlyState& p, MoveEntry* m) {
    using G = PawnGeometry<US>;
    constexpr int THEM = US ^ 1;
    const int k = pos.king_sq[US];
    const int king = piece_code(KING, US);
    const Bitboard enemy = pos.bb[BB_BLACK + THEM];
    const Bitboard occ = pos.bb[BB_OCCUPIED];

    // Without the king on the board, the squares behind it on a checking line count as attacked.
    const Bitboard kingless = occ ^ bit_mask[k];
    for (Bitboard t = king_attacks[k] & enemy; t; t &= t - 1) {
        int to = lsb(t);
        if (!attacked<US>(pos, to, kingless)) m = add(m, make_move_word(k, to, king, pos.board[to]));
    }
    for (Bitboard t = king_attacks[k] & pos.bb[BB_EMPTY]; t; t &= t - 1) {
        int to = lsb(t);
        if (!attacked<US>(pos, to, kingless)) m = add(m, make_move_word(k, to, king));
    }
    // Above 2 only the king moves already added can help. Exactly 2 stands for a slider, whose
    // line can be blocked; for a lower value block is empty and the checker must be taken.
    if (p.check <= 2) {
        const Bitboard* bb = pos.bb;
        Bitboard checkers = ((rook_attacks(k, occ) & (bb[piece_code(ROOK, THEM)] | bb[piece_code(QUEEN, THEM)])) |
                             (bishop_attacks(k, occ) & (bb[piece_code(BISHOP, THEM)] | bb[piece_code(QUEEN, THEM)])) |
                             (knight_attacks[k] & bb[piece_code(KNIGHT, THEM)]) |
                             (pawn_attacks[US][k] & bb[piece_code(PAWN, THEM)]));
        // One checker is certain here, so its square is the lowest set bit.
        int c = lsb(checkers);
        Bitboard block = p.check == 2 ? between[k][c] : 0;
        Bitboard free_men = ~p.pinned;

        for (int type : {KNIGHT, BISHOP, ROOK, QUEEN}) {
            int code = piece_code(type, US);
            for (Bitboard b = pos.bb[code] & free_men; b; b &= b - 1) {
                int from = lsb(b);
                Bitboard att = type == KNIGHT ? knight_attacks[from] : piece_attacks(type, from, occ);
                if (att & bit_mask[c]) m = add(m, make_move_word(from, c, code, pos.board[c]));
                for (Bitboard t = att & block; t; t &= t - 1) m = add(m, make_move_word(from, lsb(t), code));
            }
        }

        const Bitboard pawns = pos.bb[piece_code(PAWN, US)] & free_men;
        for (Bitboard f = pawn_attacks[THEM][c] & pawns; f; f &= f - 1)
            m = add_pawn_move<US>(m, lsb(f), c, pos.board[c]);
        int ep = p.ep_sq;
        // En passant answers the check only when the checker is the pawn that has just made its
        // double step, one push behind ep: for ep d6 (43) it stands on 35. The capture can still
        // open a line to the king, so the test of both emptied squares remains.
        if (ep && c == ep - G::PUSH) {
            for (Bitboard f = pawn_attacks[THEM][ep] & pawns; f; f &= f - 1) {
                int from = lsb(f);
                if (ep_capture_safe<US>(pos, from, ep)) m = add(m, ep_move<US>(from, ep));
            }
        }
        // Not masked with block yet, because a double push may pass over a square that blocks
        // nothing. With the king on a4 and a rook on h4, e3 does not help but e4 does.
        const Bitboard single = G::push(pawns) & pos.bb[BB_EMPTY];
        for (Bitboard t = single & block & ~G::LAST; t; t &= t - 1)
            m = add_pawn_move<US>(m, lsb(t) - G::PUSH, lsb(t), 0);
        for (Bitboard t = single & block & G::LAST; t; t &= t - 1)
            m = add_pawn_move<US>(m, lsb(t) - G::PUSH, lsb(t), 0);
        for (Bitboard t = G::push(single & G::THIRD) & pos.bb[BB_EMPTY] & block; t; t &= t - 1)
            m = add(m, make_move_word(lsb(t) - 2 * G::PUSH, lsb(t), piece_code(PAWN, US)));
    }
    child_of(p).move_list = m;
    return m;
}

}  // namespace

// Here us names the side whose square is tested, not the attacker, and only picks the template at
// run time.
bool square_attacked(const Position& pos, int sq, int us, Bitboard occ) {
    return us == WHITE ? attacked<WHITE>(pos, sq, occ) : attacked<BLACK>(pos, sq, occ);
}

MoveEntry* gen_captures(Position& pos, PlyState& p, MoveEntry* start) {
    return p.side == WHITE ? captures<WHITE>(pos, p, start) : captures<BLACK>(pos, p, start);
}

MoveEntry* gen_quiet(Position& pos, PlyState& p, MoveEntry* start) {
    return p.side == WHITE ? quiet<WHITE>(pos, p, start) : quiet<BLACK>(pos, p, start);
}

MoveEntry* gen_evasions(Position& pos, PlyState& p, MoveEntry* start) {
    if (!start) start = p.move_list;
    return p.side == WHITE ? evasions<WHITE>(pos, p, start) : evasions<BLACK>(pos, p, start);
}

// The check state picks the generator, as the two-stage pair does not look for answers to a check.
// The inner call runs first, and its end pointer is where the quiet moves begin.
MoveEntry* generate_all(Position& pos, PlyState& p) {
    if (p.check) return gen_evasions(pos, p, p.move_list);
    return gen_quiet(pos, p, gen_captures(pos, p, p.move_list));
}
