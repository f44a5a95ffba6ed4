// Move ordering: one 32-bit word per move, compared unsigned; the top bits are classes,
// the low bits order moves within a class.
#pragma once

#include <cstdint>

#include "board/position.h"

struct PawnEntry;

constexpr uint32_t ORD_PV = 0x20000000;           // previous iteration's principal variation
constexpr uint32_t ORD_HASH = 0x10000000;         // the transposition table's move
constexpr uint32_t ORD_QUEEN_PROMO = 0x4400000;   // queen promotion without capture
constexpr uint32_t ORD_WIN_CAPTURE = 0x4000000;   // capture that wins by piece values
constexpr uint32_t ORD_SEE_WIN = 0x40007d0;       // losing by values, winning by exchange
constexpr uint32_t ORD_EVEN_CAPTURE = 0x2000000;  // even by values, or exchange value 0
constexpr uint32_t ORD_KILLER = 0x1000000;
constexpr uint32_t ORD_MATE_KILLER_BONUS = 5;
constexpr uint32_t ORD_KILLER_BONUS = 3;
constexpr uint32_t ORD_OLD_KILLER_BONUS = 1;      // killer of the ply two above
constexpr uint32_t ORD_PROMO_SEVENTH = 0x400000;  // under-promotion, push to the seventh rank
constexpr uint32_t ORD_QUIET = 0x200000;
constexpr uint32_t ORD_BAD_CAPTURE = 0x100000;
constexpr uint32_t ORD_CLASS_MASK = ~uint32_t(0xfffff);

// The class of a word: its low twenty bits cleared.
constexpr uint32_t ordering_class(uint32_t word) { return word & ORD_CLASS_MASK; }

// A listed move's ordering word, kept in its entry's score field.
constexpr uint32_t ordering_word(const MoveEntry& e) { return uint32_t(e.score); }
constexpr void set_ordering_word(MoveEntry& e, uint32_t word) { e.score = int32_t(word); }

// Capture words by mover code and captured code; rebuilt at every think.
extern uint32_t mvv_table[16][16];

void mvv_table_init();
void killers_clear();

// Word of a capture: its mvv_table word, settled by exchange when it loses by values.
uint32_t capture_score(Position& pos, PlyState& p, Move move);
// Word of a promotion outside the capture classes: queen first, then rook, bishop, knight.
uint32_t promotion_score(Move move);
// Scores every move of p's list (p.move_list up to the next ply's) without the
// principal-variation, hash and killer bits; pe is the pawn entry of p's pawn key.
void score_moves(Position& pos, PlyState& p, const PawnEntry* pe);
// After scoring: the principal-variation move (pv_node only; its table entry is used up),
// the hash move (0 for none) and the killers get their bits.
void flag_ordering(Position& pos, PlyState& p, Move hash_move, bool pv_node);
// The slots of ply + 4, cleared by every main-search node before it scores its moves.
void killers_clear_below(int ply);
// Remembers a best move that beat alpha in the killer or, for a mate score, the mate-killer slots.
void killer_update(int ply, MoveEntry best, int best_score);
// Principal-variation nodes: reorders the quiet, losing and even moves by the table's
// scores of their children, or by depth - 3 searches at depth 4 or more.
void order_pv_node(Position& pos, PlyState& p, int alpha, int beta);
// Swaps the highest word among next..end (earliest on ties) into next and returns next.
MoveEntry* pick_next_move(MoveEntry* next, MoveEntry* end);
