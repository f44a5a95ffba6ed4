// Reading PGN games: a tokenizer over tags, moves, comments and variations, and the moves
// looked up by the board's rules.
#include "book/pgn.h"

#include <strings.h>

#include <cctype>
#include <cstring>

#include "board/fen.h"
#include "board/movetext.h"

namespace {

constexpr size_t TOKEN_MAX = 255;

bool is_result(const std::string& token) {
    return token == "1-0" || token == "0-1" || token == "1/2-1/2" || token == "*";
}

// The rest of a tag after its '[': the name, then the value in quotes with its \-escapes.
void read_tag(std::FILE* file, PgnGame& game) {
    std::string name, value;
    int c;
    while ((c = std::fgetc(file)) != EOF && std::isspace(c)) {
    }
    for (; c != EOF && !std::isspace(c) && c != '"' && c != ']'; c = std::fgetc(file)) name.push_back(char(c));
    while (c != EOF && c != '"' && c != ']' && c != '\n') c = std::fgetc(file);
    if (c == '"') {
        while ((c = std::fgetc(file)) != EOF && c != '"' && c != '\n') {
            if (c == '\\') c = std::fgetc(file);
            if (c != EOF) value.push_back(char(c));
        }
    }
    while (c != EOF && c != ']' && c != '\n') c = std::fgetc(file);
    if (name == "FEN") game.fen = value;
    if (name == "Result") game.result = value;
    if (name == "Variant") game.variant = value;
}

void skip_line(std::FILE* file) {
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n') {
    }
}

// A comment in braces, whose opening brace is read; cut at TOKEN_MAX characters.
std::string read_comment(std::FILE* file) {
    std::string text;
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '}')
        if (text.size() < TOKEN_MAX) text.push_back(char(c == '\n' || c == '\r' || c == '\t' ? ' ' : c));
    return text;
}

// A variation, whose opening parenthesis is read, with the variations and comments inside it.
void skip_variation(std::FILE* file) {
    int depth = 1, c;
    while (depth > 0 && (c = std::fgetc(file)) != EOF) {
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == '{') read_comment(file);
    }
}

// A move's text without the number that may stand in front of it ("12.e4", "12...e5").
std::string without_number(const std::string& token) {
    size_t i = 0;
    while (i < token.size() && std::isdigit(static_cast<unsigned char>(token[i]))) ++i;
    if (i == 0 || i == token.size() || token[i] != '.') return token;
    while (i < token.size() && token[i] == '.') ++i;
    return token.substr(i);
}

}  // namespace

bool pgn_read_game(std::FILE* file, PgnGame& game) {
    game = PgnGame{};
    bool seen = false, in_moves = false;
    bool line_start = true;
    for (int c; (c = std::fgetc(file)) != EOF;) {
        const bool at_line_start = line_start;
        line_start = c == '\n';
        if (std::isspace(c)) continue;
        if (c == '%' && at_line_start) {
            skip_line(file);
            line_start = true;
            continue;
        }
        if (c == '[') {
            // A tag after the moves begins the next game, whose result was left out.
            if (in_moves) {
                std::ungetc(c, file);
                return true;
            }
            read_tag(file, game);
            seen = true;
            continue;
        }
        seen = in_moves = true;
        if (c == '{') {
            std::string text = read_comment(file);
            if (game.moves.empty()) continue;
            std::string& comment = game.moves.back().comment;
            if (!comment.empty()) comment.push_back(' ');
            comment += text;
            continue;
        }
        if (c == ';') {
            skip_line(file);
            line_start = true;
            continue;
        }
        if (c == '(') {
            skip_variation(file);
            continue;
        }
        if (c == ')' || c == '}' || c == ']') continue;
        std::string token(1, char(c));
        while ((c = std::fgetc(file)) != EOF && !std::isspace(c) && !std::strchr("{}()[];", c))
            if (token.size() < TOKEN_MAX) token.push_back(char(c));
        if (c != EOF) std::ungetc(c, file);
        if (token[0] == '$') continue;
        if (is_result(token)) return true;
        token = without_number(token);
        if (token.empty() ||
            (std::isdigit(static_cast<unsigned char>(token[0])) && token.find('-') == std::string::npos))
            continue;
        game.moves.push_back({token, ""});
    }
    return seen;
}

bool pgn_is_chess960(const PgnGame& game) {
    return strcasecmp(game.variant.c_str(), "fischerandom") == 0 || strcasecmp(game.variant.c_str(), "chess960") == 0;
}

bool pgn_set_start(Position& board, const PgnGame& game) {
    board.castle_notation = pgn_is_chess960(game) ? CASTLE_AS_ROOK_CAPTURE : CASTLE_AS_KING_MOVE;
    if (game.fen.size() > size_t(FEN_MAX)) return false;
    return set_position(board, game.fen.empty() ? START_FEN : game.fen.c_str());
}

Move pgn_move(Position& board, const PgnGame& game, size_t i) {
    return board.game.count < GAME_MAX_MOVES ? move_from_san(board, board.ply[0], game.moves[i].text.c_str())
                                             : NO_MOVE;
}
