// The opening book: a Polyglot book file read straight from disk for every probe.
#pragma once

#include <cstdint>

#include "board/position.h"

// One 16-byte record of the file; all fields are stored big-endian.
struct BookEntry {
    uint64_t key;
    uint16_t move;    // Polyglot move: to 0-5, from 6-11, promotion 12-14
    uint16_t weight;  // shown as "count"
    uint16_t n;       // first half of the learn field
    uint16_t sum;     // second half of the learn field
};

// Closes any open book, then opens the file for reading; false when there is no usable book.
// A file that cannot be opened is noted in one diagnostic, unless say_missing is false.
bool book_open(const char* name, bool say_missing = true);
void book_close();
// The record at index; a failed seek or a short read gives a record with move 0.
BookEntry read_entry(int64_t index);
// Reads bytes big-endian from the current file position; 0 at end of file or on an error.
uint64_t read_integer(int bytes);

// The Polyglot key of the position whose record is p.
uint64_t book_key(const Position& pos, const PlyState& p);
// A weighted random choice among the root's legal book moves; 0 = no book move.
Move book_probe(Position& pos);
// Lists the root's legal book moves with their counts and learn fields.
void book_show(Position& pos);

// True while a book of at least one record is open.
bool book_is_open();
struct BookMove {
    Move move;
    uint16_t weight;
};
// The root's legal book moves in file order, at most max of them; their count.
int book_moves(Position& pos, BookMove* out, int max);
