// Endgame knowledge: recognizers chosen by the two sides' material signatures, the KPK
// bitbase and the king, bishop and knight mating score.
#pragma once

#include <cstdint>

#include "board/position.h"

// Result kinds, also kept in the ply record's `eval_kind`.
constexpr int EVAL_LOWER = 1;  // the true score is at least `score`
constexpr int EVAL_UPPER = 2;  // at most `score`
constexpr int EVAL_EXACT = 3;
constexpr int EVAL_HEURISTIC = 4;  // an estimate

struct RecognizerResult {
    int32_t kind;
    int32_t score;  // for the side to move
    uint8_t final;  // 1: holds whatever captures are pending; 0: only in a quiet position
};

// True when it gives a result, false when it does not know.
using Recognizer = bool (*)(Position& pos, PlyState& p, RecognizerResult& r);

// By White's and Black's `piece_types`; null where no recognizer applies.
extern Recognizer recognizer_table[32][32];
void recognizer_register(Recognizer recognizer, int white_types, int black_types);

// Start-up: the recognizers, the bitbases if enabled, and the KPK table: "kpk.bit" where one
// is found, else the one built into the engine.
void initEG();

constexpr int KPK_BYTES = 65536;
// Index with squares from the pawn side's view (mirrored, square ^ 56, for a black pawn).
constexpr int kpk_index(bool pawn_side_to_move, int pawn, int weak_king, int strong_king) {
    return int(pawn_side_to_move) + 2 * pawn + 128 * weak_king + 8192 * strong_king;
}
// The table the build made (tools/kpkgen.cpp) and compiled in.
extern const uint8_t kpk_builtin[KPK_BYTES];
// Whether the table is there; without it the KPK recognizer gives no result.
bool kpk_loaded();
// Reads the table from the file; false (and the table marked absent) when it cannot.
bool kpk_load(const char* path);
// The bit: the pawn side wins.
bool kpk_probe(int index);
// The pawn side's score for a won position, squares from the pawn side's view.
int kpk_score(int pawn, int strong_king, int weak_king);

// Score for `colour`, which has king, bishop and knight against a lone king.
int kbnk_eval(const Position& pos, int colour);

// The side to move is not in check and neither colour has a capture at hand.
bool position_is_quiet(const Position& pos, const PlyState& p);
bool captures_exist(const Position& pos, int colour);
