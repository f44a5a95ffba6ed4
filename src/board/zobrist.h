// Zobrist keys: the same in every run, drawn from the C runtime's unseeded generator.
#pragma once

#include <cstdint>

extern uint64_t zobrist_piece[16][128];
extern uint64_t zobrist_castle[16];
extern uint64_t zobrist_ep[8];
constexpr uint64_t SIDE_KEY = 0x21D420B884CD6731ULL;

uint64_t rand64();
void init_zobrist();
