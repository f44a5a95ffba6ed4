// Splitting a command line into words, for both command tables.
#pragma once

#include <cstring>

// Splits text in place at spaces (a tab is part of a word) and keeps at most max_words words,
// each ended where it stops; returns how many it kept.
inline int split_words(char* text, char** words, int max_words) {
    int count = 0;
    for (char* p = text; count < max_words;) {
        p += std::strspn(p, " ");
        if (!*p) break;
        words[count++] = p;
        p += std::strcspn(p, " ");
        if (*p) *p++ = '\0';
    }
    return count;
}
