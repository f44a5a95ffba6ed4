// Random openings: Chess960 starts, opening books in EPD or PGN, random plies and the
// balance test.
#include "frame/openings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base/files.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "book/pgn.h"
#include "search/search.h"

namespace {

// The back rank of Chess960 start n: the pieces from file a to h, upper case.
void chess960_rank(int n, char* rank) {
    // The places of the two knights among the five files the bishops and the queen leave.
    constexpr int KNIGHTS[10][2] = {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    std::memset(rank, 0, 8);
    rank[2 * (n % 4) + 1] = 'B';
    n /= 4;
    rank[2 * (n % 4)] = 'B';
    n /= 4;
    auto place = [&](int nth_free, char piece) {
        for (int f = 0; f < 8; ++f)
            if (!rank[f] && nth_free-- == 0) {
                rank[f] = piece;
                return;
            }
    };
    place(n % 6, 'Q');
    n /= 6;
    place(KNIGHTS[n][1], 'N');
    place(KNIGHTS[n][0], 'N');
    place(0, 'R');
    place(0, 'K');
    place(0, 'R');
}

// The rooks' files as castling letters, the king's far side first ("HA").
void castling_letters(const char* rank, bool white, char*& out) {
    for (int f = 7; f >= 0; --f)
        if (rank[f] == 'R') *out++ = char((white ? 'A' : 'a') + f);
}

// An EPD line as FEN: the four fields, then the counters from "hmvc" and "fmvn" or from two
// numbers after the fields; empty when the line has fewer than four fields.
std::string epd_to_fen(const char* line) {
    char fields[4][128];
    int read = 0;
    if (std::sscanf(line, "%127s %127s %127s %127s%n", fields[0], fields[1], fields[2], fields[3], &read) != 4)
        return "";
    const char* rest = line + read;
    long halfmove = 0, fullmove = 1;
    char* end;
    const long first = std::strtol(rest, &end, 10);
    if (end != rest) {
        halfmove = first;
        const char* after = end;
        const long second = std::strtol(after, &end, 10);
        if (end != after) fullmove = second;
    } else {
        if (const char* h = std::strstr(rest, "hmvc ")) halfmove = std::strtol(h + 5, nullptr, 10);
        if (const char* f = std::strstr(rest, "fmvn ")) fullmove = std::strtol(f + 5, nullptr, 10);
    }
    std::string fen;
    for (const char* field : fields) fen.append(field).append(" ");
    return fen + std::to_string(halfmove) + " " + std::to_string(fullmove);
}

// Adds the board's position as FEN when text sets it up.
void keep_if_set(Position& board, const std::string& text, std::vector<std::string>& fens) {
    if (text.empty() || text.size() > size_t(FEN_MAX) || !set_position(board, text.c_str())) return;
    char fen[FEN_MAX + 1];
    write_fen(board, board.ply[0], fen);
    fens.emplace_back(fen);
}

}  // namespace

void chess960_fen(int white, int black, char* out) {
    char upper[8], lower[8];
    chess960_rank(white, upper);
    chess960_rank(black, lower);
    char* o = out;
    for (int f = 0; f < 8; ++f) *o++ = char(std::tolower(lower[f]));
    o += std::sprintf(o, "/pppppppp/8/8/8/8/PPPPPPPP/");
    for (int f = 0; f < 8; ++f) *o++ = upper[f];
    o += std::sprintf(o, " w ");
    castling_letters(upper, true, o);
    castling_letters(lower, false, o);
    std::sprintf(o, " - 0 1");
}

bool read_opening_book(const char* path, bool chess960, std::vector<std::string>& fens) {
    std::FILE* file = open_to_read(path);
    if (!file) return false;
    int first;
    while ((first = std::fgetc(file)) != EOF && std::isspace(first)) {
    }
    std::rewind(file);
    const auto board = std::make_unique<Position>();
    board->castle_notation = chess960 ? CASTLE_AS_ROOK_CAPTURE : CASTLE_AS_KING_MOVE;
    if (first == '[') {
        PgnGame game;
        while (pgn_read_game(file, game)) {
            if (!pgn_set_start(*board, game)) continue;
            size_t i = 0;
            for (Move move; i < game.moves.size() && (move = pgn_move(*board, game, i)); ++i)
                advance_root(*board, {move, 0});
            if (i < game.moves.size()) continue;
            char fen[FEN_MAX + 1];
            write_fen(*board, board->ply[0], fen);
            fens.emplace_back(fen);
        }
    } else {
        char line[1024];
        while (std::fgets(line, sizeof line, file)) keep_if_set(*board, epd_to_fen(line), fens);
    }
    const bool failed = std::ferror(file);
    std::fclose(file);
    return !failed;
}

bool play_random_plies(Position& board, Random& rng, int plies) {
    for (int i = 0; i < plies; ++i) {
        PlyState& root = board.ply[0];
        MoveEntry* const end = generate_all(board, root);
        const long moves = end - root.move_list;
        if (moves == 0 || board.game.count >= GAME_MAX_MOVES) return false;
        advance_root(board, root.move_list[rng.below(uint64_t(moves))]);
    }
    return true;
}

bool opening_is_balanced(Position& board, int depth, int margin, int32_t style) {
    PlyState& root = board.ply[0];
    if (root.check || generate_all(board, root) == root.move_list) return false;
    board.search_mode = SEARCH_PONDER;  // a depth limit and no clock
    board.max_depth = depth;
    board.sc.style = style;
    search_prepare(board);
    search_iterate(board);
    return !board.stop_pending && std::abs(board.sc.root_score) <= margin;
}
