// The root of both search styles: building and ordering the root moves, the root search with
// several lines, aspiration windows, and iterative deepening for the engine thread and helpers.
#include "search/search.h"

#include <sys/resource.h>

#include <algorithm>
#include <utility>

#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/cache.h"
#include "eval/evaluate.h"
#include "eval/network.h"
#include "eval/pawns.h"
#include "search/hash.h"
#include "search/modern.h"
#include "search/ordering.h"
#include "search/output.h"
#include "search/quiesce.h"
#include "search/tablebase.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

constexpr int MAX_ITERATIONS = 64;
constexpr int FIRST_POLL = 2000;
constexpr int PV_PRIORITY = 10;
constexpr int HASH_PRIORITY = 1;
constexpr int LINE_PRIORITY = 5;       // the last iteration's other best lines: after its best move, by score
constexpr int EARLY_REPORT_FROM = 8;   // iteration from which a fail high is shown before its re-search
constexpr int MATE_SEEN = MATE - 500;  // the same mate score twice: the mate is settled
constexpr int ONE_MOVE_DEPTH = 5;
constexpr int BELOW_NORMAL_NICE = 5;
// The modern helpers' blocks of skipped iterations, by helper modulo their count.
constexpr int SKIP_BLOCKS = 20;
constexpr int SKIP_SIZE[SKIP_BLOCKS] = {1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4};
constexpr int SKIP_PHASE[SKIP_BLOCKS] = {0, 1, 0, 1, 2, 3, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 6, 7};

// The engine thread runs below normal priority once asked to; it is never raised again.
void lower_priority(Position& pos) {
    static bool lowered = false;
    if (!pos.low_priority || lowered) return;
    lowered = true;
    // On Linux the calling thread alone takes the new nice value.
    setpriority(PRIO_PROCESS, 0, BELOW_NORMAL_NICE);
}

void reuse_principal_variation(Position& pos) {
    MoveEntry* const follow = this_thread->pv_follow;
    const GameRecord& game = pos.game;
    const bool predicted = pos.search_mode == SEARCH_TIMED && game.count > 0 && follow[2].move &&
                           game.moves[game.count - 1].move == follow[2].move;
    if (predicted) {
        for (int k = 0; k + 2 < MAX_PLY; ++k) follow[k] = follow[k + 2];
        follow[MAX_PLY - 2] = follow[MAX_PLY - 1] = MoveEntry{};
    } else {
        for (int k = 1; k < MAX_PLY; ++k) follow[k].move = NO_MOVE;
    }
    pos.ply[0].pv_length = 0;
}

void follow_root_pv(const Position& pos) {
    MoveEntry* const follow = this_thread->pv_follow;
    const PlyState& root = pos.ply[0];
    const int n = std::min(root.pv_length, MAX_PLY - 1);
    for (int i = 0; i < n; ++i) follow[i + 1] = root.pv[i];
    for (int i = n + 1; i < MAX_PLY; ++i) follow[i].move = NO_MOVE;
}

bool searchable_root_move(const SearchControl& sc, Move m) {
    if (sc.search_move_count == 0) return true;
    for (int i = 0; i < sc.search_move_count; ++i)
        if (sc.search_moves[i] == m) return true;
    return false;
}

// "searchmoves" narrows the root's moves unless it names none of them, so a move is always found.
bool restricts(const SearchControl& sc, const MoveEntry* list, const MoveEntry* end) {
    for (const MoveEntry* e = list; e < end; ++e)
        if (searchable_root_move(sc, e->move)) return true;
    return false;
}

// Once per think, before any helper starts: the tables' choice among the moves the search may play.
void rank_root_by_tables(Position& pos) {
    PlyState& root = pos.ply[0];
    MoveEntry* const end = generate_all(pos, root);
    const bool restricted = restricts(pos.sc, root.move_list, end);
    Move allowed[MAX_ROOT_MOVES];
    int n = 0;
    for (MoveEntry* e = root.move_list; e < end && n < MAX_ROOT_MOVES; ++e)
        if (!restricted || searchable_root_move(pos.sc, e->move)) allowed[n++] = e->move;
    tablebase_rank_root(pos, root.move_list, end, allowed, n);
}

