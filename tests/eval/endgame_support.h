// The endgame tests' set-up: the evaluation fixture with the recognizers and "kpk.bit" read.
#pragma once

#include <optional>
#include <string>

#include "eval/endgame.h"
#include "eval/eval_fixture.h"

// An expected recognizer answer; kind 0 means no result.
struct Expected {
    const char* fen;
    int kind;
    int score;
    bool final;
};

class EndgameTest : public EvalTest {
protected:
    static void SetUpTestSuite() {
        EvalTest::SetUpTestSuite();
        static const bool done = (initEG(), true);
        (void)done;
    }
    // The recognizer's answer for the position, none when it has no entry or no result.
    std::optional<RecognizerResult> recognize(const std::string& fen) {
        PlyState& p = set(fen);
        const Recognizer recognizer = recognizer_table[pos->piece_types[WHITE] & 31][pos->piece_types[BLACK] & 31];
        RecognizerResult r{0, 0, 0};
        if (!recognizer || !recognizer(*pos, p, r)) return std::nullopt;
        return r;
    }
    // Checks the answer for the position and for its colour-flipped mirror, which must agree.
    void expect_recognized(const Expected& e) {
        for (const std::string& fen : {std::string(e.fen), mirror_fen(e.fen)}) {
            SCOPED_TRACE(fen);
            const auto r = recognize(fen);
            if (!e.kind) {
                EXPECT_FALSE(r.has_value());
                continue;
            }
            ASSERT_TRUE(r.has_value());
            EXPECT_EQ(r->kind, e.kind);
            EXPECT_EQ(r->score, e.score);
            EXPECT_EQ(bool(r->final), e.final);
        }
    }
};
