// The engine's start-up: command line, settings, tables, the self-test and the engine thread.
#pragma once

#include "board/position.h"

// Sets up the process's streams, prints the banner, builds the engine and starts its thread;
// ends the process on failure.
void engine_start(int argc, char** argv);
// Builds every table and the start position on the main thread; null on failure (a usage
// error, no pawn hash). With -t it runs the profile and ends the process.
Position* engine_startup(int argc, char** argv);
// What the tables beside the transposition table take, in whole megabytes: the pawn hash, the
// evaluation cache and the tablebase cache. Fixed by start-up, so either thread may read it.
long other_tables_megabytes();
void print_banner();
void print_usage(const char* program);
// Searches fen for ms milliseconds, prints the move and ends the process.
[[noreturn]] void run_profile(Position& pos, const char* fen, long ms);
// Ends the process with status 1, whatever the engine thread is doing.
[[noreturn]] void end_process();
// After the end of input: gives the engine thread a moment to answer the lines it was sent
// (a "readyok" for an "isready" just before "quit"), then ends the process.
[[noreturn]] void engine_finish();
