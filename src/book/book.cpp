// The Polyglot opening book: opening the file, the book key of a position, finding a position's
// records and choosing, listing and showing its legal book moves.
#include "book/book.h"

#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/files.h"
#include "base/output.h"
#include "board/attacks.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "book/random64.h"

namespace {

constexpr int64_t RECORD_BYTES = 16;
constexpr int CASTLE_INDEX = 768;
constexpr int EP_INDEX = 772;
constexpr int TURN_INDEX = 780;
constexpr int A1 = 0, C1 = 2, E1 = 4, G1 = 6, H1 = 7, A8 = 56, C8 = 58, E8 = 60, G8 = 62, H8 = 63;

FILE* book_file = nullptr;
int64_t book_count = 0;

// Polyglot orders its piece kinds pawn, knight, bishop, rook, queen, king: the reverse of ours.
constexpr int polyglot_kind(int code) { return 2 * (PAWN - type_of(code)) + colour_of(code); }

// Index of the first record of key, or -1. The search narrows on every step, so an unsorted
// file can only make it miss, never loop.
int64_t find_key(uint64_t key) {
    int64_t lo = 0, hi = book_count - 1;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo) / 2;
        if (read_entry(mid).key < key)
            lo = mid + 1;
        else
            hi = mid;
    }
    return read_entry(lo).key == key ? lo : -1;
}

// The engine's move word for a Polyglot move, before the legality test.
Move translate(const Position& pos, const PlyState& p, unsigned poly_move) {
    int to = poly_move & 63;
    int from = (poly_move >> 6) & 63;
    int promotion = poly_move >> 12;
    int us = p.side;
    Bitboard own = pos.bb[us == WHITE ? BB_WHITE : BB_BLACK];
    int piece = pos.board[from];
    int captured = pos.bb[BB_OCCUPIED] >> to & 1 ? pos.board[to] : 0;
    int promo = 0;
    if (promotion >= 1 && promotion <= 4) {
        constexpr int promo_of[5] = {0, PROMO_KNIGHT, PROMO_BISHOP, PROMO_ROOK, PROMO_QUEEN};
        piece = MV_PROMOTE + us;
        promo = promo_of[promotion];
    }
    // Castling is written as the king taking its own rook; the king's real target replaces
    // the corner. Any other move onto an own man keeps its squares and fails the legality test.
    if (own >> to & 1) {
        piece = MV_CASTLE + us;
        captured = 0;
        if (from == E1 || from == E8) {
            if (to == H1)
                to = G1;
            else if (to == A1)
                to = C1;
            else if (to == H8)
                to = G8;
            else if (to == A8)
                to = C8;
        }
    }
    if (type_of(piece) == PAWN && p.ep_sq != 0 && to == p.ep_sq) captured = EP_CAPTURE + us;
    return make_move_word(from, to, piece, captured, promo);
}

bool is_listed(const MoveEntry* begin, const MoveEntry* end, Move move) {
    for (const MoveEntry* e = begin; e != end; ++e)
        if (e->move == move) return true;
    return false;
}

// Calls visit(move, record) for every legal book move of the root, in file order.
template <class Visit>
void for_each_book_move(Position& pos, Visit visit) {
    PlyState& root = pos.ply[0];
    uint64_t key = book_key(pos, root);
    int64_t index = find_key(key);
    if (index < 0) return;
    MoveEntry* begin = root.move_list;
    MoveEntry* end = generate_all(pos, root);
    for (; index < book_count; ++index) {
        BookEntry entry = read_entry(index);
        if (entry.key != key) break;
        if (entry.move == 0) continue;
        Move move = translate(pos, root, entry.move);
        if (is_listed(begin, end, move)) visit(move, entry);
    }
}

}  // namespace

bool book_open(const char* name, bool say_missing) {
    if (book_file) book_close();
    // Reading is all a probe does, so an installed, read-only book opens as well.
    FILE* file = open_to_read(name);
    if (!file) {
        // Playing without a book is a normal way to start: a plain note, not a failure that
        // an interface would take for a failed engine start.
        if (say_missing) output_diag("no opening book %s", name);
        return false;
    }
    off_t size = -1;
    if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
    if (size < 0) {
        output_diag("book_open(): fseek(): %s", std::strerror(errno));
        std::fclose(file);
        return false;
    }
    book_file = file;
    book_count = int64_t(size) / RECORD_BYTES;
    if (book_count < 1) {
        output_diag("book_open(): empty file");
        book_close();
        return false;
    }
    output_diag("%" PRId64 " book positions in %s", book_count, name);
    return true;
}

