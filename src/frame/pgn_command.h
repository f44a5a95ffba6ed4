// "pgnpositions", which lists every position of a PGN file's games with what a maker of
// training data sorts them by, so that tools read games by the engine's own move rules.
#pragma once

// For every move of every game of the file at path, the position before it, one line:
//   pgnposition GAME RESULT CHECK NOISY MOVE FEN COMMENT
// GAME counts the games from 1, RESULT is the Result tag ("1-0", "0-1", "1/2-1/2", else "*"), CHECK
// is 1 when the side to move is in check, NOISY 1 when the move captures or promotes, MOVE is
// in coordinates, FEN has its six fields, and COMMENT, the rest of the line, is the comment
// after the move (empty when there is none). A move that is not legal ends its game with a
// diagnostic; a file that cannot be read is an error line.
void pgn_positions_command(const char* path);