// The legal root moves, each with its quiescence score for the first order, as far as
// "searchmoves" and the tables let the search play them.
void build_root_moves(Position& pos) {
    PlyState& root = pos.ply[0];
    SearchControl& sc = pos.sc;
    MoveEntry* const end = generate_all(pos, root);
    score_moves(pos, root, pawn_probe(pos, root));
    const bool restricted = restricts(sc, root.move_list, end);
    int n = 0;
    for (MoveEntry* e = root.move_list; e < end && n < MAX_ROOT_MOVES; ++e) {
        if ((restricted && !searchable_root_move(sc, e->move)) || !tablebase_root_move(e->move)) continue;
        RootMove& rm = this_thread->root_moves[n++];
        move_to_text(pos, e->move, rm.text);
        rm.entry = *e;
        rm.priority = 0;
        rm.new_best = 0;
        make_move(pos, root, e->move);
        net_push(pos, root, e->move);
        PlyState& child = child_of(root);
        child.depth = -2;
        rm.value = -quiesce(pos, child, -INFINITY_SCORE, INFINITY_SCORE, true);
        unmake_move(pos, root, e->move);
        rm.nodes = 0;
    }
    sc.root_move_count = n;
    // Until the first move is searched, "." must not report the last search's move.
    sc.root_move_number = 0;
    sc.root_move_san[0] = '\0';
}

// The last iteration's best move first, then the table's.
void set_priorities(RootMove* moves, int n, Move previous_best, Move hash_mv) {
    for (int i = 0; i < n; ++i) {
        const Move m = moves[i].entry.move;
        if (previous_best && m == previous_best)
            moves[i].priority = PV_PRIORITY;
        else if (hash_mv && m == hash_mv)
            moves[i].priority = HASH_PRIORITY;
    }
}

int sort_key(const RootMove& rm) { return rm.priority * 10000 + rm.value; }

void sort_root_moves(int n) {
    RootMove* const moves = this_thread->root_moves;
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j) {
            const int ki = sort_key(moves[i]), kj = sort_key(moves[j]);
            if (kj > ki || (kj == ki && moves[j].nodes > moves[i].nodes)) std::swap(moves[i], moves[j]);
        }
}

// The child's principal variation as the table knows it: its move, when still legal there.
void child_pv_from_table(Position& pos) {
    PlyState& child = child_of(pos.ply[0]);
    child.pv_length = 0;
    const std::optional<HashEntry> hit = hash_probe(child.key);
    if (!hit || !hash_move(*hit)) return;
    const Move m = hash_move(*hit);
    MoveEntry* const end = generate_all(pos, child);
    for (MoveEntry* e = child.move_list; e < end; ++e)
        if (e->move == m) {
            child.pv[0] = *e;
            child.pv_length = 1;
            return;
        }
}

// The move e, with the child's line after it, among the best `wanted` lines by its exact
// score; a later line of equal score stays below the earlier ones.
void keep_line(PvLines& kept, const PlyState& child, const MoveEntry& e, int score, int wanted) {
    int i = kept.count < wanted ? kept.count++ : wanted - 1;
    for (; i > 0 && kept.line[i - 1].score < score; --i) kept.line[i] = kept.line[i - 1];
    PvLine& line = kept.line[i];
    const int n = joined_length(child);
    line.score = score;
    line.moves[0] = e;
    std::copy(child.pv, child.pv + n, line.moves + 1);
    line.length = n + 1;
}

// The last iteration's best lines after its best move are searched next, best first, so that
// the full windows go to the likely lines; then the lines are gathered afresh.
void order_last_lines(PvLines& kept, RootMove* moves, int n) {
    for (int j = 1; j < kept.count; ++j)
        for (int i = 0; i < n; ++i)
            if (moves[i].entry.move == kept.line[j].moves[0].move && moves[i].priority != PV_PRIORITY) {
                moves[i].priority = LINE_PRIORITY;
                moves[i].value = kept.line[j].score;
            }
    kept.count = 0;
}

// A root move's searches below the root, in the think's style.
int search_child_pv(Position& pos, PlyState& child, int alpha, int beta) {
    return pos.sc.style == STYLE_MODERN ? modern_search_pv(pos, child, alpha, beta)
                                        : search_pv(pos, child, alpha, beta);
}

int search_child_nw(Position& pos, PlyState& child, int alpha, int beta) {
    return pos.sc.style == STYLE_MODERN ? modern_search_nw(pos, child, alpha, beta, true)
                                        : search_nw(pos, child, alpha, beta, NODE_CUT);
}

// One iteration at the root's depth; its line is the one the next iteration follows first.
int search_iteration(Position& pos) {
    const int score = search_root(pos);
    follow_root_pv(pos);
    return score;
}

