// The Syzygy tables in the search: the root moves that keep the tables' result, the score to
// report, and the probe that settles a node after a capture or a pawn move.
#include "search/tablebase.h"

#include <algorithm>

#include "board/attacks.h"
#include "eval/syzygy.h"
#include "search/hash.h"

TablebaseRoot tablebase_root;

namespace {

// The men the think probes at most.
int probe_men(const SearchControl& sc) { return std::min(int(sc.syzygy_probe_limit), syzygy_men); }

// A result as the think counts it: without the fifty-move rule a cursed win is a win and a
// blessed loss a loss.
int counted_result(const SearchControl& sc, int wdl) {
    if (sc.syzygy_rule50) return wdl;
    if (wdl == SYZYGY_CURSED_WIN) return SYZYGY_WIN;
    if (wdl == SYZYGY_BLESSED_LOSS) return SYZYGY_LOSS;
    return wdl;
}

// The score of a counted result found at ply: a win or a loss, else a draw.
int result_score(int result, int ply) {
    if (result == SYZYGY_WIN) return TB_WIN - ply;
    if (result == SYZYGY_LOSS) return ply - TB_WIN;
    return 0;
}

bool is_win(int result) { return result >= SYZYGY_CURSED_WIN; }

}  // namespace

void tablebase_rank_root(Position& pos, const MoveEntry* list, const MoveEntry* end, const Move* allowed,
                         int allowed_count) {
    TablebaseRoot& r = tablebase_root;
    // Written only where the tables know a root, so that the searches of independent games on
    // several threads (the data generation's) may share the record without tables.
    if (r.active) r.active = false;
    const SearchControl& sc = pos.sc;
    PlyState& root = pos.ply[0];
    const int n = int(end - list);
    if (n == 0 || n > MAX_ROOT_MOVES || popcount(pos.bb[BB_OCCUPIED]) > probe_men(sc)) return;
    SyzygyMove probed[MAX_ROOT_MOVES];
    if (!syzygy_probe_moves(pos, root, list, end, probed)) return;
    ++pos.sc.tb_hits;
    const auto is_allowed = [&](Move m) {
        return std::find(allowed, allowed + allowed_count, m) != allowed + allowed_count;
    };
    int best = -1, least_dtz = 0;
    for (int i = 0; i < n; ++i) {
        if (!is_allowed(probed[i].move)) continue;
        const int result = counted_result(sc, probed[i].wdl);
        if (result > best || (result == best && probed[i].dtz < least_dtz)) {
            best = result;
            least_dtz = probed[i].dtz;
        }
    }
    if (best < 0) return;
    // A win keeps to the quickest way to the next capture or pawn move: the distance shrinks at
    // every move, so the game neither repeats nor runs into the fifty-move rule. Other results
    // leave the choice among their moves to the search.
    r.count = 0;
    for (int i = 0; i < n; ++i)
        if (is_allowed(probed[i].move) && counted_result(sc, probed[i].wdl) == best &&
            (!is_win(best) || probed[i].dtz == least_dtz))
            r.moves[r.count++] = probed[i].move;
    r.score = result_score(best, 1);
    r.active = true;
}

bool tablebase_root_move(Move m) {
    const TablebaseRoot& r = tablebase_root;
    return !r.active || std::find(r.moves, r.moves + r.count, m) != r.moves + r.count;
}

int tablebase_root_score(int searched) {
    const TablebaseRoot& r = tablebase_root;
    if (!r.active) return searched;
    if (r.score > 0 && searched >= MATE_BOUND) return searched;
    if (r.score < 0 && searched <= -MATE_BOUND) return searched;
    return r.score;
}

bool tablebase_probe_node(Position& pos, PlyState& p, int ply, int alpha, int beta, int& score,
                          TablebaseBounds& bounds) {
    const SearchControl& sc = pos.sc;
    if (p.fifty != 0 || ply == 0 || (&p)[-1].move == NO_MOVE) return false;
    const int limit = probe_men(sc);
    const int men = popcount(pos.bb[BB_OCCUPIED]);
    if (men > limit || (men == limit && p.depth < sc.syzygy_probe_depth)) return false;
    const int wdl = syzygy_probe_wdl(pos, p);
    if (wdl == SYZYGY_FAILED) return false;
    ++pos.sc.tb_hits;
    const int result = counted_result(sc, wdl);
    score = result_score(result, ply);
    // A win is at least its score (the search may find a mate), a loss at most; a draw is exact.
    if (result == SYZYGY_WIN && score < beta) {
        bounds.floor = score;
        return false;
    }
    if (result == SYZYGY_LOSS && score > alpha) {
        bounds.ceiling = score;
        return false;
    }
    // The window the score is stored against gives the bound: lower, upper or exact.
    const int low = result == SYZYGY_LOSS ? score : score - 1;
    const int high = result == SYZYGY_WIN ? score : score + 1;
    hash_store(p, ply, NO_MOVE, score, low, high);
    return true;
}
