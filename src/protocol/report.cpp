// The writers of the search's reports as protocol lines: thinking lines and principal
// variations, the current move and line, the status and the best move, for UCI or xboard.
#include "protocol/report.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "protocol/input.h"
#include "search/output.h"
#include "search/search.h"

namespace {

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

unsigned long long nodes_of(uint64_t nodes) { return static_cast<unsigned long long>(nodes); }

// The score as both protocols count a mate: moves to it, positive when the side to move
// mates, 0 or negative when it is mated.
struct ShownScore {
    bool mate;
    int moves_to_mate;
};

// xboard reads a mate in N moves as 100000 + N, and a bound from the line's last character.
void xboard_thinking(const ThinkingLine& t, ShownScore s, const char* moves) {
    const int mate_base = s.moves_to_mate > 0 ? XBOARD_MATE : -XBOARD_MATE;
    const int shown = s.mate ? mate_base + s.moves_to_mate : t.score;
    const char* bound = t.kind == REPORT_FAIL_HIGH ? "!" : t.kind == REPORT_FAIL_LOW ? "?" : "";
    output_line("%d %d %lu %llu %s%s", t.depth, shown, static_cast<unsigned long>(t.elapsed_ms) / 10,
                nodes_of(t.nodes), moves, bound);
}

// A fail high is a lower bound on the score, a fail low an upper one, mates included.
void uci_thinking(const ThinkingLine& t, ShownScore s, const char* moves) {
    const unsigned long elapsed = t.elapsed_ms;
    const char* bound = t.kind == REPORT_FAIL_HIGH ? " lowerbound" : t.kind == REPORT_FAIL_LOW ? " upperbound" : "";
    if (t.multipv) {
        output_line("info depth %d seldepth %d multipv %d score %s %d time %lu nodes %llu pv %s", t.depth,
                    t.selective_depth, t.multipv, s.mate ? "mate" : "cp", s.mate ? s.moves_to_mate : t.score, elapsed,
                    nodes_of(t.nodes), moves);
    } else {
        output_line("info depth %d seldepth %d score %s %d%s time %lu nodes %llu pv %s", t.depth, t.selective_depth,
                    s.mate ? "mate" : "cp", s.mate ? s.moves_to_mate : t.score, bound, elapsed, nodes_of(t.nodes),
                    moves);
    }
}

// xboard shows thinking only after "post"; UCI always.
void write_thinking(Position& pos, const ThinkingLine& t) {
    if (!pos.post_enabled && !pos.sc.uci) return;
    LineText<PV_TEXT_MAX> moves;
    pv_text(pos, t.moves, t.length, moves);
    const ShownScore s{t.score >= MATE_BOUND || t.score <= -MATE_BOUND,
                       t.score > 0 ? (MATE + 1 - t.score) / 2 : (-MATE - t.score) / 2};
    if (pos.sc.uci)
        uci_thinking(t, s, moves.text);
    else
        xboard_thinking(t, s, moves.text);
}

void write_iteration_start(const Position& pos, int depth) {
    if (pos.sc.uci) output_line("info depth %d", depth);
}

void write_current_move(const Position& pos, const CurrentMove& m) {
    if (pos.sc.uci) output_line("info currmove %s currmovenumber %d", m.text, m.number);
}

void write_current_line(const Position& pos, const CurrentLine& line) {
    if (!pos.sc.uci) return;
    LineText<CURRLINE_MAX_TEXT> text;
    for (int i = 0; i < line.length; ++i) {
        char word[8];
        move_to_uci_text(pos, line.moves[i], word);
        text.append(word);
        text.append(" ");
    }
    output_line("info currline %s", text.text);
}

void write_status(const Position& pos, const SearchStatus& s) {
    if (!pos.sc.uci) return;
    const int nps = int(double(s.nodes) * 1000.0 / std::max(s.elapsed_ms, 1u));
    output_line("info time %d nodes %llu nps %d hashfull %d tbhits %d", int(s.elapsed_ms), nodes_of(s.nodes), nps,
                s.hash_permille, int(s.tb_hits));
}

// The search's lines follow the protocol the think started in; the move follows the protocol
// of the moment, since a think refused for want of a position never started.
void write_best_move(const BestMove& m) {
    switch (protocol_state) {
    case PROTOCOL_XBOARD1: fe_side ^= 1; [[fallthrough]];
    // Every xboard interface reads "move", whatever protocol version it announced.
    case PROTOCOL_XBOARD2: output_line("move %s", m.move); break;
    default: {
        char best[8], reply[8];
        std::snprintf(best, sizeof best, "%s", m.move);
        std::snprintf(reply, sizeof reply, "%s", m.ponder);
        text_to_uci_case(best);
        text_to_uci_case(reply);
        if (reply[0])
            output_line("bestmove %s ponder %s", best, reply);
        else
            output_line("bestmove %s", best);
        break;
    }
    }
}

// xboard's answer to ".": centiseconds, nodes, depth, the root moves left and all of them, and
// the move being searched.
void write_progress(const SearchProgress& p) {
    output_xboard_line("stat01: %lu %llu %d %d %d %s", static_cast<unsigned long>(p.elapsed_ms / 10),
                       nodes_of(p.nodes), p.depth, p.moves_left, p.move_count, p.move);
}

void write_result(const GameResult& r) {
    if (r.reason)
        output_xboard_line("%s {%s}", r.result, r.reason);
    else
        output_xboard_line("%s", r.result);
}

void write_hint(const char* move) { output_xboard_line("Hint: %s", move); }

void write_draw_offer() { output_xboard_line("%s", "offer draw"); }

void write_pong(const char* text) { output_xboard_line("pong %s", text); }

void write_ready() { output_line("%s", "readyok"); }

}  // namespace

void install_report_sink() {
    report_sink = {
        write_iteration_start, write_thinking, write_current_move, write_current_line, write_status, write_best_move,
        write_progress,        write_result,   write_hint,         write_draw_offer,   write_pong,   write_ready};
}