void book_close() {
    book_count = 0;
    if (!book_file) return;
    if (std::fclose(book_file) != 0) output_diag("book_close(): fclose(): %s", std::strerror(errno));
    book_file = nullptr;
}

uint64_t read_integer(int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        int c = book_file ? std::fgetc(book_file) : EOF;
        if (c == EOF) {
            if (book_file && std::ferror(book_file))
                output_diag("read_integer(): fgetc(): %s", std::strerror(errno));
            else
                output_diag("read_integer(): fgetc(): EOF reached");
            return 0;
        }
        value = value << 8 | unsigned(c);
    }
    return value;
}

BookEntry read_entry(int64_t index) {
    BookEntry entry{};
    if (!book_file || fseeko(book_file, off_t(index * RECORD_BYTES), SEEK_SET) != 0) {
        output_diag("read_entry(): fseek(): %s", std::strerror(book_file ? errno : EBADF));
        return entry;
    }
    // A record cut short (the file shrank under us) is dropped whole, with one diagnostic.
    constexpr int widths[5] = {8, 2, 2, 2, 2};
    uint64_t fields[5];
    for (int i = 0; i < 5; ++i) {
        fields[i] = read_integer(widths[i]);
        if (std::feof(book_file) || std::ferror(book_file)) {
            std::clearerr(book_file);
            return entry;
        }
    }
    entry.key = fields[0];
    entry.move = uint16_t(fields[1]);
    entry.weight = uint16_t(fields[2]);
    entry.n = uint16_t(fields[3]);
    entry.sum = uint16_t(fields[4]);
    return entry;
}

bool book_is_open() { return book_file && book_count > 0; }

uint64_t book_key(const Position& pos, const PlyState& p) {
    uint64_t key = 0;
    for (int code = 0; code < 12; ++code)
        for (Bitboard men = pos.bb[code]; men; men &= men - 1)
            key ^= polyglot_random64[64 * polyglot_kind(code) + lsb(men)];
    constexpr int rights[4] = {CR_WK, CR_WQ, CR_BK, CR_BQ};
    for (int i = 0; i < 4; ++i)
        if (p.castle & rights[i]) key ^= polyglot_random64[CASTLE_INDEX + i];
    // The position keeps an en-passant square only when a pawn can really take there.
    if (p.ep_sq != 0) key ^= polyglot_random64[EP_INDEX + file_of(p.ep_sq)];
    if (p.side == WHITE) key ^= polyglot_random64[TURN_INDEX];
    return key;
}

Move book_probe(Position& pos) {
    if (!book_is_open()) return NO_MOVE;
    Move choice = NO_MOVE;
    int64_t threshold = 0, total = 0;
    for_each_book_move(pos, [&](Move move, const BookEntry& entry) {
        if (total == 0) threshold = entry.weight / 3;
        total += entry.weight;
        // x is uniform over 0..total-1 whatever the size of the library's RAND_MAX.
        int64_t x = int64_t(std::floor(std::rand() / (double(RAND_MAX) + 1.0) * double(total)));
        char text[8];
        move_to_text(pos, move, text);
        output_trace("%s score=%8d rand_score(%" PRId64 ")=%8" PRId64, text, int(entry.weight), total, x);
        if (x < entry.weight && entry.weight >= threshold) choice = move;
    });
    return choice;
}

void book_show(Position& pos) {
    if (!book_is_open()) return;
    int count = 0;
    for_each_book_move(pos, [&](Move move, const BookEntry& entry) {
        char text[8];
        move_to_text(pos, move, text);
        double percent = entry.n ? entry.sum * 50.0 / entry.n : 0.0;
        output_xboard_line(" %s \tcount=%8d\t n=%8d\t sum=%8d\t %3.1f", text, int(entry.weight), int(entry.n),
                           int(entry.sum), percent);
        ++count;
    });
    output_xboard_line("%d moves", count);
}

int book_moves(Position& pos, BookMove* out, int max) {
    if (!book_is_open()) return 0;
    int n = 0;
    for_each_book_move(pos, [&](Move move, const BookEntry& entry) {
        if (n < max) out[n++] = {move, entry.weight};
    });
    return n;
}
