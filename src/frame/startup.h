// The program's entry: start-up, command line, settings, then the input loop.
#pragma once

// Runs the engine; always returns the exit status 1.
int velkor_main(int argc, char** argv);
