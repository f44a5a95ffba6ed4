#include "frame/eval_command.h"

#include <algorithm>
#include <memory>
#include <new>

#include "base/output.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "eval/breakdown.h"
#include "eval/tables.h"

namespace {

// The root of a running search, set up again from the game record: the first position of
// the record with the root's key, at most the tree's depth before its end.
bool rebuild_root(const Position& pos, Position& root) {
    const GameRecord& game = pos.game;
    int played = -1;
    for (int i = std::max(0, game.count - MAX_PLY); i <= game.count && played < 0; ++i)
        if (game.keys[i] == pos.ply[0].key) played = i;
    if (played < 0 || !set_position(root, game.start_fen)) return false;
    root.castle_notation = pos.castle_notation;
    root.sc.evaluation = pos.sc.evaluation;
    char text[8];
    for (int i = 0; i < played; ++i) {
        move_to_text(root, game.moves[i].move, text);
        if (!FAdvance(root, text)) return false;
    }
    return true;
}

// Tables apart from the search's, with the search's cache slot of the key copied in, so the
// breakdown tells a cache hit as the search's evaluation would see it; null without memory.
EvalTables* tables_apart(const EvalTables& search, uint64_t key) {
    static EvalTables* apart = [] {
        auto* t = new (std::nothrow) EvalTables{};
        if (t && !pawn_table_alloc(*t, 1)) {
            delete t;
            t = nullptr;
        }
        return t;
    }();
    if (!apart) return nullptr;
    const int slot = int(uint32_t(key) & (EVAL_CACHE_ENTRIES - 1));
    apart->cache[slot] = search.cache[slot];
    return apart;
}

}  // namespace

void print_evaluation(Position& pos, bool searching) {
    EvalTrace trace;
    if (!searching) {
        eval_breakdown(pos, pos.ply[0], trace);
        print_breakdown(trace);
        return;
    }
    static const std::unique_ptr<Position> root(new (std::nothrow) Position);
    EvalTables* const own = eval_tables;
    EvalTables* const apart = root && rebuild_root(pos, *root) ? tables_apart(*own, root->ply[0].key) : nullptr;
    if (!apart) {
        output_diag("%s", "eval: the position of the search could not be set up");
        return;
    }
    eval_tables = apart;
    eval_breakdown(*root, root->ply[0], trace);
    eval_tables = own;
    print_breakdown(trace);
}
