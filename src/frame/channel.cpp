// The one-slot command channel between the main thread and the engine thread: sending a line,
// waiting for or polling one, releasing and reposting it, and waiting until all sent are done.
#include "frame/channel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "frame/event.h"

namespace {
char channel_buffer[CHANNEL_SIZE];
// Never destroyed: the engine thread may still wait on them while the process ends.
AutoResetEvent& ev_posted = *new AutoResetEvent;
AutoResetEvent& ev_ready = *new AutoResetEvent;
// Lines posted by the main thread, and lines the engine thread has run to their end.
std::atomic<uint64_t> lines_posted{0};
std::atomic<uint64_t> lines_done{0};
// Engine thread only. The channel starts held: the engine thread opens it by its first release.
bool line_held = true;

void take(char* line) {
    std::memcpy(line, channel_buffer, CHANNEL_SIZE);
    line_held = true;
}
}  // namespace

void engine_send(const char* line) {
    ev_ready.wait();
    size_t length = std::min(std::strcspn(line, "\n"), size_t(CHANNEL_SIZE - 1));
    std::memcpy(channel_buffer, line, length);
    channel_buffer[length] = '\0';
    ++lines_posted;
    ev_posted.signal();
}

void channel_drain() {
    const uint64_t posted = lines_posted;
    for (uint64_t done = lines_done; done < posted; done = lines_done) lines_done.wait(done);
}

void channel_settle(int timeout_ms) { ev_ready.wait_for(std::chrono::milliseconds(timeout_ms)); }

void channel_wait(char* line) {
    ev_posted.wait();
    take(line);
}

bool channel_poll(char* line) {
    if (!ev_posted.try_wait()) return false;
    take(line);
    return true;
}

void channel_release() {
    if (!line_held) return;
    line_held = false;
    ev_ready.signal();
}

void channel_repost() {
    line_held = false;
    ev_posted.signal();
}

void channel_done() {
    ++lines_done;
    lines_done.notify_all();
}
