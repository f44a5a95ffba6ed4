// The static evaluation: early exits, the per-side accumulators, the phase blend and the
// final scalings. The term passes (pawns, pieces, kings) fill one working record per call.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "board/position.h"
#include "eval/tables.h"
#include "eval/weights.h"

struct PawnEntry;

// Piece-square values by type, colour and square, for the colour's own view of the board.
extern int pst[6][2][64];
// King-step distance between two squares.
extern uint8_t dist[64][64];
// 0 on the edge, 10 and 20 on the next rings, 30 on the four centre squares.
inline constexpr std::array<int, 64> edge_table = [] {
    std::array<int, 64> t{};
    for (int sq = 0; sq < 64; ++sq) {
        const int f = file_of(sq), r = rank_of(sq);
        t[sq] = EDGE_RING * std::min({f, 7 - f, r, 7 - r});
    }
    return t;
}();

// One colour's sums during one evaluation.
struct SideTerms {
    int mg;
    int eg;
    int misc;      // added after the blend, unscaled
    int mobility;
    int men;       // phase count: pieces + 1, queens counting twice once scored
    int attackers; // pieces bearing on the enemy king area
    int units;     // attack units against the enemy king
    int weak;      // weak squares around this colour's own king
    int safety;
    int material;
};

// Adds a weight, n times, to a colour's sums.
constexpr void add(SideTerms& t, Weight w, int n = 1) {
    t.mg += w.mg * n;
    t.eg += w.eg * n;
}

// The working state of one evaluation; it lives on the stack of `evaluate`.
struct EvalContext {
    const PawnEntry* pawns;
    SideTerms side[2];
    Bitboard king_area[2];
    Bitboard att[2];          // attack maps, the kings' safe moves added late
    Bitboard king_moves[2];   // safe king moves, computed against maps without kings
    int piece_mat[2];         // by colour
    int pawn_count[2];
    bool opposite_bishops;
};

void eval_tables_init();
// Phase counts, material and pawn counts of a fresh context; the pawn entry is looked up apart.
void eval_context_init(const Position& pos, const PlyState& p, EvalContext& ec);
// Score of the position at ply record p for its side to move.
int evaluate(Position& pos, PlyState& p);
