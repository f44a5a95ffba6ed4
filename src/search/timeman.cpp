// Time management: the time controls, the base time and reserve of each move, the checks
// against the limits, and whether another iteration may start.
#include "search/timeman.h"

#include <algorithm>

#include "base/output.h"
#include "search/output.h"
#include "search/threads.h"

namespace {

// When the limit comes with the score falling, a reserve below this is spent whole, a larger
// one half at a time.
constexpr uint32_t ALL_EXTRA_BELOW = 1000;
// A move costs more than its search: replaying the game's moves, printing, the pipes and the
// interface's own delay, and more on a busy machine. A clock is never planned into this last
// part, so a short clock makes the engine move at once rather than lose on time. The move
// overhead is kept back once more, for the move being planned only: the moves after it are
// planned again from the clock they find, which has paid for this one's lag by then.
constexpr int64_t CLOCK_RESERVE_MS = 100;
// Sudden death: the clock is planned to last this many more moves, whatever the game's length,
// and only half of the increments to come are counted on, so that it stays well above the
// increment deep into the game.
constexpr int64_t INCREMENT_HORIZON = 36;
// A repeating control of 40 moves or more is planned as if twelve more moves had to be played
// in it, a shorter one as if a like share of its length: the time falling scores take from the
// reserve is then paid for by the moves that follow, and what is left at the end of the
// control carries over to the next.
constexpr int64_t SPARE_MOVES = 12;
constexpr int64_t SPARE_MOVES_FROM_CONTROL = 40;
// Falling scores and changing best moves draw on a reserve of this many base times: so often
// that a larger one drains the clock faster than the plan foresees.
constexpr int64_t RESERVE_BASES = 2;
// A fixed time per move keeps back a sixteenth (at most this much) for the last poll and the answer.
constexpr int64_t PER_MOVE_MARGIN_SHARE = 16;
constexpr int PER_MOVE_MARGIN_MAX = 200;
// A ponder hit on the predicted move has a third more base time: the reply was thought over.
constexpr int64_t PONDER_HIT_SHARE = 3;
// A root score this far below the reference counts as falling: the limit may then be passed.
constexpr int SCORE_FALL = 20;
// From this iteration on, a fall this deep draws three quarters of the reserve at once.
constexpr int DEEP_FALL_FROM_DEPTH = 5;
constexpr int DEEP_FALL = 50;
constexpr uint64_t DEEP_FALL_SHARE_NUM = 3, DEEP_FALL_SHARE_DEN = 4;
// From this iteration on, a new best move draws a ninth of the reserve; the next iteration counts
// on that share too.
constexpr int NEW_BEST_FROM_DEPTH = 6;
constexpr uint32_t NEW_BEST_SHARE = 9;
// A timed think starts the next iteration only with the time left at least 60/32 of the time
// used; the modern style's iterations grow so much more slowly that as much as it used will do.
constexpr int64_t NEXT_ITERATION_NUM = 60, NEXT_ITERATION_MODERN_NUM = 32, NEXT_ITERATION_DEN = 32;

void store_time_control(Position& pos, int mode, int control_moves, int base_ms, int increment_ms, int moves_to_go) {
    pos.tc.tc_mode = mode;
    pos.tc.control_moves = control_moves;
    pos.tc.base_ms = base_ms;
    pos.tc.increment_ms = increment_ms;
    pos.tc.moves_to_go = moves_to_go;
    // The count the interface gave: the moves to go where it gave them.
    output_trace(" setting time control with cmodes=%d tmbase=%d tmincr=%d",
                 moves_to_go > 0 ? moves_to_go : control_moves, base_ms, increment_ms);
}

// The moves the clock has to last: those left in a repeating control, else the sudden-death horizon.
int64_t moves_to_plan(const Position& pos) {
    const TimeControl& tc = pos.tc;
    if (tc.tc_mode == TC_INCREMENT) return INCREMENT_HORIZON;
    int moves_left = tc.moves_to_go;
    if (moves_left <= 0 && tc.control_moves > 0) {
        const int c = tc.control_moves;
        const int played = pos.game.count / 2 - 1 + pos.game.fullmove;
        moves_left = c - played % c;
    }
    // A control of no moves or fewer counts as one move to go rather than dividing by zero.
    return std::max(moves_left, 1);
}

// The spare moves of a repeating control, by its length, rounded to the nearest; a control of no
// moves or fewer gets them all.
int64_t spare_moves(const Position& pos) {
    const TimeControl& tc = pos.tc;
    if (tc.tc_mode != TC_MOVES) return 0;
    const int64_t length = tc.control_moves;
    if (length < 1) return SPARE_MOVES;
    return std::min(SPARE_MOVES, (length * SPARE_MOVES + SPARE_MOVES_FROM_CONTROL / 2) / SPARE_MOVES_FROM_CONTROL);
}

}  // namespace

void set_time_control(Position& pos, int control_moves, int base_ms, int increment_ms, int moves_to_go) {
    store_time_control(pos, control_moves == 0 ? TC_INCREMENT : TC_MOVES, control_moves, base_ms, increment_ms,
                       moves_to_go);
}