// The modern style searches a window around the last iteration's score, widened on the side
// it fails, while the root has one line to find and the score is no mate or proven result.
bool aspirates(const Position& pos, int previous) {
    return pos.sc.style == STYLE_MODERN && pos.sc.multi_pv <= 1 &&
           pos.sc.iteration_depth >= MODERN_STYLE.aspiration_depth && std::abs(previous) < TB_WIN_BOUND;
}

int search_window(Position& pos, int previous) {
    int delta = MODERN_STYLE.aspiration_window;
    int alpha = previous - delta, beta = previous + delta;
    for (;;) {
        const int score = search_root(pos, alpha, beta);
        follow_root_pv(pos);
        if (search_stopped(pos) || (score > alpha && score < beta)) return score;
        if (score <= alpha) {
            report_best(pos, alpha, REPORT_FAIL_LOW);
            beta = (alpha + beta) / 2;
            alpha = std::max(score - delta, -INFINITY_SCORE);
        } else {
            beta = std::min(score + delta, int(INFINITY_SCORE));
        }
        delta += delta / 2;
        if (delta > QUEEN_VALUE) {
            alpha = -INFINITY_SCORE;
            beta = INFINITY_SCORE;
        }
    }
}

// The same mate twice settles it; the modern style reduces so much that it must also have
// searched twice the mate's length, or a quicker mate may still hide among its late moves.
bool mate_settled(const Position& pos, int score) {
    return pos.sc.style != STYLE_MODERN || pos.sc.iteration_depth >= 2 * (MATE - score);
}

// An iteration of either style: the root in the whole window, or in the modern style's aspiration window.
int search_depth(Position& pos, int previous) {
    return aspirates(pos, previous) ? search_window(pos, previous) : search_iteration(pos);
}

// The moves of a finished iteration with their scores and replies, best first: its lines, or
// with one line the root's principal variation.
void settle_lines(const Position& pos, int score) {
    const PlyState& root = pos.ply[0];
    const PvLines& lines = this_thread->pv_lines;
    LevelLines& settled = this_thread->settled_lines;
    const bool multi = pos.sc.multi_pv > 1 && pos.sc.root_move_count > 1;
    settled.count = 0;
    if (!multi && root.pv_length > 0)
        settled.line[settled.count++] = {root.pv[0].move, root.pv_length > 1 ? root.pv[1].move : NO_MOVE, score};
    for (int i = 0; multi && i < lines.count; ++i)
        settled.line[settled.count++] = {lines.line[i].moves[0].move,
                                         lines.line[i].length > 1 ? lines.line[i].moves[1].move : NO_MOVE,
                                         lines.line[i].score};
}

// Move numbers, texts and the node count belong to the root move being searched.
void note_root_move(Position& pos, const RootMove& rm, int i) {
    SearchControl& sc = pos.sc;
    sc.root_move_number = i + 1;
    move_to_san(pos, pos.ply[0], rm.entry.move, sc.root_move_san);
    move_to_uci_text(pos, rm.entry.move, sc.root_move_text);
    if (!this_thread->helper) report_current_move(pos);
}

// What an early fail-high report replaces: the root's line, its best move, and whether the best
// changed in this iteration; put back when the full window refutes the move.
struct RootBest {
    MoveEntry pv[MAX_PLY];
    int pv_length;
    Move best_move;
    uint8_t best_changed;
};

void save_root_best(const Position& pos, Move best_move, RootBest& saved) {
    const PlyState& root = pos.ply[0];
    saved.pv_length = root.pv_length;
    std::copy(root.pv, root.pv + root.pv_length, saved.pv);
    saved.best_move = best_move;
    saved.best_changed = pos.sc.best_changed;
}

void restore_root_best(Position& pos, RootMove& rm, Move& best_move, const RootBest& saved) {
    PlyState& root = pos.ply[0];
    root.pv_length = saved.pv_length;
    std::copy(saved.pv, saved.pv + saved.pv_length, root.pv);
    best_move = saved.best_move;
    pos.sc.best_changed = saved.best_changed;
    rm.new_best = 0;
}

// From iteration EARLY_REPORT_FROM on, a move that beats the best in its null window is shown
// before its full-window search, with the table's reply as its line. The move is made.
void report_early_fail_high(Position& pos, RootMove& rm, int s) {
    PlyState& root = pos.ply[0];
    const Move m = rm.entry.move;
    rm.value = s;
    rm.new_best = 1;
    child_pv_from_table(pos);
    pv_extend(root, rm.entry);
    unmake_move(pos, root, m);
    report_best(pos, s, REPORT_FAIL_HIGH);
    make_move(pos, root, m);
    net_push(pos, root, m);
    pos.sc.best_changed = 1;
}

