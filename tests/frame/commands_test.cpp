// The engine thread's internal commands: bad and overlong lines, what runs during a search,
// option changes, flags, taking moves back, refused positions and perft.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "base/output.h"
#include "board/fen.h"
#include "board/movetext.h"
#include "engine_fixture.h"
#include "frame/channel.h"
#include "frame/options.h"

namespace {
// A crowded middlegame with castling open to both sides. The take-back test plays a castling and a
// capture from it, so undoing must restore a rook, the rights and a taken pawn.
const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

// Callers take c_str() of the returned temporary. That holds because the temporary lives until the
// end of the full expression, by which time run_lines has executed the line.
std::string setboard(const char* fen) { return std::string("setboard ") + fen; }

// The number tells the cases apart: #3 for a first word that matches no command (case counts, so
// "Post" is not "post"), #1 for too few words and #2 for too many. Blank lines are dropped
// silently. The "%s%n%s" row must come back letter for letter, which fails if a line is ever used
// as a printf format.
TEST(EngineCommands, BadLinesAreReportedAndDropped) {
    Position& pos = started_engine();
    struct Case {
        const char* line;
        const char* output;
    } cases[] = {
        {"nosuch 1 2", "Error (internal error #3): nosuch 1 2\n"},
        {"Post", "Error (internal error #3): Post\n"},
        {"level 40 5", "Error (internal error #1): level 40 5\n"},
        {"move e2e4 e7e5", "Error (internal error #2): move e2e4 e7e5\n"},
        {"rating 1", "Error (internal error #1): rating 1\n"},
        {"", ""},
        {"     ", ""},
        {"%s%n%s", "Error (internal error #3): %s%n%s\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(run_lines(pos, {c.line}), c.output) << c.line;
}

TEST(EngineCommands, OverlongLinesAreCutNotOverrun) {
    Position& pos = started_engine();
    std::string many = "result";
    for (int i = 0; i < 400; ++i) many += " w";  // 401 words: cut to 256, within the row's bounds
    EXPECT_EQ(run_lines(pos, {many.c_str()}), "");
    // The word and its three spaces make 7 characters, the 7 taken off below: of a line cut to
    // CHANNEL_SIZE - 1 characters, CHANNEL_SIZE - 8 are left for the name.
    std::string name = "name   " + std::string(3000, 'n');
    // The channel holds the line, and a diagnostic its first OUTPUT_DIAG_MAX characters.
    const std::string shown = "Opponent is: " + std::string(CHANNEL_SIZE - 1 - 7, 'n');
    EXPECT_EQ(run_lines(pos, {name.c_str()}), "# " + shown.substr(0, OUTPUT_DIAG_MAX) + "\n");
}

// engine_execute returns true when a line must wait for the search to end and false when it has
// been dealt with. Its last argument says whether a search is running. A new command belongs in
// one of the two lists.
TEST(EngineCommands, OnlyTheAnsweredRowsRunDuringASearch) {
    Position& pos = started_engine();
    const std::vector<std::string> deferring = {setboard(START_FEN),
                                                "think 1000 1000",
                                                "think 1000 1000 e2e4",
                                                "move e2e4",
                                                "remove",
                                                "abort",
                                                "analyze",
                                                "analyze e2e4",
                                                "level 40 1000 0",
                                                "undo",
                                                "ponder",
                                                "noponder",
                                                "result 1-0 {x}",
                                                "st 1000",
                                                "sd 3",
                                                "perft 2",
                                                "showbook",
                                                "clearhash",
                                                "nodes 5000",
                                                "mate 2",
                                                "prepare",
                                                "searchmoves e2e4"};
    const std::vector<std::string> answered = {"hint",     "bk",      "post",     "nopost", "movenow",
                                               "draw",     "status",  "computer", "name x", "rating 1 2",
                                               "ics host", "isready", "eval"};
    StdoutCapture quiet;
    // No search really runs: the mode is set by hand and the flag passed as true, so the answers
    // do not depend on timing. The mode must be idle again before the second loop, which executes
    // the rows for real.
    pos.search_mode = SEARCH_TIMED;
    for (const auto& line : deferring) EXPECT_TRUE(engine_execute(pos, line.c_str(), true)) << line;
    for (const auto& line : answered) EXPECT_FALSE(engine_execute(pos, line.c_str(), true)) << line;
    pos.search_mode = SEARCH_IDLE;
    // When idle, every row runs at once.
    for (const auto& line : deferring) {
        // rfind(word, 0) == 0 is a prefix test, so the forms with a move are skipped too. Run
        // while idle, these rows would start a real search or count inside this call.
        if (line.rfind("think", 0) == 0 || line.rfind("analyze", 0) == 0 || line.rfind("perft", 0) == 0) continue;
        EXPECT_FALSE(engine_execute(pos, line.c_str(), false)) << line;
    }
}

TEST(EngineCommands, OptionChangesTakeEffectBetweenSearches) {
    Position& pos = started_engine();
    run_lines(pos, {"isready"});
    // The option counts in megabytes and the report in kilobytes: 16 * 1024 = 16384 here, and 32 *
    // 1024 = 32768 further down.
    option_set_spin(opt_hash, 16);
    option_set_spin(opt_move_overhead, 250);
    {
        // A running search keeps its table: the change waits until it has ended.
        StdoutCapture capture;
        engine_execute(pos, "isready", true);
        EXPECT_EQ(capture.text(), "readyok\n");
    }
    const std::string said = run_lines(pos, {"isready"});
    EXPECT_NE(said.find("16384 Kbytes main hash memory"), std::string::npos) << said;
    // Cutting off the first line must leave exactly the answer, so the new table is reported
    // before "readyok" and nothing else is printed between them.
    EXPECT_EQ(said.substr(said.find('\n') + 1), "readyok\n");
    EXPECT_EQ(pos.tc.move_overhead, 250);
    // A change is used up when it takes effect: with nothing new set, the second "isready" does
    // not build the table again.
    EXPECT_EQ(run_lines(pos, {"isready"}), "readyok\n");
    // xboard's "new" sends "prepare": the same, without an answer.
    option_set_spin(opt_hash, 32);
    option_set_spin(opt_move_overhead, 30);
    EXPECT_NE(run_lines(pos, {"prepare"}).find("32768 Kbytes main hash memory"), std::string::npos);
    EXPECT_EQ(pos.tc.move_overhead, 30);
    // The bitbases' switch and folder changed together load them once, not again at the next think.
    option_set_check(opt_use_bitbases, false);
    option_set_text(opt_egbb_dir, "");
    run_lines(pos, {"prepare"});
    // True here would mean that a change is still waiting, and the next command to look would load
    // the bitbases a second time.
    EXPECT_FALSE(option_take_changed(opt_use_bitbases));
    EXPECT_FALSE(option_take_changed(opt_egbb_dir));
}

TEST(EngineCommands, FlagsAndMessages) {
    Position& pos = started_engine();
    run_lines(pos, {"isready"});  // the start-up's option values take effect
    EXPECT_EQ(run_lines(pos, {"post", "draw", "ponder", "sd 7"}), "");
    EXPECT_TRUE(pos.post_enabled && pos.draw_offered && pos.ponder_enabled);
    EXPECT_EQ(pos.max_depth, 7);
    // "sd x" has no number to read and gives depth 0, replacing the 7. No line here names the draw
    // offer, yet it must be gone after these four.
    run_lines(pos, {"nopost", "noponder", "sd x", setboard(START_FEN).c_str()});
    EXPECT_FALSE(pos.post_enabled || pos.ponder_enabled || pos.draw_offered);
    EXPECT_EQ(pos.max_depth, 0);

    // The spaces after "name" are skipped but the double space inside the name is kept. "junk"
    // reads as rating 0. Of the two "ics" lines only "fics" prints, since "-" stands for no
    // server.
    EXPECT_EQ(run_lines(pos, {"computer", "name    Deep  Thought", "rating 2100 junk", "ics -", "ics fics", "bk",
                              "hint", "status", "isready"}),
              "# Opponent is a computer.\n"
              "# Opponent is: Deep  Thought\n"
              "# My rating is 2100; opponent's rating is 0.\n"
              "# I am playing on: fics\n"
              " no opening book\n"
              "\n"
              "readyok\n");
    // The start position is level.
    const std::string table = run_lines(pos, {"eval"});
    // rfind cuts from the last score line to the end of the output, so the comparison also proves
    // that nothing follows it.
    EXPECT_EQ(table.substr(table.rfind("# eval score")), "# eval score: 0 for White, 0 for the side to move\n");
    EXPECT_EQ(run_lines(pos, {"level 40 240000 0"}),
              "#  setting time control with cmodes=40 tmbase=240000 tmincr=0\n");
    EXPECT_EQ(pos.tc.control_moves, 40);
    // From the start position E7E5 is not White's move and z9z9 is no move at all, so both are
    // left out without an error. Capitals are accepted: G1F3 is kept as the second entry, in the
    // order given.
    run_lines(pos, {"nodes 5000", "mate 3", "searchmoves e2e4 E7E5 z9z9 G1F3"});
    EXPECT_EQ(pos.sc.node_limit, 5000u);
    EXPECT_EQ(pos.sc.mate_limit, 3);
    ASSERT_EQ(pos.sc.search_move_count, 2);  // only the moves legal at the root
    char text[8];
    move_to_text(pos, pos.sc.search_moves[1], text);
    EXPECT_STREQ(text, "g1f3");
    // A negative node count must give 0, not wrap round to a huge unsigned limit. "searchmoves"
    // without moves empties the list.
    run_lines(pos, {"nodes -5", "mate 0", "searchmoves"});
    EXPECT_EQ(pos.sc.node_limit, 0u);
    EXPECT_EQ(pos.sc.mate_limit, 0);
    EXPECT_EQ(pos.sc.search_move_count, 0);
    // A fixed time per move is stored as a time control of one move: the 40 moves set by "level"
    // become 1, with 5000 ms and no increment.
    run_lines(pos, {"st 5000"});
    EXPECT_EQ(pos.tc.control_moves, 1);
    EXPECT_EQ(pos.tc.base_ms, 5000);
    EXPECT_EQ(pos.tc.increment_ms, 0);
}

TEST(EngineCommands, MovesAreTakenBackFromTheGameRecord) {
    Position& pos = started_engine();
    run_lines(pos, {setboard(KIWIPETE).c_str()});
    const uint64_t start = pos.ply[0].key;
    // With no move in the record, "undo" does nothing and says nothing.
    EXPECT_EQ(run_lines(pos, {"undo"}), "");
    EXPECT_EQ(pos.ply[0].key, start);

    run_lines(pos, {"move e1g1", "move h3g2"});
    // keys[1] is the key of the position after the first move. It is read before the undo, as the
    // value the root must return to.
    const uint64_t after_one = pos.game.keys[1];
    ASSERT_EQ(pos.game.count, 2);
    run_lines(pos, {"undo"});
    EXPECT_EQ(pos.game.count, 1);
    EXPECT_EQ(pos.ply[0].key, after_one);
    // One move is left in the record at this point, so "remove" must stop at an empty record and
    // the first position.
    run_lines(pos, {"remove"});
    EXPECT_EQ(pos.game.count, 0);
    EXPECT_EQ(pos.ply[0].key, start);

    EXPECT_EQ(run_lines(pos, {"move z9z9"}).find("Illegal move: z9z9\n") != std::string::npos, true);
    EXPECT_EQ(pos.game.count, 0);
}

TEST(EngineCommands, ARejectedPositionStopsPlayUntilTheNextGoodOne) {
    Position& pos = started_engine();
    run_lines(pos, {setboard(START_FEN).c_str(), "move e2e4"});
    // The key after e2e4, with Black to move. A refused position must leave this board and its
    // one-move record as they were.
    const uint64_t key = pos.ply[0].key;
    const std::vector<std::string> refused = {
        "setboard 8/8/8/8/8/8/8/8 w - - 0 1",                // no kings
        "setboard " + std::string(250, '8') + " w - - 0 1",  // longer than a FEN may be
    };
    for (const auto& line : refused) {
        // The refusal names the text as the engine held it: a longer one is cut.
        const std::string held = line.substr(std::strlen("setboard ")).substr(0, FEN_MAX + 1);
        EXPECT_EQ(run_lines(pos, {line.c_str()}), "Error (illegal position): " + held + "\n");
        // The flag alone blocks play. On the board that is kept e7e5 would be legal, so the
        // "Illegal move" below can come only from the flag. In the traces csz is the number of
        // words: 3 for a bare "think", 4 with a move.
        EXPECT_FALSE(pos.position_valid);
        EXPECT_EQ(pos.ply[0].key, key);
        // A search without a position is answered, so xboard does not wait for a move.
        EXPECT_EQ(run_lines(pos, {"move e7e5", "undo", "remove", "think 1000 1000", "analyze"}),
                  "Illegal move: e7e5\n# in FEcmdThink fthinking=0 csz=3\n"
                  "Error (no position to play): the last position was refused\n"
                  "Error (no position to play): the last position was refused\n");
        EXPECT_EQ(run_lines(pos, {"think 1000 1000 e7e5"}),
                  "# in FEcmdThink fthinking=0 csz=4\nIllegal move: e7e5\n");
        // Still the one move from before the loop: the refused "move" added nothing, and "undo"
        // and "remove" took nothing back.
        EXPECT_EQ(pos.game.count, 1);
    }
    // protocol_state is global and changes how errors are worded, so it is set back right after
    // this check. The checks are EXPECTs, so a failure does not skip that.
    protocol_state = PROTOCOL_UCI;
    EXPECT_EQ(run_lines(pos, {"move e7e5", "analyze"}),
              "info string Illegal move: e7e5\nbestmove 0000\n");  // UCI waits for it
    protocol_state = PROTOCOL_XBOARD1;
    run_lines(pos, {setboard(START_FEN).c_str(), "move e2e4"});
    EXPECT_TRUE(pos.position_valid);
    EXPECT_EQ(pos.ply[0].key, key);
}

TEST(EngineCommands, PerftCountsEachDepth) {
    Position& pos = started_engine();
    run_lines(pos, {setboard(START_FEN).c_str()});
    std::string out = run_lines(pos, {"perft 3", "perft 0"});
    std::vector<int> counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        int depth, nodes;
        double seconds;
        // The seconds vary from run to run and are read only to step over them. The ASSERT leaves
        // the test before an unread depth or count could be used.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%lf \t %d", &depth, &seconds, &nodes), 3) << line;
        EXPECT_EQ(depth, int(counts.size()) + 1);
        counts.push_back(nodes);
    }
    // Three lines in all, so "perft 0" prints none. The first two can be checked by hand: 20 first
    // moves, each with 20 replies, give 400.
    EXPECT_EQ(counts, (std::vector<int>{20, 400, 8902})) << out;
    EXPECT_EQ(pos.search_mode, SEARCH_IDLE);
}
}  // namespace