void set_move_time(Position& pos, int ms) { store_time_control(pos, TC_PER_MOVE, 1, ms, 0, 0); }

void allot_time(Position& pos, bool real_move) {
    SearchControl& sc = pos.sc;
    const TimeControl& tc = pos.tc;
    const int64_t overhead = std::max(tc.move_overhead, 0);
    if (tc.tc_mode == TC_PER_MOVE) {
        const int64_t given = std::max(tc.base_ms, 0);
        const int64_t margin = std::min<int64_t>(given / PER_MOVE_MARGIN_SHARE, PER_MOVE_MARGIN_MAX);
        const int64_t t = std::max<int64_t>(given - margin - overhead, 0);
        sc.time_limit = sc.search_start + uint32_t(t);
        sc.time_extra = 0;
        output_trace(" setting time tmBase=%d tmExtra=%d, tmUs=%d", int(t), 0, int(sc.tm_us));
        return;
    }
    const int64_t clock = sc.tm_us;
    const int64_t incr = std::max(tc.increment_ms, 0);
    const int64_t moves = moves_to_plan(pos);
    // The clock and half the increments still to come, less the reserve and this move's overhead.
    const int64_t planned = clock + incr * (moves - 1) / 2 - CLOCK_RESERVE_MS - overhead;
    int64_t base = std::max<int64_t>(planned, 0) / (moves + spare_moves(pos));
    if (real_move) base += base / PONDER_HIT_SHARE;
    // No move, its reserve included, takes more than half of what the clock can give now.
    const int64_t half = std::max<int64_t>(clock - CLOCK_RESERVE_MS - overhead, 0) / 2;
    base = std::min(base, half);
    const int64_t extra = std::min(RESERVE_BASES * base, half - base);
    sc.time_extra = uint32_t(extra);
    sc.time_limit = sc.search_start + uint32_t(base);
    output_trace(" setting time tmBase=%d tmExtra=%d, tmUs=%d from=%s", int(base), int(extra), int(sc.tm_us),
                 real_move ? "ponder" : "nowhere");
}

void time_check(Position& pos) {
    SearchControl& sc = pos.sc;
    if (sc.iteration_depth == 1) return;
    const uint32_t now = ticks();
    if (pos.search_mode != SEARCH_TIMED && pos.search_mode != SEARCH_ENDLESS) return;
    report_periodic_status(pos);
    if (pos.search_mode != SEARCH_TIMED) return;
    if (sc.node_limit && search_node_count(pos) >= sc.node_limit) {
        pos.time_up = 1;
        return;
    }
    if (!tick_reached(now, sc.time_limit)) return;
    if (!sc.score_dropped && !sc.best_changed) {
        pos.time_up = 1;
        return;
    }
    sc.score_dropped = 0;
    if (sc.time_extra < ALL_EXTRA_BELOW) {
        output_trace("adding all extra time : %d %d", int(sc.time_extra), int(sc.best_changed));
        sc.time_limit += sc.time_extra;
        sc.time_extra = 0;
    } else {
        const uint32_t h = sc.time_extra / 2;
        output_trace("adding some more time : %d %d", int(h), int(sc.best_changed));
        sc.time_extra -= h;
        sc.time_limit += h;
    }
    if (tick_reached(now, sc.time_limit)) pos.time_up = 1;
}

void report_time_effects(Position& pos, int score) {
    SearchControl& sc = pos.sc;
    const int r = sc.reference_score;
    const Move best = pos.ply[0].pv[0].move;
    if (r - score < SCORE_FALL) {
        sc.score_dropped = 0;
    } else {
        sc.score_dropped = 1;
        if (sc.iteration_depth >= DEEP_FALL_FROM_DEPTH && r - score >= DEEP_FALL) {
            sc.best_changed = 1;
            const uint32_t a = uint32_t(uint64_t(sc.time_extra) * DEEP_FALL_SHARE_NUM / DEEP_FALL_SHARE_DEN);
            output_trace("adding some time : %d", int(a));
            sc.time_limit += a;
            sc.time_extra -= a;
        }
    }
    if (sc.iteration_depth >= NEW_BEST_FROM_DEPTH && best != sc.last_best_move) {
        const uint32_t a = sc.time_extra / NEW_BEST_SHARE;
        sc.time_limit += a;
        sc.time_extra -= a;
    }
    sc.reference_score = score >= r ? score : (r + score) / 2;
    sc.last_best_move = best;
}

bool iteration_time_left(Position& pos) {
    const SearchControl& sc = pos.sc;
    // A fixed time has nothing to save for: the search runs on until the limit stops it.
    if (sc.best_changed || pos.tc.tc_mode == TC_PER_MOVE) return true;
    const uint32_t now = ticks();
    const int64_t used = int32_t(now - sc.search_start);
    const int64_t remaining = int64_t(int32_t(sc.time_limit - now)) + sc.time_extra / NEW_BEST_SHARE;
    const int64_t num = sc.style == STYLE_MODERN ? NEXT_ITERATION_MODERN_NUM : NEXT_ITERATION_NUM;
    if (remaining >= used * num / NEXT_ITERATION_DEN) return true;
    output_trace("time : used=%d remaining =%d", int(used), int(remaining));
    return false;
}
