// The position as FEN text, so a test can read it afresh and compare what the incremental
// updates produced with what the reader builds.
#pragma once

#include <string>

#include "board/fen.h"

inline std::string write_fen(const Position& pos, const PlyState& p) {
    char fen[FEN_MAX + 1];
    write_fen(pos, p, fen);
    return fen;
}
