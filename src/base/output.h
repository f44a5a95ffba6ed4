// Lines to the interface. Every routine writes whole lines under one lock and with one write,
// so the lines of the two threads never interleave and a reader never sees half a line; the
// text that varies always goes in as an argument.
// Under UCI an interface reads only UCI lines, so everything that is not one (diagnostics,
// errors, the xboard protocol's own lines) goes out as an "info string".
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdio>

constexpr int PROTOCOL_XBOARD1 = 1;
constexpr int PROTOCOL_XBOARD2 = 2;
constexpr int PROTOCOL_UCI = 3;

// The longest text of a line and of a diagnostic, without prefix and newline; longer ones are cut.
constexpr size_t OUTPUT_LINE_MAX = 1023;
constexpr size_t OUTPUT_DIAG_MAX = 255;

// The protocol the interface speaks (PROTOCOL_*): set by the input loop, read by both threads.
extern std::atomic<int> protocol_state;
// UCI's "debug on": only then does a UCI interface get the engine's traces.
extern std::atomic<bool> debug_enabled;

// One formatted protocol line, a newline, and a flush.
void output_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A diagnostic that interfaces ignore: "# " in front, or "info string " under UCI.
void output_diag(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A trace of the engine's work (search statistics, book weights, time planning): a diagnostic
// as long as a line, which under UCI goes out only after "debug on".
void output_trace(const char* format, ...) __attribute__((format(printf, 1, 2)));
// A line of the xboard protocol (results, "Illegal move", "pong"): an info string under UCI.
void output_xboard_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Error (kind): text", written as output_xboard_line writes.
void output_error(const char* kind, const char* text);
// "Illegal move: text", written the same way.
void output_illegal_move(const char* text);
// How many error and illegal-move lines went out so far: a command given on the command line
// failed when it wrote one.
int output_error_count();
// Raw formatted text without a newline, for the start-up listing; call output_flush at its end.
void output_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void output_flush();
