#include "search/output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/evaluate.h"
#include "search/hash.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {

constexpr int REPORT_INTERVAL = 1000;
constexpr uint32_t CURRMOVE_AFTER = 1500;
constexpr int CURRLINE_MAX_MOVES = 30;
constexpr size_t CURRLINE_MAX_TEXT = 1023;
constexpr int XBOARD_MATE = 100000;

// The moves of a thinking line: what the line holds beside its fields, so that the line is
// never cut inside a move.
constexpr size_t PV_TEXT_MAX = OUTPUT_LINE_MAX - 160;

// A line of moves, cut at its capacity rather than overrun.
template <size_t N>
struct LineText {
    char text[N + 1] = {};
    size_t length = 0;
    void append(const char* word) {
        const size_t n = std::strlen(word);
        if (length + n > N) return;
        std::memcpy(text + length, word, n + 1);
        length += n;
    }
};

// Once a second: true when tick is due, and then it becomes now + 1000. A tick further ahead
// than one interval is stale (the counter wrapped past it) and counts as due.
bool report_due(uint32_t now, uint32_t& tick) {
    if (!tick_reached(now, tick) && tick - now <= uint32_t(REPORT_INTERVAL)) return false;
    tick = now + REPORT_INTERVAL;
    return true;
}

uint32_t elapsed_ms(const Position& pos) { return ticks_since(pos.sc.search_start); }

unsigned long long node_count(const Position& pos) { return static_cast<unsigned long long>(search_node_count(pos)); }

// A line of moves from the root in coordinates (UCI) or short algebraic notation. Short
// algebraic needs the complete move list of each position, so the line is played out, the
// lists generated on the way, and then taken back.
void pv_text(Position& pos, const MoveEntry* pv, int pv_length, LineText<PV_TEXT_MAX>& out) {
    // Writing a move in algebraic notation fills the next two ply records and two move lists.
    const int length = std::min(pv_length, MAX_PLY - 2);
    int played = 0;
    for (int i = 0; i < length; ++i) {
        const Move move = pv[i].move;
        char word[16];
        if (pos.sc.uci) {
            move_to_uci_text(pos, move, word);
        } else {
            PlyState& p = pos.ply[i];
            if (p.move_list + 2 * MAX_LIST_ENTRIES > pos.move_stack + MOVE_STACK_SIZE) break;
            if (i > 0) generate_all(pos, p);
            move_to_san(pos, p, move, word);
            make_move(pos, p, move);
            ++played;
        }
        if (out.length + 1 + std::strlen(word) > PV_TEXT_MAX) break;
        if (i > 0) out.append(" ");
        out.append(word);
    }
    while (played-- > 0) unmake_move(pos, pos.ply[played], pv[played].move);
}

// A thinking line; `multipv` numbers it among several lines (0: the only line).
void print_line(Position& pos, int score, int kind, const MoveEntry* pv, int pv_length, int multipv) {
    LineText<PV_TEXT_MAX> line;
    pv_text(pos, pv, pv_length, line);
    const SearchControl& sc = pos.sc;
    const unsigned long elapsed = elapsed_ms(pos);
    const bool mate = score >= MATE_BOUND || score <= -MATE_BOUND;
    // Moves to the mate: positive when the side to move mates, 0 or negative when it is mated.
    const int moves = score > 0 ? (MATE + 1 - score) / 2 : (-MATE - score) / 2;
    if (!pos.sc.uci) {
        // xboard reads a mate in N moves as 100000 + N, and a bound from the line's last character.
        const int shown = !mate ? score : moves > 0 ? XBOARD_MATE + moves : -XBOARD_MATE + moves;
        const char* bound = kind == REPORT_FAIL_HIGH ? "!" : kind == REPORT_FAIL_LOW ? "?" : "";
        output_line("%d %d %lu %llu %s%s", sc.iteration_depth, shown, elapsed / 10, node_count(pos), line.text, bound);
        return;
    }
    if (multipv) {
        output_line("info depth %d seldepth %d multipv %d score %s %d time %lu nodes %llu pv %s", sc.iteration_depth,
                    sc.selective_depth, multipv, mate ? "mate" : "cp", mate ? moves : score, elapsed,
                    node_count(pos), line.text);
    } else if (mate) {
        output_line("info depth %d seldepth %d score mate %d time %lu nodes %llu pv %s", sc.iteration_depth,
                    sc.selective_depth, moves, elapsed, node_count(pos), line.text);
    } else {
        output_line("info depth %d seldepth %d score cp %d %s time %lu nodes %llu pv %s", sc.iteration_depth,
                    sc.selective_depth, score, kind == REPORT_FAIL_HIGH ? "lowerbound" : "", elapsed, node_count(pos), line.text);
    }
}