// A new best root move: its score orders the next iteration; the clock and the output learn of it.
void take_new_best(Position& pos, RootMove& rm, int s, bool multi) {
    rm.value = s;
    rm.new_best = 1;
    pos.sc.best_changed = 0;
    if (multi) {
        if (!this_thread->helper) report_time_effects(pos, s);
    } else {
        report_best(pos, s, REPORT_NEW_BEST);
    }
    if (!this_thread->helper) print_root_statistics(pos);
}

// The modern style plays the line of the thread that knows most, and reports it when it is a
// helper's. Only a think that ends to play does so: an analysis or a ponder search cut short by
// a command would show a line of a position the interface has left. Several lines and the
// tables' choice at the root stay the engine thread's.
void take_best_thread(Position& pos, int finished_depth) {
    SearchControl& sc = pos.sc;
    if (sc.style != STYLE_MODERN || pos.search_mode != SEARCH_TIMED || pos.stop_pending || sc.multi_pv > 1 ||
        tablebase_root.active || finished_depth == 0)
        return;
    const SearchThread* best = nullptr;
    int best_depth = finished_depth, best_score = sc.root_score;
    for (int i = 0; i < helpers_active(); ++i) {
        const SearchThread& h = helper_record(i);
        if (h.finished_depth == 0 ||
            !thread_result_better(h.finished_depth, h.finished_score, best_depth, best_score))
            continue;
        best = &h;
        best_depth = h.finished_depth;
        best_score = h.finished_score;
    }
    if (!best) return;
    PlyState& root = pos.ply[0];
    root.pv_length = best->finished_length;
    std::copy(best->finished_line, best->finished_line + best->finished_length, root.pv);
    sc.root_score = best_score;
    sc.iteration_depth = best_depth;
    sc.selective_depth = best->finished_selective_depth;
    report_thinking(pos, best_score, REPORT_NEW_BEST);
}

}  // namespace

bool helper_skips(int style, int index, int depth, int game_ply) {
    if (style != STYLE_MODERN) return index % 2 == 1 && depth == 1;
    const int block = index % SKIP_BLOCKS;
    return (depth + game_ply + SKIP_PHASE[block]) / SKIP_SIZE[block] % 2 != 0;
}

bool thread_result_better(int depth, int score, int best_depth, int best_score) {
    return score > best_score && (depth > best_depth || score >= MATE_BOUND);
}

void report_best(Position& pos, int score, int kind) {
    // Only the engine thread keeps the clock and reports.
    if (this_thread->helper) return;
    report_time_effects(pos, score);
    report_thinking(pos, score, kind);
}

void search_forget() {
    hash_clear();
    hash_date.store(0, std::memory_order_relaxed);
    pawn_clear();
    eval_cache_clear();
    for (MoveEntry& e : engine_search_thread.pv_follow) e = MoveEntry{};
    modern_forget(engine_search_thread);
    helpers_clear_tables();
}

void search_prepare(Position& pos) {
    lower_priority(pos);
    search_stats_clear();
    eval_tables->stats = EvalStats{};
    killers_clear();
    if (pos.sc.style == STYLE_MODERN) modern_prepare();
    mvv_table_init();
    pos.time_up = 0;
    pos.sc.search_start = ticks();
    if (pos.search_mode == SEARCH_TIMED) allot_time(pos, false);
    reuse_principal_variation(pos);
}

