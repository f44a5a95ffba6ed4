// The engine thread: its loop over the channel's lines, and the poll a search runs to take
// the commands that arrive while it thinks.
#include "frame/channel.h"
#include "frame/commands.h"

namespace {
void run_line(Position& pos, const char* line, bool fthinking) {
    if (engine_execute(pos, line, fthinking)) {
        pos.stop_pending = 1;
        channel_repost();
    } else {
        // Also a dropped line frees the channel, so no sender waits for ever.
        channel_release();
        channel_done();
    }
}
}  // namespace

void engine_thread(Position* pos) {
    channel_release();
    char line[CHANNEL_SIZE];
    for (;;) {
        channel_wait(line);
        run_line(*pos, line, false);
    }
}

void engine_poll(Position& pos) {
    char line[CHANNEL_SIZE];
    if (channel_poll(line)) run_line(pos, line, true);
}