void print_info_time(Position& pos) {
    const uint32_t elapsed = elapsed_ms(pos);
    const int nps = int(double(node_count(pos)) * 1000.0 / std::max(elapsed, 1u));
    output_line("info time %d nodes %llu nps %d hashfull %d tbhits %d", int(elapsed), node_count(pos), nps,
                hash_full_permille(), int(pos.sc.tb_hits + helper_tb_hits()));
}

double percent(double part, double whole) { return part * 100.0 / whole; }

}  // namespace

void search_stats_clear() { this_thread->stats = SearchStats{}; }

void print_thinking(Position& pos, int score, int kind) {
    if (!pos.post_enabled && !pos.sc.uci) return;
    const PlyState& root = pos.ply[0];
    print_line(pos, score, kind, root.pv, root.pv_length, 0);
}

void print_pv_lines(Position& pos, const PvLines& lines) {
    if (!pos.post_enabled && !pos.sc.uci) return;
    for (int i = 0; i < lines.count; ++i)
        print_line(pos, lines.line[i].score, REPORT_NEW_BEST, lines.line[i].moves, lines.line[i].length, i + 1);
}

void print_iteration_start(Position& pos) {
    if (pos.sc.uci) output_line("info depth %d", pos.sc.iteration_depth);
}

void print_current_move(Position& pos) {
    if (!pos.sc.uci || elapsed_ms(pos) <= CURRMOVE_AFTER) return;
    output_line("info currmove %s currmovenumber %d", pos.sc.root_move_text, pos.sc.root_move_number);
}

void print_current_line(Position& pos, PlyState& p) {
    if (!pos.sc.uci || !pos.sc.show_current_line) return;
    if (!report_due(ticks(), pos.sc.currline_tick)) return;
    LineText<CURRLINE_MAX_TEXT> line;
    const int depth = std::min(ply_index(pos, p), CURRLINE_MAX_MOVES);
    for (int i = 0; i < depth; ++i) {
        char word[8];
        move_to_uci_text(pos, pos.ply[i].move, word);
        line.append(word);
        line.append(" ");
    }
    output_line("info currline %s", line.text);
}

void print_periodic_info(Position& pos) {
    if (report_due(ticks(), pos.sc.info_tick)) print_info_time(pos);
}

void print_closing_info(Position& pos) {
    if (pos.sc.uci) print_info_time(pos);
}

void print_root_statistics(Position&) {
    const SearchStats& s = this_thread->stats;
    const EvalStats& e = eval_tables->stats;
    const double fill = hash_entries ? percent(hash_new_slots, hash_entries) : 0.0;
    output_trace("Hcut=%d %1.1f %1.1f %1.1f lmr=%d lmrr=%d/%d (%1.1f) FPQS=%d rec=%d K=%d reS=%d inQS=%d (%d,%d,%d)",
                s.hash_cutoffs, percent(s.first_move_cutoffs + 1, s.cutoff_nodes + 1),
                percent(s.early_cutoffs + 1, s.cutoff_nodes + 1),
                percent(s.best_move_place_sum, s.frontier_move_count + 1), s.reductions, s.reduction_researches,
                s.reductions, fill, s.quiesce_pruned, s.recaptures, s.killer_flags, s.researches, s.quiesce_nodes,
                int(e.calls - e.finished), int(e.finished), int(e.cache_hits));
    output_trace("n.pv=%d pv.s=%d all=%d int=%d a_cut=%d b_cut=%d iid=%d (%d) nm1=%d nmb=%d nmr=%d ex+=%d recog=%d "
                "f_det=%d f_play=%d bm=%d",
                s.pv_first_moves, s.pv_later_moves, s.fail_low_nodes, s.moves_made, s.exact_nodes, s.cutoff_nodes,
                s.iid_searches, s.iid_repeats, s.null_moves, s.null_cutoffs, s.null_verifications, s.check_extensions,
                int(e.recognized), s.few_moves_found, s.few_moves_marked, s.persistent_threats);
}

void print_search_statistics(Position&) {
    const SearchStats& s = this_thread->stats;
    const EvalStats& e = eval_tables->stats;
    output_trace("cut_H=%d cut_killer=%d cut_capt=%d cut_badcapt=%d cut_quies=%d altMoves=%f hphit=%d hpeval=%d sp=%d",
                s.best_hash_move, s.best_killer, s.best_capture, s.best_bad_capture, s.best_quiet,
                double(s.pv_good_moves) / (s.exact_nodes + 1), int(e.pawn_probes), int(e.pawn_builds), s.quiesce_threat_tests);
}
