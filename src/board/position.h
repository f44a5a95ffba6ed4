// The one engine record: the board, the per-ply stack, the move stack, the game record,
// the search-control block and the engine's state flags.
#pragma once

#include <cstdint>

#include "board/types.h"

struct MoveEntry {
    Move move;
    int32_t score;  // the search's word for the move: its ordering word, or its place in the root list
};

// One record per ply. Make writes only the child, so the parent keeps everything unmake needs.
struct PlyState {
    uint64_t key;
    uint64_t pawn_key;
    Bitboard pinned;   // men of the side to move pinned to their king
    Bitboard pinners;  // the enemy sliders that pin them
    int32_t side;
    int32_t xside;
    int32_t depth;
    int32_t piece_mat[2];  // [0] side to move, [1] opponent
    int32_t pawn_mat[2];
    MoveEntry* move_list;
    int32_t fifty;
    int32_t captured_value;
    int32_t capture_sq;
    MoveEntry pv[MAX_PLY];
    int32_t pv_length;
    Move move;  // the move made from this ply (0 for a null move)

    // The search's and the evaluation's words.
    int32_t eval_score;
    int32_t eval_kind;
    Move threat;  // best reply to a null move made here; all ones when none
    uint8_t threat_victim;

    uint8_t ep_sq;   // 0 = none
    uint8_t castle;  // CR_* bits
    uint8_t check;   // 0; 1 knight or pawn; +2 per checking slider

    // The search's and the evaluation's flags.
    uint8_t null_move;
    uint8_t eval_valid;
    uint8_t eval_busy;
    uint8_t reduced;
};

struct GameRecord {
    char start_fen[FEN_MAX + 1];
    MoveEntry moves[GAME_MAX_MOVES];
    // One key per ply from the start position, and room for the deepest search path on top.
    uint64_t keys[GAME_MAX_MOVES + 1 + MAX_PLY];
    int32_t count;
    int32_t fullmove;
    int32_t start_side;  // 1 for white
};

// Where the castling rooks stand and what castling needs, fixed for a game by its start FEN;
// one entry per right, by castle_right_index. The standard game is the case of the king on e
// and the rooks in the corners.
struct CastlingRules {
    uint8_t rook_sq[4];
    Bitboard must_be_empty[4];  // the squares king and rook cross or land on, bar their own
    Bitboard king_path[4];      // the squares the king crosses or lands on (its own if it stays), none attacked
    uint8_t mask[64];           // the rights a move from or to each square keeps
    uint8_t shredder_fen;       // the FEN named the rights by rook files ("HAha"), not "KQkq"
};

// The rook that castles with the king of colour moving to king_to.
inline int castle_rook_square(const CastlingRules& rules, int colour, int king_to) {
    return rules.rook_sq[castle_right_index(colour, castles_king_side(king_to))];
}

// How castling is written for the interface: the king's move (e1g1; a king that moves fewer
// than two files takes its rook instead, so that no castling reads like a king step), the king
// taking its own rook (e1h1, UCI Chess960), or the words O-O and O-O-O (xboard Chess960).
// A move is read in any of the three.
constexpr uint8_t CASTLE_AS_KING_MOVE = 0;
constexpr uint8_t CASTLE_AS_ROOK_CAPTURE = 1;
constexpr uint8_t CASTLE_AS_WORDS = 2;

// Time control as the "level" and "st" commands set it.
constexpr int TC_PER_MOVE = 0;
constexpr int TC_MOVES = 1;
constexpr int TC_INCREMENT = 2;

struct TimeControl {
    int32_t tc_mode;
    int32_t control_moves;       // moves per control (under UCI the moves to go); 0: the whole game
    int32_t base_ms;             // the control's time; with TC_PER_MOVE the time per move
    int32_t increment_ms;        // added after every move
    int32_t move_overhead;       // the interface's lag per move, kept out of every budget
    int32_t uci_control_length;  // UCI: the moves to go at the first move of the current control
};

