// The program's entry: start-up, command line, settings, then the input loop.
#pragma once

#include "board/position.h"

// Runs the engine and ends the process, always with exit status 1.
[[noreturn]] void velkor_main(int argc, char** argv);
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
