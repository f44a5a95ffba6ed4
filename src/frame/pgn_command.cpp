// The pgnpositions command: every position of a PGN file, one line each.
#include "frame/pgn_command.h"

#include <cstdio>
#include <memory>

#include "base/files.h"
#include "base/output.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "book/pgn.h"

// Replays each game on one board and prints a line for every move before playing it. A game whose
// start is refused is skipped but keeps its number, and an illegal move ends its game while the
// lines already printed stand.
void pgn_positions_command(const char* path) {
    std::FILE* file = open_to_read(path);
    if (!file) {
        output_error("cannot read games", path);
        return;
    }
    const auto board = std::make_unique<Position>();
    PgnGame game;
    for (long number = 1; pgn_read_game(file, game); ++number) {
        if (!pgn_set_start(*board, game)) {
            output_diag("game %ld: its FEN is refused, the game is left out", number);
            continue;
        }
        const bool known = game.result == "1-0" || game.result == "0-1" || game.result == "1/2-1/2";
        const char* result = known ? game.result.c_str() : "*";
        for (size_t i = 0; i < game.moves.size(); ++i) {
            const Move move = pgn_move(*board, game, i);
            if (!move) {
                output_diag("game %ld: %s is no legal move, the rest of the game is left out", number,
                            game.moves[i].text.c_str());
                break;
            }
            char fen[FEN_MAX + 1], text[8];
            // The FEN, the move's text and the check flag all describe the board before the move,
            // so they must be taken before advance_root.
            write_fen(*board, board->ply[0], fen);
            move_to_uci_text(*board, move, text);
            output_line("pgnposition %ld %s %d %d %s %s %s", number, result, board->ply[0].check ? 1 : 0,
                        is_capture(move) || is_promotion(move) ? 1 : 0, text, fen, game.moves[i].comment.c_str());
            advance_root(*board, {move, 0});
        }
    }
    // The loop ends alike at the end of the file and on a failed read; ferror tells them apart.
    if (std::ferror(file)) output_error("cannot read games", path);
    std::fclose(file);
}
