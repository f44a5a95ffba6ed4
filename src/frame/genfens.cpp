// The genfens command: its words, its starts and the loop that keeps N positions.
#include "frame/genfens.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/output.h"
#include "board/fen.h"
#include "frame/openings.h"
#include "frame/think.h"
#include "search/search.h"

namespace {

enum class Start : uint8_t { STANDARD, CHESS960, DOUBLE_CHESS960 };

struct Request {
    long count = 0;
    uint64_t seed = 0;
    std::string book;  // empty: no book
    int plies = -1;    // -1: the default of the start
    int margin = 400;
    int depth = 6;
    Start start = Start::STANDARD;
};

// Random plies from the start position, and from a book's line, which is an opening already.
constexpr int PLIES_FROM_START = 8;
constexpr int PLIES_FROM_BOOK = 2;
// Tries per position asked for, before a start that gives too few positions is given up.
constexpr long TRIES_PER_POSITION = 1000;
constexpr long DEPTH_MAX = 30;

// A decimal number within lo..hi, written whole.
bool read_number(const char* text, long lo, long hi, long& out) {
    char* end;
    const long long n = std::strtoll(text, &end, 10);
    if (end == text || *end || n < lo || n > hi) return false;
    out = long(n);
    return true;
}

bool read_request(char* const* words, int count, Request& r) {
    if (count < 2 || !read_number(words[1], 0, GENFENS_MAX, r.count)) {
        output_error("genfens needs a count of positions", count < 2 ? "" : words[1]);
        return false;
    }
    for (int i = 2; i < count; ++i) {
        const char* word = words[i];
        const char* value = i + 1 < count ? words[i + 1] : nullptr;
        long n = 0;
        bool ok = true;
        if (strcasecmp(word, "chess960") == 0 || strcasecmp(word, "frc") == 0) {
            r.start = Start::CHESS960;
            continue;
        }
        if (strcasecmp(word, "dfrc") == 0) {
            r.start = Start::DOUBLE_CHESS960;
            continue;
        }
        if (std::strcmp(word, "seed") == 0) {
            char* end;
            r.seed = value ? std::strtoull(value, &end, 10) : 0;
            ok = value && end != value && !*end;
        } else if (std::strcmp(word, "book") == 0) {
            ok = value != nullptr;
            if (ok) r.book = strcasecmp(value, "None") == 0 ? "" : value;
        } else if (std::strcmp(word, "plies") == 0) {
            ok = value && read_number(value, 0, 200, n);
            r.plies = int(n);
        } else if (std::strcmp(word, "margin") == 0) {
            ok = value && read_number(value, 0, MATE, n);
            r.margin = int(n);
        } else if (std::strcmp(word, "depth") == 0) {
            ok = value && read_number(value, 1, DEPTH_MAX, n);
            r.depth = int(n);
        } else {
            output_error("unknown genfens word", word);
            return false;
        }
        if (!ok) {
            output_error("bad genfens value", value ? value : word);
            return false;
        }
        ++i;
    }
    return true;
}

// The start of one try: a line of the book, a Chess960 start or the standard one.
void start_fen(const Request& r, const std::vector<std::string>& book, Random& rng, char* fen) {
    if (!book.empty()) {
        std::strcpy(fen, book[rng.below(book.size())].c_str());
    } else if (r.start == Start::STANDARD) {
        std::strcpy(fen, START_FEN);
    } else {
        const int white = int(rng.below(CHESS960_STARTS));
        chess960_fen(white, r.start == Start::CHESS960 ? white : int(rng.below(CHESS960_STARTS)), fen);
    }
}

}  // namespace

void genfens_command(Position& pos, char* const* words, int count) {
    Request r;
    if (!read_request(words, count, r)) return;
    std::vector<std::string> book;
    if (!r.book.empty()) {
        if (!read_opening_book(r.book.c_str(), r.start != Start::STANDARD, book)) {
            output_error("cannot read book", r.book.c_str());
            return;
        }
        if (book.empty()) {
            output_error("no position in book", r.book.c_str());
            return;
        }
    }
    // The tables start empty, so that the same words give the same positions whatever came before.
    apply_option_changes(pos);
    search_forget();
    Random rng{r.seed};
    std::unordered_set<uint64_t> given;
    long made = 0;
    bool stopped = false;
    for (long tries = 0; made < r.count && tries < TRIES_PER_POSITION * (r.count + 1); ++tries) {
        char fen[FEN_MAX + 1];
        start_fen(r, book, rng, fen);
        const auto board = std::make_unique<Position>();
        board->castle_notation = r.start == Start::STANDARD ? CASTLE_AS_KING_MOVE : CASTLE_AS_ROOK_CAPTURE;
        if (!set_position(*board, fen)) continue;
        const int plies = r.plies >= 0 ? r.plies
                                       : (book.empty() ? PLIES_FROM_START : PLIES_FROM_BOOK) + int(rng.below(2));
        if (!play_random_plies(*board, rng, plies) || given.count(board->ply[0].key)) continue;
        write_fen(*board, board->ply[0], fen);
        if (!opening_is_balanced(*board, r.depth, r.margin, pos.sc.style)) {
            // A command that waits for the end of a search ends the list.
            stopped = board->stop_pending;
            if (stopped) break;
            continue;
        }
        given.insert(board->ply[0].key);
        output_line("info string genfens %s", fen);
        ++made;
    }
    if (made < r.count && !stopped) {
        const std::string found = std::to_string(made) + " of " + std::to_string(r.count);
        output_error("genfens found too few positions", found.c_str());
    }
}
