#include "search/timeman.h"

#include <algorithm>
#include <chrono>

#include "frame/output.h"
#include "protocol/input.h"
#include "search/output.h"

namespace {

constexpr uint32_t ALL_EXTRA_BELOW = 1000;
// A move costs more than its search: replaying the game's moves, printing, the pipes and the
// interface's own delay, and more on a busy machine. A clock is never planned into this last
// part, so a short clock makes the engine move at once rather than lose on time.
constexpr uint64_t CLOCK_RESERVE_MS = 100;

}  // namespace

uint32_t ticks() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void set_time_control(Position& pos, int cmodes, int tmbase, int tmincr) {
    pos.tc.tc_mode = cmodes == 0 ? TC_INCREMENT : cmodes == 1 ? TC_PER_MOVE : TC_MOVES;
    pos.tc.cmodes = cmodes;
    pos.tc.tmbase = tmbase;
    pos.tc.tmincr = tmincr;
    output_diag(" setting time control with cmodes=%d tmbase=%d tmincr=%d", cmodes, tmbase, tmincr);
}

void allot_time(Position& pos, bool real_move) {
    SearchControl& sc = pos.sc;
    const TimeControl& tc = pos.tc;
    const uint64_t clock = sc.tm_us;
    if (tc.tc_mode == TC_PER_MOVE) {
        int t = tc.tmbase;
        t = t >= 801 ? t - 200 : t >= 201 ? t - 100 : t / 2;
        sc.time_limit = sc.search_start + uint32_t(t);
        sc.time_extra = 0;
        output_diag(" setting time tmBase=%d tmExtra=%d, tmUs=%d", t, 0, int(sc.tm_us));
        return;
    }
    uint64_t base;
    if (tc.tc_mode == TC_INCREMENT) {
        // A clock below the increment wraps to a huge base, which the cap below cuts to half the clock.
        const uint32_t incr = uint32_t(tc.tmincr);
        base = incr == 0 ? clock / 30 : incr + uint32_t(sc.tm_us - incr) / 30;
    } else {
        int moves_left = tc.cmodes;
        if (!pos.uci_mode) {
            const int c = tc.cmodes;
            const int played = pos.game.count / 2 - 1 + pos.game.fullmove;
            moves_left = c - played % c;
        }
        // A control of no moves or fewer counts as one move to go rather than dividing by zero.
        moves_left = std::max(moves_left, 1);
        base = 4 * clock / (3 * uint64_t(moves_left) + 3);
    }
    if (real_move) base = base * 4 / 3;
    const uint64_t half = clock / 2;
    base = std::min(base, half);
    uint64_t extra = 4 * base > half ? half - base : 3 * base;
    const uint64_t usable = clock > CLOCK_RESERVE_MS ? clock - CLOCK_RESERVE_MS : 0;
    base = std::min(base, usable);
    extra = std::min(extra, usable - base);
    sc.time_extra = uint32_t(extra);
    sc.time_limit = sc.search_start + uint32_t(base);
    output_diag(" setting time tmBase=%d tmExtra=%d, tmUs=%d from=%s", int(base), int(extra), int(sc.tm_us),
                real_move ? "ponder" : "nowhere");
}

void time_check(Position& pos) {
    SearchControl& sc = pos.sc;
    if (sc.iteration_depth == 1) return;
    const uint32_t now = ticks();
    if (pos.search_mode != SEARCH_TIMED && pos.search_mode != SEARCH_ENDLESS) return;
    if (protocol_state == PROTOCOL_UCI) print_periodic_info(pos);
    if (pos.search_mode != SEARCH_TIMED) return;
    if (sc.node_limit && sc.nodes >= sc.node_limit) {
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
        output_diag("adding all extra time : %d %d", int(sc.time_extra), int(sc.best_changed));
        sc.time_limit += sc.time_extra;
        sc.time_extra = 0;
    } else {
        const uint32_t h = sc.time_extra / 2;
        output_diag("adding some more time : %d %d", int(h), int(sc.best_changed));
        sc.time_extra -= h;
        sc.time_limit += h;
    }
    if (tick_reached(now, sc.time_limit)) pos.time_up = 1;
}

void report_time_effects(Position& pos, int score) {
    SearchControl& sc = pos.sc;
    const int r = sc.reference_score;
    const Move best = pos.ply[0].pv[0].move;
    if (r - score < 20) {
        sc.score_dropped = 0;
    } else {
        sc.score_dropped = 1;
        if (sc.iteration_depth >= 5 && r - score >= 50) {
            sc.best_changed = 1;
            const uint32_t a = uint32_t(uint64_t(sc.time_extra) * 3 / 4);
            output_diag("adding some time : %d", int(a));
            sc.time_limit += a;
            sc.time_extra -= a;
        }
    }
    if (sc.iteration_depth >= 6 && best != sc.last_best_move) {
        const uint32_t a = sc.time_extra / 9;
        sc.time_limit += a;
        sc.time_extra -= a;
    }
    sc.reference_score = score >= r ? score : (r + score) / 2;
    sc.last_best_move = best;
}

bool iteration_time_left(Position& pos) {
    const SearchControl& sc = pos.sc;
    if (sc.best_changed) return true;
    const uint32_t now = ticks();
    const int64_t used = int32_t(now - sc.search_start);
    const int64_t remaining = int64_t(int32_t(sc.time_limit - now)) + sc.time_extra / 9;
    if (remaining >= used * 60 / 32) return true;
    output_diag("time : used=%d remaining =%d", int(used), int(remaining));
    return false;
}
