// The evaluation's tables of one search thread: the pawn hash, the evaluation cache and the
// counters. The engine thread uses the engine's own set; each search helper points
// eval_tables at a set of its own, so that no two threads write the same entry.
#pragma once

#include <cstdint>

#include "board/position.h"
#include "eval/cache.h"
#include "eval/pawns.h"

// Counters for the search statistics; they wrap silently.
struct EvalStats {
    uint64_t calls;
    uint64_t finished;
    uint64_t cache_hits;
    uint64_t recognized;   // results of the bitbases and the recognizers
    uint64_t pawn_probes;  // every pawn-hash lookup
    uint64_t pawn_builds;  // lookups that had to build the entry
};

// The network's first-layer sums along the search path, one record per ply: both views' sums
// (2 * hidden values at sums + ply * 2 * hidden), valid for the position of `key`. A record is
// pending when a move was made to it and not yet evaluated: it is brought up to date from its
// parent's when evaluated.
constexpr uint8_t NET_EMPTY = 0;
constexpr uint8_t NET_PENDING = 1;
constexpr uint8_t NET_READY = 2;

// A king bucket (at most 16) on either side of the board.
constexpr int NET_KING_PLACES = 32;

struct NetStack {
    int16_t* sums;
    uint32_t hidden;      // the size sums and king_sums are made for; 0: none yet
    uint64_t generation;  // the net the records belong to
    uint64_t key[MAX_PLY];
    Move move[MAX_PLY];  // the move that led to the record (NO_MOVE: a null move)
    uint8_t mover[MAX_PLY];
    uint8_t state[MAX_PLY];
    // The last sums of each view and king place, with the men they were computed for: a view
    // whose king changes place then costs the men that differ since, not all of them.
    int16_t* king_sums;  // [view][place][hidden]
    Bitboard king_men[2][NET_KING_PLACES][12];
    bool king_ready[2][NET_KING_PLACES];
    uint64_t refreshes;       // records computed in full
    uint64_t king_refreshes;  // views computed in full because their king changed bucket or side
    uint64_t updates;         // records brought up to date by a move
};

struct EvalTables {
    PawnEntry* pawn_table;
    long pawn_entries;
    uint32_t pawn_mask;
    long pawn_bytes;  // the request that sized the pawn hash
    EvalCacheEntry cache[EVAL_CACHE_ENTRIES];
    EvalStats stats;
    NetStack net;
};

extern EvalTables engine_eval_tables;
// The set the running thread uses: the engine's own unless the thread is a search helper.
// Constant-initialised, so other files read it directly rather than through a wrapper.
extern thread_local constinit EvalTables* eval_tables;

// Sizes the pawn hash of t from a byte count, without a message; false, and no pawn hash,
// when memory is refused.
bool pawn_table_alloc(EvalTables& t, long bytes);
void pawn_table_clear(EvalTables& t);
void eval_cache_clear(EvalTables& t);
