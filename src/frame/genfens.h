// "genfens", the command by which OpenBench's data-generation workers ask an engine for
// opening positions.
#pragma once

#include "board/position.h"

// The most positions one command gives.
constexpr long GENFENS_MAX = 10000000;

// "genfens N seed S book <None|FILE> [plies P] [margin M] [depth D] [chess960 | dfrc]":
// prints N lines "info string genfens FEN", each a position reached by random legal plies
// from the start (P of them, else 8 or 9) or from a random line of the EPD or PGN book (P,
// else 2 or 3), never in check or without a move, kept when a search of depth D (6) scores it
// within M centipawns (400), never the same position twice; the same words give the same lines.
// chess960 starts from a random Chess960 position, dfrc from one with a back rank of its own
// for each side. A bad word or a book that cannot be read is one error line and no position.
void genfens_command(Position& pos, char* const* words, int count);