int search_root(Position& pos, int alpha, int beta) {
    SearchThread& t = *this_thread;
    RootMove* const root_moves = t.root_moves;
    PlyState& root = pos.ply[0];
    PlyState& child = child_of(root);
    SearchControl& sc = pos.sc;
    // 1. The root has no move before it; count it and probe the table.
    clear_threat(root);
    root.move = NO_MOVE;
    root.reduced = 0;
    root.captured_value = 0;
    ++sc.nodes;
    const std::optional<HashEntry> hit = hash_probe(root.key);
    const Move hash_mv = hit ? hash_move(*hit) : NO_MOVE;

    // 2. The first iteration builds the list.
    if (root.depth == 0) {
        build_root_moves(pos);
        t.pv_lines.count = 0;
    }
    const int n = sc.root_move_count;
    // With several lines, a move must beat the last of them rather than the best.
    const bool multi = sc.multi_pv > 1 && n > 1;
    const int lines = multi ? std::min(sc.multi_pv, n) : 1;

    // 3. Order: the previous best move, the hash move, then by score and nodes.
    set_priorities(root_moves, n, t.pv_follow[1].move, hash_mv);
    if (multi) order_last_lines(t.pv_lines, root_moves, n);
    sort_root_moves(n);
    // Until the first move completes, the best guess is the first in order, so that even a
    // search stopped at once leaves a legal move to play.
    if (root.pv_length == 0 && n > 0) {
        root.pv[0] = root_moves[0].entry;
        root.pv_length = 1;
    }
    pawn_probe(pos, root);

    // 4. The moves in order: the first with the open window, the others with a null window first.
    const int alpha_in = alpha;
    int best = -INFINITY_SCORE;
    Move best_move = NO_MOVE;
    RootBest saved;
    for (int i = 0; i < n; ++i) {
        RootMove& rm = root_moves[i];
        const Move m = rm.entry.move;
        bool refuted = false;
        set_root_place(rm.entry, i);
        note_root_move(pos, rm, i);
        const uint64_t nodes_before = sc.nodes;

        make_move(pos, root, m);
        net_push(pos, root, m);
        const bool check_extension = check_extends(child, alpha);
        if (check_extension) ++t.stats.check_extensions;
        const int child_depth = check_extension ? root.depth : root.depth - 1;
        child.depth = child_depth;
        int s;
        // Until there are enough lines, every move is one of them: no null window to try first.
        if (i == 0 || (multi && t.pv_lines.count < lines)) {
            s = -search_child_pv(pos, child, -beta, -alpha);
        } else {
            s = tablebase_root_score(-search_child_nw(pos, child, -alpha - 1, -alpha));
            if (s > alpha && !search_stopped(pos)) {
                ++t.stats.researches;
                const bool early = !multi && s > best && sc.iteration_depth >= EARLY_REPORT_FROM;
                if (early) {
                    save_root_best(pos, best_move, saved);
                    report_early_fail_high(pos, rm, s);
                    best_move = m;
                }
                child.depth = child_depth;
                s = -search_child_pv(pos, child, -beta, -alpha);
                // Refuted in the full window: the move shown early was never the best.
                if (early && s <= alpha && !search_stopped(pos)) {
                    restore_root_best(pos, rm, best_move, saved);
                    refuted = true;
                }
            }
        }
        s = tablebase_root_score(s);
        rm.priority = 0;
        if (!rm.new_best) rm.value = s;
        rm.nodes = sc.nodes - nodes_before;
        unmake_move(pos, root, m);
        if (search_stopped(pos)) return 0;
        // The interface's last line showed the refuted move: show the best line again. The
        // clock already had its say on the fail high, so only the output learns of it.
        if (refuted && best_move != NO_MOVE && !t.helper) report_thinking(pos, best, REPORT_NEW_BEST);

        // 5. A new best move, or one more of the best lines; a score past the window ends the root.
        const int floor = alpha;
        if (multi && s > floor) {
            keep_line(t.pv_lines, child, rm.entry, s, lines);
            if (t.pv_lines.count == lines) alpha = t.pv_lines.line[lines - 1].score;
        }
        if (s > best) {
            best = s;
            if (s > floor) {
                best_move = m;
                pv_extend(root, rm.entry);
                if (s >= beta) {
                    hash_store(root, 0, m, s, alpha_in, beta);
                    report_best(pos, s, REPORT_FAIL_HIGH);
                    return s;
                }
                take_new_best(pos, rm, s, multi);
                if (!multi) alpha = s;
            }
        }
    }
    // 6. The end: no move is mate or stalemate; the scores are forgotten, the result stored.
    if (multi && !t.helper) report_pv_lines(pos, t.pv_lines);
    if (n == 0) best = root.check ? -MATE : 0;
    for (int i = 0; i < n; ++i) {
        root_moves[i].value = 0;
        root_moves[i].new_best = 0;
    }
    if (!pos.time_up) hash_store(root, 0, best_move, best, alpha_in, beta);
    return best;
}

