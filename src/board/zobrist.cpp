// The Zobrist keys of men on squares, castling rights and en-passant files, drawn the same in
// every run.
#include "board/zobrist.h"

uint64_t zobrist_piece[16][128];
uint64_t zobrist_castle[16];
uint64_t zobrist_ep[8];

namespace {
// The C runtime's linear congruential generator in its unseeded state, so every run and
// every platform draws the same keys.
uint32_t lcg_state = 1;

uint64_t lcg_draw() {
    lcg_state = lcg_state * 214013u + 2531011u;
    return (lcg_state >> 16) & 0x7FFF;
}
}  // namespace

uint64_t rand64() {
    uint64_t r1 = lcg_draw();
    uint64_t r2 = lcg_draw();
    uint64_t r3 = lcg_draw();
    return r1 ^ (r2 << 15) ^ (r3 << 30);
}

void init_zobrist() {
    lcg_state = 1;
    for (uint64_t& k : zobrist_ep) k = rand64();
    for (uint64_t& k : zobrist_castle) k = rand64();
    for (auto& row : zobrist_piece)
        for (uint64_t& k : row) k = rand64();
}
