// The search's reports: thinking lines, several principal variations, the current move and
// line, the periodic status, and the statistics printed after a search.
#include "search/output.h"

#include <algorithm>

#include "base/clock.h"
#include "base/output.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"

namespace {

// Gathers the running search's figures into small records and hands them to the callbacks in
// report_sink, which decides what becomes of them. Thinking lines go out whenever the search asks,
// while the current move waits for a minimum search time and the current line and periodic status
// are held back by timers in pos.sc. The two statistics printers bypass the sink and write trace
// text from the counters of the running thread and the evaluation tables.
constexpr int REPORT_INTERVAL = 1000;
constexpr uint32_t CURRMOVE_AFTER = 1500;

// Once a second: true when tick is due, and then it becomes now + 1000. A tick further ahead
// than one interval is stale (the counter wrapped past it) and counts as due.
bool report_due(uint32_t now, uint32_t& tick) {
    // The difference is unsigned. With now = 5000, a tick of 5400 is 400 ahead and not due; a tick
    // of 9000 is 4000 ahead, so it counts as stale, and the next one is set to 6000.
    if (!tick_reached(now, tick) && tick - now <= uint32_t(REPORT_INTERVAL)) return false;
    tick = now + REPORT_INTERVAL;
    return true;
}

uint32_t elapsed_ms(const Position& pos) { return ticks_since(pos.sc.search_start); }

// Shared by both kinds of thinking report: multipv is 0 for a single line and counts from 1 when
// several are sent. The depth, time and node count are read at the moment of the call, so lines of
// one batch may differ slightly in the last two.
void report_line(Position& pos, int score, int kind, const MoveEntry* moves, int length, int multipv) {
    const SearchControl& sc = pos.sc;
    const ThinkingLine line{.depth = sc.iteration_depth,
                            .selective_depth = sc.selective_depth,
                            .score = score,
                            .kind = kind,
                            .multipv = multipv,
                            .elapsed_ms = elapsed_ms(pos),
                            .nodes = search_node_count(pos),
                            .moves = moves,
                            .length = length};
    report_sink.thinking(pos, line);
}

// The whole must not be zero; callers add one to it or test it first.
double percent(double part, double whole) { return part * 100.0 / whole; }

}  // namespace

const ReportSink silent_report_sink = {
    [](const Position&, int) {},
    [](Position&, const ThinkingLine&) {},
    [](const Position&, const CurrentMove&) {},
    [](const Position&, const CurrentLine&) {},
    [](const Position&, const SearchStatus&) {},
    [](const BestMove&) {},
    [](const SearchProgress&) {},
    [](const GameResult&) {},
    [](const char*) {},
    [] {},
    [](const char*) {},
    [] {},
};
// Starting from the silent sink means every callback is set, so reports made before another sink
// is installed do nothing and no caller has to test for null.
ReportSink report_sink = silent_report_sink;

// Resets the calling thread's counters only; the evaluation counters printed beside them are left
// alone.
void search_stats_clear() { this_thread->stats = SearchStats{}; }

void report_thinking(Position& pos, int score, int kind) {
    const PlyState& root = pos.ply[0];
    report_line(pos, score, kind, root.pv, root.pv_length, 0);
}

void report_pv_lines(Position& pos, const PvLines& lines) {
    for (int i = 0; i < lines.count; ++i)
        report_line(pos, lines.line[i].score, REPORT_NEW_BEST, lines.line[i].moves, lines.line[i].length, i + 1);
}

void report_iteration_start(Position& pos) { report_sink.iteration_start(pos, pos.sc.iteration_depth); }

void report_current_move(Position& pos) {
    // Keeps short searches quiet: at exactly 1500 ms nothing is sent yet.
    if (elapsed_ms(pos) <= CURRMOVE_AFTER) return;
    report_sink.current_move(pos, {pos.sc.root_move_text, pos.sc.root_move_number});
}

void report_current_line(Position& pos, PlyState& p) {
    // The flag is tested first, so the timer does not advance while the line is switched off.
    if (!pos.sc.show_current_line || !report_due(ticks(), pos.sc.currline_tick)) return;
    CurrentLine line;
    // Takes the moves that lead to p, from the root's up to its parent's, without p's own. The cap
    // keeps the copy within the record's array, so a deeper line loses its last moves.
    line.length = std::min(ply_index(pos, p), CURRENT_LINE_MAX);
    for (int i = 0; i < line.length; ++i) line.moves[i] = pos.ply[i].move;
    report_sink.current_line(pos, line);
}

void report_periodic_status(Position& pos) {
    if (report_due(ticks(), pos.sc.info_tick)) report_status(pos);
}

// Sends without looking at the timer, so a caller can have a status at any time;
// report_periodic_status is the throttled way in.
void report_status(Position& pos) {
    const SearchStatus status{elapsed_ms(pos), search_node_count(pos), hash_full_permille(),
                              pos.sc.tb_hits + helper_tb_hits()};
    report_sink.status(pos, status);
}

void print_root_statistics(Position&) {
    const SearchStats& s = this_thread->stats;
    const EvalStats& e = eval_tables->stats;
    // A table without entries prints 0.0 instead of dividing by zero.
    const double fill = hash_entries ? percent(hash_new_slots, hash_entries) : 0.0;
    // Arguments must match the format in order and type, hence the int casts on the evaluation
    // counters. The added ones avoid a zero divisor, so a search without cut-offs shows 100.0. The
    // reduction count appears twice, alone and as the base of the re-searches.
    output_trace("Hcut=%d %1.1f %1.1f %1.1f lmr=%d lmrr=%d/%d (%1.1f) FPQS=%d rec=%d K=%d reS=%d inQS=%d (%d,%d,%d)",
                 s.hash_cutoffs, percent(s.first_move_cutoffs + 1, s.cutoff_nodes + 1),
                 percent(s.early_cutoffs + 1, s.cutoff_nodes + 1),
                 percent(s.best_move_place_sum, s.frontier_move_count + 1), s.reductions, s.reduction_researches,
                 s.reductions, fill, s.quiesce_pruned, s.recaptures, s.killer_flags, s.researches, s.quiesce_nodes,
                 int(e.calls - e.finished), int(e.finished), int(e.cache_hits));
    output_trace(
        "n.pv=%d pv.s=%d all=%d int=%d a_cut=%d b_cut=%d iid=%d (%d) nm1=%d nmb=%d nmr=%d ex+=%d recog=%d "
        "f_det=%d f_play=%d bm=%d",
        s.pv_first_moves, s.pv_later_moves, s.fail_low_nodes, s.moves_made, s.exact_nodes, s.cutoff_nodes,
        s.iid_searches, s.iid_repeats, s.null_moves, s.null_cutoffs, s.null_verifications, s.check_extensions,
        int(e.recognized), s.few_moves_found, s.few_moves_marked, s.persistent_threats);
}

void print_search_statistics(Position&) {
    const SearchStats& s = this_thread->stats;
    const EvalStats& e = eval_tables->stats;
    // The cast to double comes before the division, so altMoves keeps its fraction: 3 good moves
    // over 1 exact node print 3 / 2 = 1.5.
    output_trace(
        "cut_H=%d cut_killer=%d cut_capt=%d cut_badcapt=%d cut_quies=%d altMoves=%f hphit=%d hpeval=%d sp=%d",
        s.best_hash_move, s.best_killer, s.best_capture, s.best_bad_capture, s.best_quiet,
        double(s.pv_good_moves) / (s.exact_nodes + 1), int(e.pawn_probes), int(e.pawn_builds),
        s.quiesce_threat_tests);
}
