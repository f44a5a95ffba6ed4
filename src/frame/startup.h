// The engine's start-up: command line, settings, tables, the self-test and the engine thread.
#pragma once

#include <span>
#include <string>

#include "board/position.h"

// The exit statuses of the process.
constexpr int EXIT_DONE = 0;            // ended as asked: "quit", the end of input, a command done
constexpr int EXIT_COMMAND_FAILED = 1;  // a command of the command line failed (an unknown one too)
constexpr int EXIT_USAGE = 2;           // a bad flag or value
constexpr int EXIT_STARTUP_FAILED = 3;  // no pawn hash, an unreadable settings file, no engine thread

// Sets up the process's streams, prints the banner, builds the engine and starts its thread;
// ends the process when start-up fails or is all that was asked (-?).
void engine_start(int argc, char** argv);
// Builds every table and the start position on the main thread; null when the process is to
// end, with its exit status in end_status (a usage error, -?, no pawn hash, an unreadable
// settings file). With -t it runs the profile and ends the process.
Position* engine_startup(int argc, char** argv, int* end_status = nullptr);
// The commands given on the command line, in order; none for an interactive session.
std::span<const std::string> startup_commands();
// What the tables beside the transposition table take, in whole megabytes: the pawn hash, the
// evaluation cache and the tablebase cache. Fixed by start-up, so either thread may read it.
long other_tables_megabytes();
void print_banner();
void print_usage(const char* program);
// Searches fen for ms milliseconds, prints the move and ends the process (an error line and
// EXIT_COMMAND_FAILED for a FEN it refuses).
[[noreturn]] void run_profile(Position& pos, const char* fen, long ms);
// Ends the process with that status, whatever the engine thread is doing.
[[noreturn]] void end_process(int status);
// After the end of input: gives the engine thread a moment to answer the lines it was sent
// (a "readyok" for an "isready" just before "quit"), then ends the process.
[[noreturn]] void engine_finish(int status);
