// The "perft" command: counting each depth from 1 to N, stopped early by a waiting command
// or the clock.
#include "frame/perft_command.h"

#include "base/clock.h"
#include "base/output.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "frame/channel.h"
#include "search/timeman.h"

uint32_t perft_count(Position& pos, PlyState& p) {
    p.pv_length = 0;
    // Leaves return before the node counter, so only inner positions bring the next poll nearer.
    if (p.depth < 1) return 1;
    if (++pos.sc.nodes >= pos.sc.next_poll) {
        pos.sc.next_poll = pos.sc.nodes + 20000;
        engine_poll(pos);
        time_check(pos);
        if (pos.stop_pending || pos.time_up) return 0;
    }
    uint32_t sum = 0;
    MoveEntry* end = generate_all(pos, p);
    PlyState& child = child_of(p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        make_move(pos, p, m->move);
        child.depth = p.depth - 1;
        sum += perft_count(pos, child);
        // The move is taken back before the stop check, so an interrupted count still leaves the
        // board as it found it.
        unmake_move(pos, p, m->move);
        if (pos.stop_pending || pos.time_up) return 0;
    }
    return sum;
}

void perft_command(Position& pos, int max_depth) {
    for (int d = 1; d <= max_depth; ++d) {
        pos.search_mode = SEARCH_ENDLESS;
        pos.stop_pending = 0;
        pos.time_up = 0;
        pos.sc.search_start = ticks();
        pos.sc.nodes = 0;
        // next_poll is an absolute node number and must restart with nodes; a value left from a
        // deeper count would put off the first poll.
        pos.sc.next_poll = 20000;
        pos.ply[0].depth = d;
        uint32_t n = perft_count(pos, pos.ply[0]);
        // An interrupted count is no count. The command that interrupted it waits for the
        // channel; deeper counts would be interrupted by it in turn and keep it waiting.
        if (pos.stop_pending || pos.time_up) {
            output_diag("perft %d interrupted", d);
            break;
        }
        const uint32_t elapsed = ticks_since(pos.sc.search_start);
        // Leaves per millisecond are thousands per second, hence the "k": 4865609 leaves in 500 ms
        // print 9731k. Counts up to 100000, or with no measurable time, print 1, which also avoids
        // dividing by zero.
        uint32_t rate = elapsed > 0 && n > 100000 ? n / elapsed : 1;
        output_xboard_line("%d\t%3.1f \t %10d %10dk", d, elapsed / 1000.0, int(n), int(rate));
    }
    pos.search_mode = SEARCH_IDLE;
}
