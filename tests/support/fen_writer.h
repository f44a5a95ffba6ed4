// Writes a position back as FEN text, from the board alone, so a test can read it afresh
// and compare what the incremental updates produced with what the reader builds.
#pragma once

#include <string>

#include "board/position.h"

inline std::string write_fen(const Position& pos, const PlyState& p, int fullmove = 1) {
    std::string fen;
    for (int rank = 7; rank >= 0; --rank) {
        int gap = 0;
        for (int file = 0; file < 8; ++file) {
            int sq = make_square(file, rank);
            if (!(pos.bb[BB_OCCUPIED] >> sq & 1)) {
                ++gap;
                continue;
            }
            if (gap) fen += char('0' + gap);
            gap = 0;
            fen += "kKqQrRbBnNpP"[pos.board[sq]];
        }
        if (gap) fen += char('0' + gap);
        if (rank) fen += '/';
    }
    fen += p.side == WHITE ? " w " : " b ";
    std::string rights;
    if (p.castle & CR_WK) rights += 'K';
    if (p.castle & CR_WQ) rights += 'Q';
    if (p.castle & CR_BK) rights += 'k';
    if (p.castle & CR_BQ) rights += 'q';
    fen += rights.empty() ? "-" : rights;
    fen += ' ';
    if (p.ep_sq) {
        fen += char('a' + file_of(p.ep_sq));
        fen += char('1' + rank_of(p.ep_sq));
    } else {
        fen += '-';
    }
    fen += ' ' + std::to_string(p.fifty) + ' ' + std::to_string(fullmove);
    return fen;
}
