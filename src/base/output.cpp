// Writing lines to the interface: whole lines in one write under one lock, prefixed as the
// protocol in use wants (diagnostics, traces, xboard-only lines).
#include "base/output.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string_view>

std::atomic<int> protocol_state{PROTOCOL_XBOARD1};
std::atomic<bool> debug_enabled{false};

namespace {
std::mutex output_lock;
std::atomic<int> error_lines{0};

// The longest prefix a line gets.
constexpr std::string_view UCI_TEXT_PREFIX = "info string ";

bool uci() { return protocol_state == PROTOCOL_UCI; }

// Prefix, text cut to `text_max` characters and newline go out in one write: standard output
// is unbuffered, and a line written in pieces reaches the reader in pieces.
void write_line(std::string_view prefix, size_t text_max, const char* format, va_list args) {
    char line[UCI_TEXT_PREFIX.size() + OUTPUT_LINE_MAX + 2];
    std::memcpy(line, prefix.data(), prefix.size());
    const int n = std::vsnprintf(line + prefix.size(), text_max + 1, format, args);
    // vsnprintf returns the uncut length: a diagnostic of 300 characters gives 300, which min
    // brings down to 255. A formatting error gives an empty text.
    const size_t length = prefix.size() + (n < 0 ? 0 : std::min(size_t(n), text_max));
    // Overwrites the terminator, so the line must go out by length.
    line[length] = '\n';
    std::lock_guard<std::mutex> hold(output_lock);
    std::fwrite(line, 1, length + 1, stdout);
    std::fflush(stdout);
}
}  // namespace

void output_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line("", OUTPUT_LINE_MAX, format, args);
    va_end(args);
}

void output_diag(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(uci() ? UCI_TEXT_PREFIX : "# ", OUTPUT_DIAG_MAX, format, args);
    va_end(args);
}

void output_trace(const char* format, ...) {
    // Read once, so the test and the prefix agree even if the protocol changes in between.
    const bool is_uci = uci();
    if (is_uci && !debug_enabled) return;
    va_list args;
    va_start(args, format);
    write_line(is_uci ? UCI_TEXT_PREFIX : "# ", OUTPUT_LINE_MAX, format, args);
    va_end(args);
}

void output_xboard_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(uci() ? UCI_TEXT_PREFIX : "", OUTPUT_LINE_MAX, format, args);
    va_end(args);
}

void output_error(const char* kind, const char* text) {
    ++error_lines;
    output_xboard_line("Error (%s): %s", kind, text);
}

void output_illegal_move(const char* text) {
    ++error_lines;
    output_xboard_line("Illegal move: %s", text);
}

int output_error_count() { return error_lines; }

void output_text(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::lock_guard<std::mutex> hold(output_lock);
    std::vfprintf(stdout, format, args);
    va_end(args);
}

void output_flush() {
    std::lock_guard<std::mutex> hold(output_lock);
    std::fflush(stdout);
}
