// The one-slot channel that carries internal command lines from the main thread to the
// engine thread, and the engine thread's dispatchers over it.
#pragma once

#include "board/position.h"

constexpr int CHANNEL_SIZE = 1024;  // one line of at most 1023 characters

// Main thread: waits until the channel is free, then posts the line, cut at its first
// newline and at 1023 characters.
void engine_send(const char* line);

// Main thread, before the process ends: waits at most timeout_ms until the engine thread is
// done with the last line sent, so that its answer (a "readyok") is out. The channel stays
// taken: nothing may be sent after it.
void channel_settle(int timeout_ms);

// Main thread: waits until the engine thread has run every line sent to its end, a think
// included, so that a command given on the command line finds the engine settled.
void channel_drain();

// Engine side. A taken line holds the channel until it is released or reposted.
void channel_wait(char* line /* CHANNEL_SIZE */);
// Takes a posted line if there is one; never blocks.
bool channel_poll(char* line /* CHANNEL_SIZE */);
// The handler no longer needs the line: the sender may post the next. Only the first
// release of a taken line counts.
void channel_release();
// Leaves the taken line in the channel, so the engine thread takes it again after the search.
void channel_repost();
// The taken line has run to its end (or was dropped); it is not taken again.
void channel_done();

// The engine thread's body (engine.cpp): takes line after line and runs it; never returns.
void engine_thread(Position* pos);
// Called by long work on the engine thread: runs a waiting line. Commands that cannot run
// during the work set stop_pending and wait in the channel.
void engine_poll(Position& pos);
