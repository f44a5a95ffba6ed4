// The shared vocabulary: squares, colours, men, move words and scores.
#pragma once

#include <cstdint>

using Bitboard = uint64_t;
using Move = uint32_t;

// Squares: rank * 8 + file, a1 = 0, h8 = 63.
constexpr int file_of(int sq) { return sq & 7; }
constexpr int rank_of(int sq) { return sq >> 3; }
constexpr int make_square(int file, int rank) { return rank * 8 + file; }

// Files, ranks and square colours as bitboards; a1 is dark.
constexpr Bitboard FILE_A = 0x0101010101010101ULL;
constexpr Bitboard FILE_H = FILE_A << 7;
constexpr Bitboard rank_bits(int rank) { return 0xFFULL << (8 * rank); }
constexpr Bitboard RANK_1 = rank_bits(0);
constexpr Bitboard RANK_2 = rank_bits(1);
constexpr Bitboard RANK_3 = rank_bits(2);
constexpr Bitboard RANK_6 = rank_bits(5);
constexpr Bitboard RANK_7 = rank_bits(6);
constexpr Bitboard RANK_8 = rank_bits(7);
constexpr Bitboard DARK_SQUARES = 0xAA55AA55AA55AA55ULL;
constexpr Bitboard LIGHT_SQUARES = ~DARK_SQUARES;

constexpr int BLACK = 0;
constexpr int WHITE = 1;

constexpr int KING = 0;
constexpr int QUEEN = 1;
constexpr int ROOK = 2;
constexpr int BISHOP = 3;
constexpr int KNIGHT = 4;
constexpr int PAWN = 5;

// Piece code = 2 * type + colour; 0 also stands for an empty square in `board`.
constexpr int piece_code(int type, int colour) { return 2 * type + colour; }
constexpr int type_of(int code) { return code >> 1; }
constexpr int colour_of(int code) { return code & 1; }

// `piece_types` bits, one per type present.
constexpr int PT_BISHOP = 1;
constexpr int PT_KNIGHT = 2;
constexpr int PT_QUEEN = 4;
constexpr int PT_ROOK = 8;
constexpr int PT_PAWN = 16;
// The `piece_types` bit of each piece type (none for the king).
constexpr int piece_type_bit[6] = {0, PT_QUEEN, PT_ROOK, PT_BISHOP, PT_KNIGHT, PT_PAWN};

// Indices of `bb` beyond the twelve piece codes.
constexpr int BB_OCCUPIED = 12;
constexpr int BB_EMPTY = 13;
constexpr int BB_BLACK = 14;
constexpr int BB_WHITE = 15;
constexpr int BB_PUSHES = 16;
constexpr int BB_COUNT = 17;

// Castling rights.
constexpr int CR_WK = 1;
constexpr int CR_WQ = 2;
constexpr int CR_BK = 4;
constexpr int CR_BQ = 8;
// The rights by number, in the order of their bits: white king side, white queen side,
// black king side, black queen side.
constexpr int castle_right_index(int colour, bool king_side) {
    return (colour == WHITE ? 0 : 2) + (king_side ? 0 : 1);
}
// Castling ends with the king on g or c and the rook beside it on f or d, whatever the start;
// a castling move word names the king's destination.
constexpr int castle_king_file(bool king_side) { return king_side ? 6 : 2; }
constexpr int castle_rook_file(bool king_side) { return king_side ? 5 : 3; }
constexpr bool castles_king_side(int king_to) { return file_of(king_to) == castle_king_file(true); }
constexpr int back_rank(int colour) { return colour == WHITE ? 0 : 7; }

// Move word: from 0-5, to 6-11, piece 12-15, captured 16-19, promo 20-21.
constexpr Move NO_MOVE = 0;
constexpr int MV_CASTLE = 12;   // + colour, in the piece field
constexpr int MV_PROMOTE = 14;  // + colour, in the piece field
constexpr int EP_CAPTURE = 12;  // + capturing colour, in the captured field
constexpr int PROMO_QUEEN = 0;
constexpr int PROMO_ROOK = 1;
constexpr int PROMO_BISHOP = 2;
constexpr int PROMO_KNIGHT = 3;

constexpr int move_from(Move m) { return m & 63; }
constexpr int move_to(Move m) { return (m >> 6) & 63; }
constexpr int move_piece(Move m) { return (m >> 12) & 15; }
constexpr int move_captured(Move m) { return (m >> 16) & 15; }
constexpr int move_promo(Move m) { return (m >> 20) & 3; }
constexpr Move make_move_word(int from, int to, int piece, int captured = 0, int promo = 0) {
    return Move(from) | Move(to) << 6 | Move(piece) << 12 | Move(captured) << 16 | Move(promo) << 20;
}
constexpr bool is_castle(Move m) { return move_piece(m) == MV_CASTLE || move_piece(m) == MV_CASTLE + 1; }
constexpr bool is_promotion(Move m) { return move_piece(m) >= MV_PROMOTE; }
constexpr bool is_capture(Move m) { return move_captured(m) != 0; }
constexpr bool is_en_passant(Move m) { return move_captured(m) >= EP_CAPTURE; }
// A pawn's push or capture that does not promote.
constexpr bool is_pawn_move(Move m) { return type_of(move_piece(m)) == PAWN; }

// Material by piece code; 12 and 13 are a pawn taken en passant.
constexpr int piece_value[16] = {0, 0, 975, 975, 500, 500, 325, 325, 324, 324, 100, 100, 100, 100, 0, 0};
// One man's material by type, for the rules that compare material sums.
constexpr int QUEEN_VALUE = piece_value[piece_code(QUEEN, WHITE)];
constexpr int ROOK_VALUE = piece_value[piece_code(ROOK, WHITE)];
constexpr int BISHOP_VALUE = piece_value[piece_code(BISHOP, WHITE)];
constexpr int KNIGHT_VALUE = piece_value[piece_code(KNIGHT, WHITE)];
constexpr int PAWN_VALUE = piece_value[piece_code(PAWN, WHITE)];
// A side's piece material that is one knight or one bishop alone.
constexpr bool is_lone_minor(int material) { return material == KNIGHT_VALUE || material == BISHOP_VALUE; }

// Scores are centipawns for the side to move.
constexpr int MATE = 32767;
// A score at or beyond this bound, either way, is a mate found by the search.
constexpr int MATE_BOUND = 32000;
constexpr int INFINITY_SCORE = 40000;

// Sizes of the engine's fixed stacks.
constexpr int MAX_PLY = 256;

// A win the endgame tables prove scores TB_WIN less the ply it is found at: beyond every
// evaluation, below every mate. A loss scores the negative.
constexpr int TB_WIN = MATE - 1000;
constexpr int TB_WIN_BOUND = TB_WIN - MAX_PLY;
constexpr int MOVE_STACK_SIZE = 16384;
constexpr int GAME_MAX_MOVES = 2048;
constexpr int FEN_MAX = 255;
