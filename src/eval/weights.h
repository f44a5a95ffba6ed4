// Every number the evaluation weighs a position with, by what it rewards; a retune changes
// this file alone. Tables are written from White's side with rank 8 first unless they say
// otherwise; Black reads them mirrored top to bottom.
#pragma once

// A term with a middle-game and an end-game value.
struct Weight {
    int mg;
    int eg;
    constexpr Weight& operator+=(Weight w) {
        mg += w.mg;
        eg += w.eg;
        return *this;
    }
};

// Piece placement.

// By piece type (king, queen, rook, bishop, knight, pawn).
// clang-format off
inline constexpr int pst_base[6][64] = {
    {-20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -20, -20, -20, -20, -20, -20, -20, -20,
     -7, -15, -15, -15, -15, -15, -15, -7,
     -5, -5, -12, -12, -12, -12, -1, -1,
     0, 5, 4, -12, -9, -12, 5, 0},
    {-2, 0, 2, 2, 2, 2, 0, 0,
     -2, 8, 8, 8, 8, 8, 8, 0,
     -2, 4, 4, 5, 5, 4, 4, 0,
     0, 0, 0, 2, 2, 0, 0, 0,
     0, 0, 0, 2, 2, 0, 0, 0,
     0, 1, 1, 1, 1, 0, 0, 0,
     0, 0, 1, 1, 1, 0, 0, 0,
     -2, -2, -2, 0, 0, -2, -2, -2},
    {0, 3, 3, 3, 3, 3, 3, 0,
     8, 8, 8, 8, 8, 8, 8, 8,
     -2, 5, 5, 5, 5, 5, 5, -2,
     -2, 0, 3, 4, 4, 3, 0, -2,
     -2, 0, 3, 4, 4, 3, 0, -2,
     -2, 0, 3, 5, 5, 3, 0, -2,
     -4, 0, 3, 6, 6, 3, 0, -4,
     -4, 0, 3, 6, 6, 3, 0, -4},
    {0, 0, 0, 0, 0, 0, 0, 0,
     0, 4, 4, 4, 4, 4, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 4, 6, 8, 8, 6, 4, 0,
     0, 7, 5, 5, 5, 5, 7, 0,
     -12, -12, -12, -12, -12, -12, -12, -12},
    {-9, -5, -5, -5, -5, -5, -5, -9,
     -4, 0, 2, 4, 4, 2, 0, -4,
     -4, 4, 4, 6, 6, 4, 4, -4,
     -2, 6, 6, 8, 8, 6, 6, -2,
     -2, 4, 5, 8, 8, 5, 4, -2,
     -8, 5, 8, 5, 5, 8, 5, -8,
     -8, 0, 2, 7, 7, 2, 0, -8,
     -17, -13, -13, -13, -13, -13, -13, -17},
    {0, 0, 0, 0, 0, 0, 0, 0,
     0, 0, 0, 4, 4, 0, 0, 0,
     1, 2, 4, 6, 6, 0, 0, 0,
     1, 2, 4, 7, 7, 2, 0, 0,
     2, 2, 5, 7, 7, 4, 0, 0,
     2, 2, 1, 2, 2, 0, 2, 0,
     5, 5, 2, -5, -5, 5, 5, 5,
     0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

// The end-game king, drawn to the centre and to the enemy's side.
// clang-format off
inline constexpr int king_end_table[64] = {
    -5, 0, 0, 0, 0, 0, 0, -5,
    3, 6, 7, 8, 8, 7, 6, 3,
    4, 7, 8, 9, 9, 8, 7, 4,
    3, 6, 7, 8, 8, 7, 6, 3,
    2, 4, 5, 6, 6, 5, 4, 2,
    0, 2, 3, 4, 4, 3, 2, 0,
    -3, 0, 1, 2, 2, 1, 0, -3,
    -5, -2, -1, -1, -1, -1, -2, -5,
};
// clang-format on

// Outposts of knights and bishops; the piece earns half the value and one more for each of
// "no enemy pawn attacks it" and "an own pawn defends it".
// clang-format off
inline constexpr int outpost_table[64] = {
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 3, 5, 5, 3, 0, 0,
    0, 0, 5, 7, 7, 5, 0, 0,
    0, 0, 5, 7, 7, 5, 0, 0,
    0, 0, 2, 5, 5, 2, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0,
};
// clang-format on

// Mobility, by the number of attacked squares free of own pieces.

inline constexpr int mob_knight[9] = {-11, -7, -3, 0, 5, 9, 11, 11, 11};
inline constexpr int mob_bishop[14] = {-11, -9, -7, -5, -3, 0, 3, 7, 9, 11, 15, 15, 15, 15};
inline constexpr int mob_rook[15] = {-11, -5, -2, 0, 2, 5, 8, 11, 12, 13, 13, 13, 13, 13, 13};
inline constexpr int mob_queen[28] = {-12, -9, -6, -4, -1, 0,  2,  3,  5,  6,  7,  8,  8,  9,
                                      9,   10, 10, 11, 11, 11, 12, 12, 13, 13, 14, 15, 15, 15};
// The share of the mobility sum that each phase gets: two thirds and a half.
inline constexpr int MOBILITY_MG_NUM = 2, MOBILITY_MG_DEN = 3;
inline constexpr int MOBILITY_EG_DEN = 2;

// Pieces.

// Unscaled: a bishop shut in by enemy pawns (a7 behind b6 and c7), or behind its own (c1 behind b2, d2).
inline constexpr int TRAPPED_BISHOP = -125;
inline constexpr int BLOCKED_BISHOP = -25;
inline constexpr Weight BISHOP_PRESENCE = {0, 20};
// The pair loses one for each centre pawn; it is worth more once its king can no longer castle.
inline constexpr Weight BISHOP_PAIR_CASTLED = {49, 45};
inline constexpr Weight BISHOP_PAIR_UNCASTLED = {24, 0};

inline constexpr Weight ROOK_ON_SEVENTH = {0, 10};  // with the enemy king on its last two ranks
inline constexpr Weight ROOK_HALF_OPEN_FILE = {5, 0};
inline constexpr Weight ROOK_OPEN_FILE = {10, 0};
inline constexpr int ROOK_OWN_PAWN_ONLY_FILE = 4;  // unscaled
inline constexpr Weight ROOK_PASSER_FILE = {0, 5};
inline constexpr Weight ROOK_PRESENCE = {0, 30};
inline constexpr Weight ROOK_AGAINST_MINORS = {0, 70};  // the enemy has less than a rook in pieces
inline constexpr Weight ROOK_TRAPPED_BY_KING = {-50, 0};

inline constexpr Weight QUEEN_PRESENCE = {0, 75};

// Middle game: a piece on e3 or d3 (e6 or d6) in front of its own unmoved centre pawn.
inline constexpr Weight BLOCKED_CENTRE_PAWN = {-25, 0};

// A knight against a lone bishop wants a closed centre: more than this many centre pawns.
inline constexpr int KNIGHT_CENTRE_PAWNS = 6;

// Material.

// Minor pieces without pawns to work with, by the side's own pawn count.
inline constexpr int minor_pawn_penalty[9] = {75, 15, 0, 0, 0, 0, 0, 0, 0};
// Ahead in pieces by more than a pawn: with fewer enemy men, each own pawn gains; else a flat bonus.
inline constexpr Weight AHEAD_PER_PAWN = {20, 20};
inline constexpr Weight AHEAD_FLAT = {35, 0};

// Per ring of squares from the edge to the centre: a bare king is driven to the edge.
inline constexpr int EDGE_RING = 10;
// Pawnless: two knights, or knight and bishop, against at most a minor piece are a small edge only.
inline constexpr int MINOR_EDGE = 50;
// A lone rook or queen against the bare king, plus the king's way to the edge and to its opponent.
inline constexpr int LONE_MAJOR_BONUS = 150;

// Phase, in eighths, by the opponent's men; seven and more read the last entry.

inline constexpr int phase_mg[8] = {0, 0, 0, 2, 4, 6, 7, 8};
inline constexpr int phase_eg[8] = {8, 8, 8, 6, 4, 2, 1, 0};
inline constexpr int PHASE_DEN = 8;

// Each of the last three (and five) moves of the side to move gave check: three quarters each time.
inline constexpr int CHECK_SEQUENCE_NUM = 3, CHECK_SEQUENCE_DEN = 4;

// Pawn structure.

// The passed-pawn bonus by absolute rank for Black; White's half of passer_rank_bonus is its
// mirror, filled at start-up.
inline constexpr int passer_rank_base[8] = {0, 36, 23, 13, 8, 6, 4, 0};
// Doubled pawns, by the side's own pawn count.
inline constexpr int doubled_penalty[9] = {0, 0, 30, 25, 18, 15, 11, 9, 6};
inline constexpr int pawn_file_mg[8] = {-5, 0, 0, 0, 0, 0, 0, -5};
inline constexpr int pawn_file_eg[8] = {10, 5, 0, 0, 0, 0, 5, 10};

inline constexpr Weight CANDIDATE_DEFENDED = {3, 3};
inline constexpr Weight PASSER_ISOLATED = {-10, -5};
inline constexpr Weight PAWN_PHALANX = {3, 3};  // a neighbour on the same rank
inline constexpr Weight PAWN_BACKWARD = {-7, -7};
inline constexpr Weight PAWN_ISOLATED = {-10, -2};
inline constexpr Weight PAWN_ISOLATED_DOUBLED = {-5, -2};  // besides the doubled penalty
// More for the weak pawns above on a file the enemy has no pawn on.
inline constexpr Weight BACKWARD_OPEN_FILE = {-7, 0};
inline constexpr Weight ISOLATED_OPEN_FILE = {-6, -1};
inline constexpr Weight ISOLATED_DOUBLED_OPEN_FILE = {-3, -1};
// A candidate on the queen side that the other side does not match.
inline constexpr Weight QUEEN_SIDE_CANDIDATE = {7, 0};

// Middle game: the pawns' advance counts weigh double on the wing away from the own king.
inline constexpr int ADVANCE_FAR_WING = 2;
// End game: a candidate's square in front, far from the enemy king and near the own one.
inline constexpr int CANDIDATE_ENEMY_KING = 2, CANDIDATE_OWN_KING = 1;

// Pawn shelter and storm: a zone's value is base - slope * attack count.

// Own pawn on its second or third rank of the file; none: the open-file cost.
inline constexpr int SHELTER_HOME = 6, SHELTER_ADVANCED = 3;
inline constexpr int open_file_base[8] = {9, 6, 6, 6, 6, 3, 6, 9};
inline constexpr int open_file_slope[8] = {3, 2, 2, 2, 2, 1, 2, 3};
// Enemy pawn on the own second, third or fourth rank of the file; each adds one to the slope.
inline constexpr int storm_base[3] = {-40, -20, -7};
inline constexpr int STORM_SLOPE = 1;

// King safety.

// Shelter counts only while the enemy has more than this in pieces; full weight from the second.
inline constexpr int SHELTER_MATERIAL = 1100;
inline constexpr int SHELTER_FULL_MATERIAL = 1500;
inline constexpr int SHELTER_SCALE_NUM = 102, SHELTER_SCALE_DEN = 128;
// A central king's castling prospects: a right whose first square is attacked, a right kept.
inline constexpr int KING_SIDE_ATTACKED = -25;
inline constexpr int QUEEN_SIDE_ATTACKED = -10;
inline constexpr int CASTLING_RIGHT_KEPT = -5;
// Per occupied square on the castling path.
inline constexpr int castle_path_cost = 7;
// End game: per safe king move.
inline constexpr int KING_SAFE_MOVE = 2;

// Attack units against the king area, by attacker.
inline constexpr int PAWN_ATTACK_UNITS = 1;
inline constexpr int PIECE_ATTACK_UNITS = 2;  // minor piece or rook
inline constexpr int QUEEN_ATTACK_UNITS = 3;
inline constexpr int KNIGHT_NEAR_UNITS = 2;  // a knight one move from the king zone
// Three weak squares count as one more attacker.
inline constexpr int WEAK_SQUARES_PER_ATTACKER = 3;
// Attack weight by the number of pieces bearing on the king, in 64ths of the units.
inline constexpr int attack_weight_table[16] = {0,   72,  288, 432, 504, 576, 576, 576,
                                                576, 576, 576, 576, 576, 576, 576, 576};
inline constexpr int ATTACK_WEIGHT_DEN = 64;

// Passed pawns.

// By the free path length 0 to 3, in eighths of the rank bonus.
inline constexpr int passer_path_mult[4] = {11, 13, 16, 17};
inline constexpr int PASSER_PATH_DEN = 8;
// The end game counts the path twice, and the square in front: far from the enemy king, near the own one.
inline constexpr int PASSER_PATH_EG = 2;
inline constexpr int PASSER_ENEMY_KING = 4, PASSER_OWN_KING = 2;
inline constexpr Weight PASSER_BLOCKER = {15, 15};  // for the side whose man stands in front
// Rule of the square: a pawn the lone king cannot catch, less per rank still to go.
inline constexpr int UNSTOPPABLE_PASSER = 778, UNSTOPPABLE_PER_RANK = 4;

// Endgame recognizers, scores for the stronger side.

// King, bishop and knight against king: the weak king's distance from the bishop's corners,
// a1 first, rank 1 in the bottom row, for a bishop on the colour of a1.
// clang-format off
inline constexpr int kbnk_table[64] = {
    0,  5,  10, 20, 30, 40, 50, 60,
    5,  5,  10, 20, 30, 40, 50, 50,
    10, 10, 10, 20, 30, 40, 40, 40,
    20, 20, 20, 20, 30, 30, 30, 30,
    30, 30, 30, 30, 20, 20, 20, 20,
    40, 40, 40, 30, 20, 10, 10, 10,
    50, 50, 50, 30, 20, 10, 5,  5,
    60, 50, 40, 30, 20, 10, 5,  0,
};
// clang-format on
inline constexpr int KBNK_BASE = 800, KBNK_KING_DISTANCE = 2;

// A won king and pawn ending: more for the pawn's rank and for the defending king's distance.
inline constexpr int KPK_WIN = 700, KPK_WIN_PER_RANK = 8, KPK_WEAK_KING = 2;

// A lone pawn against a minor piece: its rank, its own king's distance.
inline constexpr int PAWN_PROGRESS_BASE = 8, PAWN_PROGRESS_RANK = 6, PAWN_PROGRESS_KING = 3;

// Queen against a pawn on its last step: the queen's king near the pawn, the defender's far.
inline constexpr int KQKP_BASE = 200, KQKP_WEAK_KING = 5, KQKP_STRONG_KING = 10;

// Queen against rook; ten less while the queen's side is in check.
inline constexpr int KQKR_BASE = 500, KQKR_IN_CHECK = -10;
inline constexpr int KQKR_ROOK_KING = 2, KQKR_KINGS = 8;

// Rook and pawn against rook.
inline constexpr int KRPKR_BASE = 50, KRPKR_WEAK_KING = 6, KRPKR_STRONG_KING = 5, KRPKR_PER_RANK = 6;
inline constexpr int KRPKR_RANK_CUT = 100, KRPKR_RANK_CUT_PER_RANK = 5;  // the king cut off along a rank
inline constexpr int KRPKR_FILE_CUT = 150, KRPKR_FILE_CUT_PER_RANK = 5;  // ... along a file
inline constexpr int KRPKR_FILE_CUT_STEP = 64;  // for a wide cut, and for the rook on ranks 4 to 6
