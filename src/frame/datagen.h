// Training data for the network: self-play games of the Modern search at a node count, each
// thread playing games of its own, every kept position written as "FEN | score | result".
#pragma once

#include <cstdint>

#include "frame/settings.h"

constexpr uint64_t DATAGEN_DEFAULT_NODES = 5000;
constexpr int DATAGEN_RANDOM_PLIES = 8;
constexpr int MAX_DATAGEN_THREADS = 256;

struct DatagenSettings {
    char out[SETTING_TEXT_SIZE];  // the file the positions are appended to
    uint64_t positions;           // positions to write
    uint64_t nodes;               // the search's budget at every move
    int32_t threads;
    uint64_t seed;
    bool seeded;  // a seed was given; otherwise one is drawn from the clock and printed
    // The words "evaluation NAME" and "evalfile PATH" set those options before the run; the
    // games follow the options "Evaluation" and "EvalFile" either way.
    int32_t evaluation;  // a choice of "Evaluation"; -1: as the option stands
    bool eval_file_given;
    char eval_file[SETTING_TEXT_SIZE];
};

// Whether a word is one of the keys of "datagen"'s word pairs.
bool is_datagen_word(const char* word);
// The word pairs of a "datagen" command line (words[0] is "datagen"), as in UCI's go: "out
// FILE" and "positions N" are needed, the others may follow, in any order; false when one is
// missing or a key or value is not one datagen takes.
bool read_datagen_words(char* const* words, int count, DatagenSettings& d);

// Plays games until settings.positions lines are appended to settings.out, with a progress
// line on standard error every few seconds; false, saying why, when the file cannot be opened.
// The same seed on one thread writes the same lines.
bool run_datagen(const DatagenSettings& settings);
