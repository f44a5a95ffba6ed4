#include "base/output.h"

#include <cstdarg>
#include <mutex>

std::atomic<int> protocol_state{PROTOCOL_XBOARD1};

namespace {
std::mutex output_lock;

constexpr const char* UCI_TEXT_PREFIX = "info string ";

bool uci() { return protocol_state == PROTOCOL_UCI; }

void write_line(const char* prefix, const char* format, va_list args) {
    std::lock_guard<std::mutex> hold(output_lock);
    std::fputs(prefix, stdout);
    std::vfprintf(stdout, format, args);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}
}  // namespace

void output_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line("", format, args);
    va_end(args);
}

void output_diag(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(uci() ? UCI_TEXT_PREFIX : "# ", format, args);
    va_end(args);
}

void output_xboard_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(uci() ? UCI_TEXT_PREFIX : "", format, args);
    va_end(args);
}

void output_error(const char* kind, const char* text) { output_xboard_line("Error (%s): %s", kind, text); }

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
