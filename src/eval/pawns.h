// Pawn structure, computed once per pawn placement and kept in the pawn hash.
#pragma once

#include <cstdint>

#include "board/position.h"

struct ShelterRecord {
    int16_t base;
    int16_t slope;
};

struct PawnSide {
    Bitboard candidates;
    Bitboard passers;  // the front-most passed pawn of each file
    Bitboard pawn_attack_map;
    ShelterRecord shelter[3];  // king zones a-c, d-f, f-h
    int16_t pawn_mg;
    int16_t pawn_eg;
    uint8_t file_has_pawn[8];
    uint8_t space;
    // Advance counts; signed, as pawns blocked on their own second rank count -1 each.
    int8_t advance_ac;
    int8_t advance_de;
    int8_t advance_fh;
    int8_t advance_all;
};

// One 128-byte slot of the pawn hash.
struct alignas(64) PawnEntry {
    uint64_t key;
    PawnSide side[2];  // [BLACK], [WHITE]
    uint8_t centre_pawns;
    uint8_t valid;  // a cleared slot never answers, not even for the pawnless key 0
};
static_assert(sizeof(PawnEntry) == 128);

// Passed-pawn bonus by colour and absolute rank; White's half is filled by eval_tables_init.
extern int passer_rank_bonus[2][8];
extern Bitboard file_mask[8];
extern Bitboard neighbour_files[8];
extern Bitboard front_span[2][64];
extern Bitboard rear_span[2][64];
extern Bitboard forward_file[2][64];  // squares ahead of a pawn on its own file

void pawn_tables_init();
// The byte counts a pawn table may be sized from.
constexpr long PAWN_MIN_BYTES = 1;
constexpr long PAWN_MAX_BYTES = 268435456;
// Sizes the table from a byte count (the default size when outside those bounds) and prints the
// size line; false when nothing could be had.
bool pawn_alloc(long bytes);
// The byte count of the last pawn_alloc, which builds a table of the same size again.
long pawn_alloc_size();
void pawn_clear();
// Builds the entry of p's pawn key in its slot and returns it.
PawnEntry& pawn_eval(Position& pos, PlyState& p);
// Builds the entry of the position's pawns into e, wherever e lives.
void pawn_build(const Position& pos, uint64_t pawn_key, PawnEntry& e);
// The entry of p's pawn key, built on a miss; counts the lookup in the statistics.
PawnEntry* pawn_probe(Position& pos, PlyState& p);
