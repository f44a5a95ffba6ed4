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
    int misc;  // added after the blend, unscaled
    int mobility;
    int men;        // phase count: pieces + 1, queens counting twice once scored
    int attackers;  // pieces bearing on the enemy king area
    int units;      // attack units against the enemy king
    int weak;       // weak squares around this colour's own king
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
    Bitboard att[2];         // attack maps, the kings' safe moves added late
    Bitboard king_moves[2];  // safe king moves, computed against maps without kings
    int piece_mat[2];        // by colour
    int pawn_count[2];
    bool opposite_bishops;
};

// Rows of the evaluation's breakdown, in the order the evaluation adds them.
enum EvalTerm {
    TERM_MATERIAL,
    TERM_PAWNS,
    TERM_KNIGHTS,
    TERM_BISHOPS,
    TERM_ROOKS,
    TERM_QUEENS,
    TERM_KINGS,
    TERM_PASSERS,
    TERM_BLOCKED_CENTRE,
    TERM_SPACE,
    TERM_KING_SAFETY,
    TERM_MINOR_PAWNS,
    TERM_AHEAD,
    TERM_MOBILITY,
    TERM_KNIGHT_BISHOP,
    TERM_COUNT
};

// The steps after the blend; each leaves a score for the side to move.
enum EvalStep { STEP_BLEND, STEP_DRAW_RULE, STEP_CHECKS, STEP_OPPOSITE_BISHOPS, STEP_ROUNDING, STEP_COUNT };

// How a score came about without the full evaluation.
enum EvalExit { EXIT_NONE, EXIT_BITBASE, EXIT_RECOGNIZER, EXIT_MATERIAL_RULE };

// One colour's middle-game and end-game sums and its unscaled part (material and misc).
struct TermShare {
    int mg;
    int eg;
    int flat;
};

// A colour's phase weights and its blended sums.
struct Blend {
    int phase_mg;  // eighths, by the opponent's men
    int phase_eg;
    int mg;  // the middle-game sum weighted
    int eg;
    int total;  // with the unscaled part
};

// The evaluation told term by term, filled by a traced evaluation; the search's evaluation
// carries NoTrace, whose steps compile to nothing.
struct EvalTrace {
    static constexpr bool on = true;
    int side;                       // to move
    TermShare term[TERM_COUNT][2];  // by colour
    TermShare sum[2];
    Blend blend[2];
    int step[STEP_COUNT];  // the score for the side to move after each step
    bool step_done[STEP_COUNT];
    EvalExit exit;
    int exit_score;  // for the side to move
    int exit_kind;
    bool cache_hit;
    int cache_score;
    bool network;  // the network scored the position
    int network_score;

    void start(int side_to_move);
    void add_term(EvalTerm t, const EvalContext& ec);
    void add_term(EvalTerm t, const EvalContext& ec, int colour);  // one colour's share
    void add_blend(int colour, const Blend& b);
    void add_step(EvalStep s, int score);
    void add_exit(EvalExit e, int score, int kind);
    void add_cached(int score);
    void add_network(int score);  // the network's score for the side to move, before the rules
};

struct NoTrace {
    static constexpr bool on = false;
    void start(int) {}
    void add_term(EvalTerm, const EvalContext&) {}
    void add_term(EvalTerm, const EvalContext&, int) {}
    void add_blend(int, const Blend&) {}
    void add_step(EvalStep, int) {}
    void add_exit(EvalExit, int, int) {}
    void add_cached(int) {}
    void add_network(int) {}
};

void eval_tables_init();
// Phase counts, material and pawn counts of a fresh context; the pawn entry is looked up apart.
void eval_context_init(const Position& pos, const PlyState& p, EvalContext& ec);
// Score of the position at ply record p for its side to move.
int evaluate(Position& pos, PlyState& p);
// The same evaluation, told to the trace; on a cache hit it goes on to the terms and still
// returns the cached score. The ply record must not hold a finished evaluation.
int evaluate_traced(Position& pos, PlyState& p, EvalTrace& trace);
