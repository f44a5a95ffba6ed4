// The engine thread with the channel: dropped lines, ponder hits and misses, and stopped
// searches that still name a legal move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <thread>
#include <vector>

#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "engine_fixture.h"
#include "frame/channel.h"
#include "protocol/input.h"
#include "support/protocol_scope.h"

namespace {
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// The engine thread against a sender, as the input loop drives it. The position belongs to the
// engine thread, so the tests look only at the output. (ctest runs each test in a process of
// its own; run in one process, the tests run in order on the one engine thread.)
void start_engine_thread() {
    static bool started = [] {
        std::thread(engine_thread, &started_engine()).detach();
        return true;
    }();
    (void)started;
}

void send(const std::string& line) { engine_send(line.c_str()); }

// The legal moves of a FEN as UCI writes them, from a position of the test's own (the engine's
// belongs to the engine thread).
std::vector<std::string> legal_moves(const char* fen) {
    started_engine();
    static Position* pos = new Position{};
    std::vector<std::string> moves;
    if (!set_position(*pos, fen)) return moves;
    MoveEntry* end = generate_all(*pos, pos->ply[0]);
    for (MoveEntry* m = pos->ply[0].move_list; m < end; ++m) {
        char text[8];
        move_to_uci_text(*pos, m->move, text);
        moves.push_back(text);
    }
    return moves;
}

// The text between the last occurrence of `before` and the next newline.
std::string after(const std::string& text, const std::string& before) {
    size_t at = text.rfind(before);
    if (at == std::string::npos) return "";
    at += before.size();
    return text.substr(at, text.find('\n', at) - at);
}

// The last "bestmove" of the output names, exactly, a legal move of the FEN.
void expect_legal(const char* fen, const std::string& output) {
    std::string move = after(output, "bestmove ");
    move = move.substr(0, move.find(' '));
    const std::vector<std::string> legal = legal_moves(fen);
    EXPECT_NE(std::find(legal.begin(), legal.end(), move), legal.end()) << move << " in " << fen;
}

TEST(EngineThread, DroppedLinesFreeTheChannelAndASearchAnswersWhatItCan) {
    StdoutCapture out;
    start_engine_thread();
    const ProtocolScope protocol(PROTOCOL_XBOARD1);

    // Each of these is dropped; were the channel not freed, the next send would never return.
    for (const char* line : {"nosuch", "", "   ", "level 1", "post 1 2"}) send(line);
    out.mark();
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n")) << out.text();

    out.mark();
    send("analyze");
    send("post");  // answered: the analysis prints its lines from now on
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n"));
    send("status");
    ASSERT_TRUE(out.wait_for("stat01: "));
    EXPECT_EQ(out.since_mark().find("# cut_H="), std::string::npos) << "the search has gone on";

    // A command that cannot run during the search stops it and runs after it.
    out.mark();
    send("setboard k7/8/1K6/8/8/8/8/7R w - - 0 1");
    send("nopost");
    ASSERT_TRUE(out.wait_for("# cut_H="));
    out.mark();
    send("st 1000");
    send("think 60000 60000");
    ASSERT_TRUE(out.wait_for("1-0 {White mates}\n")) << out.text();
    EXPECT_NE(out.since_mark().find("\nmove h1h8\n"), std::string::npos);
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n"));
}

TEST(EngineThread, PonderHitsGoOnAndMissesPlayTheRealMove) {
    StdoutCapture out;
    start_engine_thread();
    const ProtocolScope protocol(PROTOCOL_XBOARD2);
    send(std::string("setboard ") + KIWIPETE);
    send("ponder");
    send("level 0 6000 0");
    out.mark();
    send("think 6000 6000");
    ASSERT_TRUE(out.wait_for("# switching to ponder mode")) << out.text();
    out.mark();
    send("hint");
    ASSERT_TRUE(out.wait_for("Hint: "));
    const std::string predicted = after(out.since_mark(), "Hint: ");
    ASSERT_EQ(predicted.size() >= 4, true) << out.text();

    // The predicted reply: the pondering search becomes the timed search, with more time.
    out.mark();
    send("think 6000 6000 " + predicted);
    ASSERT_TRUE(out.wait_for("\nmove ")) << out.text();
    std::string text = out.since_mark();
    EXPECT_NE(text.find("from=ponder"), std::string::npos) << text;
    EXPECT_EQ(text.find("in FEcmdThink fthinking=0"), std::string::npos) << text;

    // Anything but the exact text is a miss: the pondering search stops, the predicted move is
    // taken back and the real one (here the same move, written in capitals) is played.
    ASSERT_TRUE(out.wait_for("# switching to ponder mode")) << out.text();
    out.mark();
    send("hint");
    ASSERT_TRUE(out.wait_for("Hint: "));
    std::string second = after(out.since_mark(), "Hint: ");
    for (char& c : second) c = char(std::toupper(c));
    out.mark();
    send("think 6000 6000 " + second);
    ASSERT_TRUE(out.wait_for("\nmove ")) << out.text();
    text = out.since_mark();
    EXPECT_NE(text.find("in FEcmdThink fthinking=0 csz=4"), std::string::npos) << text;
    EXPECT_EQ(text.find("Illegal move"), std::string::npos) << text;
    EXPECT_EQ(text.find("from=ponder"), std::string::npos) << text;
    send("noponder");
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n"));
}

TEST(EngineThread, UciPonderHitAndStoppedSearchesNameALegalMove) {
    StdoutCapture out;
    start_engine_thread();
    const ProtocolScope protocol(PROTOCOL_UCI, true);  // the traces tell how each think went
    send(std::string("setboard ") + KIWIPETE);
    send("level 0 6000 0");
    // The xboard switch to ponder does not make a UCI think ponder on its own: its move would
    // then be announced only after the pass on the predicted reply, for the wrong side.
    send("ponder");
    out.mark();
    send("think 6000 6000");
    ASSERT_TRUE(out.wait_for("bestmove ")) << out.text();
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n"));
    EXPECT_EQ(out.since_mark().find("switching to ponder mode"), std::string::npos);
    send("noponder");
    send(std::string("setboard ") + KIWIPETE);

    out.mark();
    send("analyze");               // "go ponder"
    send("think 6000 6000 XXXX");  // "ponderhit": any move passes
    ASSERT_TRUE(out.wait_for("bestmove ")) << out.text();
    EXPECT_NE(out.since_mark().find("from=nowhere"), std::string::npos);
    expect_legal(KIWIPETE, out.since_mark());

    out.mark();
    send(std::string("setboard ") + START_FEN);
    send("analyze");
    send("abort");
    ASSERT_TRUE(out.wait_for("bestmove "));
    send("isready");
    ASSERT_TRUE(out.wait_for("readyok\n"));
    expect_legal(START_FEN, out.since_mark());
}
}  // namespace