// Values one think keeps about its search.
struct SearchControl {
    uint64_t nodes;
    uint64_t next_poll;
    int32_t iteration_depth;
    int32_t selective_depth;
    int32_t root_move_count;
    int32_t root_move_number;  // 1-based
    char root_move_san[16];
    char root_move_text[8];  // in UCI's form, for its currmove
    int32_t root_score;
    int32_t reference_score;
    uint8_t score_dropped;
    uint8_t best_changed;
    uint64_t tb_hits;
    uint32_t tm_us;
    uint32_t tm_them;
    uint32_t search_start;
    uint32_t time_limit;
    uint32_t time_extra;
    Move last_best_move;
    int32_t multi_pv;    // root moves to search with full windows and report; 1 or less: the best only
    int32_t style;       // STYLE_CLASSIC or STYLE_MODERN: which node procedures search below the root
    int32_t evaluation;  // EVALUATION_CLASSIC or EVALUATION_NETWORK: the hand-written evaluation or the net
    // The Syzygy tables as this think uses them: men at most (0: none), the least remaining
    // depth of a node probed with that many, and whether a win must come within fifty moves.
    int32_t syzygy_probe_limit;
    int32_t syzygy_probe_depth;
    uint8_t syzygy_rule50;
    // How this think reports, set by the frame as it starts: in the UCI protocol rather than
    // xboard's, and with UCI's current line once a second.
    uint8_t uci;
    uint8_t show_current_line;
    uint32_t info_tick;      // next periodic "info time" line; persists across thinks
    uint32_t currline_tick;  // next "info currline" line
    // Limits set by the internal "nodes", "mate" and "searchmoves" lines before a think; they
    // stay until the next such line, so the think preparation keeps them.
    static constexpr int MAX_SEARCH_MOVES = 256;
    uint64_t node_limit;        // stop after about this many nodes; 0: none
    int32_t mate_limit;         // stop once a mate in this many moves is found; 0: none
    int32_t search_move_count;  // 0: every root move
    Move search_moves[MAX_SEARCH_MOVES];
};

// The search styles: the classic node procedures, or the modern ones with their own pruning.
constexpr int STYLE_CLASSIC = 0;
constexpr int STYLE_MODERN = 1;

// The evaluations: the hand-written one, or the learnt network.
constexpr int EVALUATION_CLASSIC = 0;
constexpr int EVALUATION_NETWORK = 1;

// search_mode values.
constexpr int SEARCH_TIMED = 0;
constexpr int SEARCH_ENDLESS = 1;
constexpr int SEARCH_PONDER = 2;
constexpr int SEARCH_IDLE = 3;

struct Position {
    uint8_t board[64];
    Bitboard bb[BB_COUNT];
    uint8_t king_sq[2];
    PlyState ply[MAX_PLY];
    MoveEntry move_stack[MOVE_STACK_SIZE];
    uint8_t piece_types[2];
    uint8_t piece_count[16];
    CastlingRules castling;

    SearchControl sc;
    GameRecord game;
    TimeControl tc;

    // Engine state flags; the engine thread alone reads and writes them.
    int32_t search_mode;
    uint8_t stop_pending;
    uint8_t time_up;
    uint8_t post_enabled;
    uint8_t ponder_enabled;
    uint8_t draw_offered;
    uint8_t low_priority;
    uint8_t position_valid;   // cleared by a rejected setboard: nothing plays or searches then
    uint8_t castle_notation;  // CASTLE_AS_*; anything but the king's move marks a Chess960 game
    int32_t max_depth;
    char ponder_move_text[8];
};

// A copy of from whose move lists lie in its own move stack.
inline void copy_position(Position& to, const Position& from) {
    to = from;
    for (PlyState& p : to.ply)
        if (p.move_list) p.move_list = to.move_stack + (p.move_list - from.move_stack);
}

// The index of a ply record in the position's stack.
inline int ply_index(const Position& pos, const PlyState& p) { return int(&p - pos.ply); }

// The ply record after p: where make writes the position a move leads to.
inline PlyState& child_of(PlyState& p) { return (&p)[1]; }
inline const PlyState& child_of(const PlyState& p) { return (&p)[1]; }