void search_iterate(Position& pos, int threads) {
    SearchControl& sc = pos.sc;
    PlyState& root = pos.ply[0];
    hash_date.fetch_add(1, std::memory_order_relaxed);
    hash_new_slots = 0;
    sc.nodes = 0;
    this_thread->nodes.store(0, std::memory_order_relaxed);
    sc.next_poll = sc.node_limit ? BUDGET_POLL_INTERVAL : FIRST_POLL;
    sc.tb_hits = 0;
    root.eval_valid = 0;
    if (pos.sc.evaluation == EVALUATION_NETWORK) net_refresh(pos, root);
    // A think stopped within its first iteration has no score of its own; never the last think's.
    sc.root_score = evaluate(pos, root);
    sc.reference_score = NO_REFERENCE_SCORE;
    sc.score_dropped = 0;
    sc.last_best_move = NO_MOVE;
    this_thread->settled_lines.count = 0;
    rank_root_by_tables(pos);
    helpers_start(pos, threads - 1);
    int previous = -INFINITY_SCORE;
    int finished_depth = 0;
    for (int d = 0; d < MAX_ITERATIONS; ++d) {
        sc.selective_depth = 0;
        root.depth = d;
        sc.iteration_depth = d + 1;
        sc.best_changed = 0;
        report_iteration_start(pos);

        int score = search_depth(pos, previous);
        if (search_stopped(pos)) break;
        if (score <= -INFINITY_SCORE || score >= INFINITY_SCORE) {
            if (score <= -INFINITY_SCORE) report_best(pos, score, REPORT_FAIL_LOW);
            score = search_iteration(pos);
            if (search_stopped(pos)) break;
        }
        sc.root_score = score;
        finished_depth = sc.iteration_depth;
        settle_lines(pos, score);
        // An analysis goes on reporting after a mate in one: it ends only when told to.
        if (score == -MATE || (score == MATE - 1 && pos.search_mode != SEARCH_ENDLESS)) break;

        // A ponder hit turns the search into a timed one while it runs.
        const bool timed = pos.search_mode == SEARCH_TIMED;
        const bool depth_limited = timed || pos.search_mode == SEARCH_PONDER;

        if (timed && sc.mate_limit > 0 && score >= MATE_BOUND && (MATE + 1 - score) / 2 <= sc.mate_limit) break;
        if (timed && sc.node_limit && search_node_count(pos) >= sc.node_limit) break;
        if (score == previous && score > MATE_SEEN && pos.search_mode != SEARCH_ENDLESS && mate_settled(pos, score))
            break;
        const bool one_move = sc.root_move_count == 1 && d >= ONE_MOVE_DEPTH;
        if (one_move && timed) break;
        if (!one_move && timed && !iteration_time_left(pos)) break;
        if (depth_limited && pos.max_depth > 0 && pos.max_depth <= sc.iteration_depth) break;
        previous = score;
    }
    helpers_stop();
    take_best_thread(pos, finished_depth);
    // The tables' choice belongs to this root alone.
    if (tablebase_root.active) tablebase_root.active = false;
}

void search_iterate_helper(Position& pos, int index) {
    SearchThread& t = *this_thread;
    SearchControl& sc = pos.sc;
    PlyState& root = pos.ply[0];
    search_stats_clear();
    eval_tables->stats = EvalStats{};
    killers_clear();
    if (pos.sc.style == STYLE_MODERN) modern_prepare();
    for (MoveEntry& e : t.pv_follow) e = MoveEntry{};
    pos.stop_pending = pos.time_up = 0;
    sc.nodes = 0;
    sc.tb_hits = 0;
    sc.next_poll = sc.node_limit ? BUDGET_POLL_INTERVAL : HELPER_POLL_INTERVAL;
    root.pv_length = 0;
    root.eval_valid = 0;
    if (pos.sc.evaluation == EVALUATION_NETWORK) net_refresh(pos, root);
    sc.reference_score = evaluate(pos, root);
    t.finished_depth = 0;
    int previous = -INFINITY_SCORE;
    for (int d = 0; d < MAX_ITERATIONS; ++d) {
        if (d > 0 && helper_skips(sc.style, index, d, pos.game.count)) continue;
        sc.selective_depth = 0;
        root.depth = d;
        sc.iteration_depth = d + 1;
        int score = search_depth(pos, previous);
        if (search_stopped(pos)) break;
        if (score <= -INFINITY_SCORE || score >= INFINITY_SCORE) {
            score = search_iteration(pos);
            if (search_stopped(pos)) break;
        }
        t.finished_depth = d + 1;
        t.finished_selective_depth = sc.selective_depth;
        t.finished_score = score;
        t.finished_length = root.pv_length;
        std::copy(root.pv, root.pv + root.pv_length, t.finished_line);
        if (score == -MATE || score == MATE - 1) break;
        previous = score;
    }
    t.nodes.store(sc.nodes, std::memory_order_relaxed);
    t.tb_hits.store(sc.tb_hits, std::memory_order_relaxed);
}
