// Lines to the interface. Every routine writes whole lines under one lock, so the lines of
// the two threads never interleave; the text that varies always goes in as an argument.
#pragma once

#include <cstdio>

// One formatted line, a newline, and a flush.
void output_line(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same with "# " in front, for diagnostics that interfaces ignore.
void output_diag(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "Error (kind): text".
void output_error(const char* kind, const char* text);
// Raw formatted text without a newline, for long listings; call output_flush at their end.
void output_text(const char* format, ...) __attribute__((format(printf, 1, 2)));
void output_flush();
