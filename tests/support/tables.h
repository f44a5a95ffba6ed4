// The engine's start-up tables for tests, benchmarks and fuzzers that use the library without
// the start-up: each level is built once, whichever caller comes first.
#pragma once

#include "board/attacks.h"
#include "board/zobrist.h"
#include "eval/cache.h"
#include "eval/endgame.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/ordering.h"

// The attack tables and the Zobrist keys.
inline void board_tables_ready() {
    static const bool done = (init_attack_tables(), init_zobrist(), true);
    (void)done;
}

// The board's tables, the evaluation's tables and cache, and a pawn hash of pawn_hash_bytes
// (the first call's size stays); false when the pawn hash could not be had.
inline bool eval_tables_ready(long pawn_hash_bytes = 1 << 20) {
    static const bool done = [pawn_hash_bytes] {
        board_tables_ready();
        eval_cache_init();
        eval_tables_init();
        network_init();
        pawn_tables_init();
        return pawn_alloc(pawn_hash_bytes);
    }();
    return done;
}

// Everything the search needs but the transposition table: the evaluation's tables, the
// endgame recognizers with "kpk.bit", and the capture-ordering table.
inline bool search_tables_ready(long pawn_hash_bytes = 1 << 20) {
    static const bool done = [pawn_hash_bytes] {
        if (!eval_tables_ready(pawn_hash_bytes)) return false;
        initEG();
        mvv_table_init();
        return true;
    }();
    return done;
}

// A square from its name, "a1" to "h8".
inline int square_of(const char* name) { return (name[0] - 'a') + 8 * (name[1] - '1'); }
