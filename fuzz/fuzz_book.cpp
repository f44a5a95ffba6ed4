// Arbitrary bytes as a book file. Opening, probing and listing must stay inside the file and
// the engine's buffers, and a probe may only ever return a legal move of the position.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "board/fen.h"
#include "board/movegen.h"
#include "book/book.h"
#include "support/tables.h"

namespace {
Position pos;
char path[] = "/tmp/velkor-fuzz-book-XXXXXX";

// The start position, and one with both castlings, an en-passant capture and promotions for
// each side, so that every kind of book move meets a position where it can be legal.
constexpr const char* FENS[] = {
    START_FEN,
    "r3k2r/1P6/8/3pP3/8/8/6p1/R3K2R w KQkq d6 0 1",
    "r3k2r/1P6/8/8/3pP3/8/6p1/R3K2R b KQkq e3 0 1",
};

bool is_legal(Move move) {
    PlyState& root = pos.ply[0];
    MoveEntry* end = generate_all(pos, root);
    for (MoveEntry* e = root.move_list; e != end; ++e)
        if (e->move == move) return true;
    return false;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    board_tables_ready();
    int fd = mkstemp(path);
    if (fd < 0) std::abort();
    close(fd);
    std::atexit([] { unlink(path); });
    // Probes print their trace; only faults matter here.
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen(path, "wb");
    if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) std::abort();
    if (book_open(path)) {
        for (const char* fen : FENS) {
            set_position(pos, fen);
            Move move = book_probe(pos);
            if (move && !is_legal(move)) {
                std::fprintf(stderr, "book_probe gave an illegal move %#x in %s\n", unsigned(move), fen);
                std::abort();
            }
            book_show(pos);
        }
    }
    book_close();
    return 0;
}
