#include "frame/commands.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/clock.h"
#include "base/output.h"
#include "base/words.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "book/book.h"
#include "frame/bench.h"
#include "frame/channel.h"
#include "frame/eval_command.h"
#include "frame/options.h"
#include "frame/perft_command.h"
#include "frame/think.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {
using Words = char* const*;

// A ping answers only once all that came before it is done, and during the engine's own timed
// think that includes its move: xboard takes a move that comes before the pong as stale.
constexpr int PENDING_PINGS_MAX = 16;
constexpr int PING_TEXT_MAX = 31;
char pending_pings[PENDING_PINGS_MAX][PING_TEXT_MAX + 1];
int pending_ping_count = 0;

// A position's move list stops at its first refused move: the rest would be played on a
// position the interface never meant.
bool move_list_broken = false;

int number(const char* text) { return int(std::strtol(text, nullptr, 10)); }

bool cmd_setboard(Position& pos, const char*, Words w, int, bool) {
    pos.draw_offered = 0;
    // One character more than the record keeps, so that a longer FEN shows and is refused.
    char fen[FEN_MAX + 2];
    std::snprintf(fen, sizeof fen, "%s %s %s %s %s %s", w[1], w[2], w[3], w[4], w[5], w[6]);
    set_castle_notation(pos);
    set_game_position(pos, fen);
    return false;
}

bool cmd_move(Position& pos, const char*, Words w, int, bool) {
    if (!pos.position_valid || !FAdvance(pos, w[1])) output_xboard_line("Illegal move: %s", w[1]);
    return false;
}

// "moves" starts a list, "moremoves" goes on with it.
bool cmd_moves(Position& pos, const char*, Words w, int csz, bool) {
    if (std::strcmp(w[0], "moves") == 0) move_list_broken = false;
    for (int i = 1; i < csz && !move_list_broken; ++i) {
        if (pos.position_valid && FAdvance(pos, w[i])) continue;
        output_xboard_line("Illegal move: %s", w[i]);
        output_diag("the moves after %s are not played", w[i]);
        move_list_broken = true;
    }
    return false;
}

bool cmd_remove(Position& pos, const char*, Words, int, bool) {
    if (pos.position_valid) {
        take_back(pos);
        take_back(pos);
    }
    return false;
}

bool cmd_undo(Position& pos, const char*, Words, int, bool) {
    if (pos.position_valid) take_back(pos);
    return false;
}

bool cmd_nothing(Position&, const char*, Words, int, bool) { return false; }

// Waits for the move only: deferring would stop the search, and pondering or analysing goes on.
bool cmd_ping(Position& pos, const char*, Words w, int, bool fthinking) {
    if (fthinking && pos.search_mode == SEARCH_TIMED && pending_ping_count < PENDING_PINGS_MAX) {
        std::snprintf(pending_pings[pending_ping_count++], PING_TEXT_MAX + 1, "%s", w[1]);
        return false;
    }
    output_xboard_line("pong %s", w[1]);
    return false;
}

constexpr int BOOK_MOVES_MAX = 256;

bool is_legal_here(Position& pos, Move move) {
    PlyState& root = pos.ply[0];
    MoveEntry* const end = generate_all(pos, root);
    return std::any_of(root.move_list, end, [&](const MoveEntry& e) { return e.move == move; });
}

// The move pondered on; else the last principal variation's move, while the game follows that
// line; else the first book move; else nothing.
bool cmd_hint(Position& pos, const char*, Words, int, bool fthinking) {
    if (fthinking && pos.search_mode == SEARCH_PONDER) {
        if (pos.ponder_move_text[0]) output_xboard_line("Hint: %s", pos.ponder_move_text);
        return false;
    }
    if (!pos.position_valid) return false;
    Position& game = game_position(pos, fthinking);
    Move move = line_move(pos, fthinking);
    if (!move || !is_legal_here(game, move)) {
        BookMove first;
        move = book_moves(game, &first, 1) ? first.move : NO_MOVE;
    }
    if (!move) return false;
    char text[8];
    move_to_text(game, move, text);
    output_xboard_line("Hint: %s", text);
    return false;
}

// The book's moves for the game's position with their shares of the weight, in the form of
// xboard's book window: every line led by a space, and an empty line at the end.
bool cmd_bk(Position& pos, const char*, Words, int, bool fthinking) {
    Position& game = game_position(pos, fthinking);
    BookMove moves[BOOK_MOVES_MAX];
    const int n = pos.position_valid ? book_moves(game, moves, BOOK_MOVES_MAX) : 0;
    long total = 0;
    for (int i = 0; i < n; ++i) total += moves[i].weight;
    if (n == 0) output_xboard_line(" %s", book_is_open() ? "no book moves for this position" : "no opening book");
    for (int i = 0; i < n; ++i) {
        char san[16];
        move_to_san(game, game.ply[0], moves[i].move, san);
        const double share = total ? moves[i].weight * 100.0 / double(total) : 100.0 / n;
        output_xboard_line(" %-7s %5.1f%%", san, share);
    }
    output_xboard_line("%s", "");
    return false;
}

bool cmd_analyze(Position& pos, const char*, Words w, int csz, bool) {
    play_and_think(pos, csz == 2 ? w[1] : nullptr, -1, -1);
    return false;
}

bool cmd_post(Position& pos, const char*, Words, int, bool) {
    pos.post_enabled = 1;
    return false;
}

bool cmd_nopost(Position& pos, const char*, Words, int, bool) {
    pos.post_enabled = 0;
    return false;
}

bool cmd_level(Position& pos, const char*, Words w, int, bool) {
    set_time_control(pos, number(w[1]), number(w[2]), number(w[3]));
    return false;
}

bool cmd_movenow(Position& pos, const char*, Words, int, bool fthinking) {
    if (fthinking) {
        pos.sc.time_limit = pos.sc.search_start;
        pos.sc.time_extra = 0;
    }
    return false;
}

bool cmd_draw(Position& pos, const char*, Words, int, bool) {
    pos.draw_offered = 1;
    return false;
}

bool cmd_ponder(Position& pos, const char*, Words, int, bool) {
    pos.ponder_enabled = 1;
    return false;
}

bool cmd_noponder(Position& pos, const char*, Words, int, bool) {
    pos.ponder_enabled = 0;
    return false;
}

bool cmd_st(Position& pos, const char*, Words w, int, bool) {
    set_move_time(pos, number(w[1]));
    return false;
}

bool cmd_sd(Position& pos, const char*, Words w, int, bool) {
    pos.max_depth = number(w[1]);
    return false;
}

bool cmd_status(Position& pos, const char*, Words, int, bool fthinking) {
    if (fthinking) {
        const SearchControl& sc = pos.sc;
        output_xboard_line("stat01: %lu %" PRIu64 " %d %d %d %s", (unsigned long)(ticks_since(sc.search_start) / 10),
                           search_node_count(pos), sc.iteration_depth, sc.root_move_count - sc.root_move_number,
                           sc.root_move_count, sc.root_move_san);
    }
    return false;
}

bool cmd_computer(Position&, const char*, Words, int, bool fthinking) {
    if (!fthinking) output_diag("%s", "Opponent is a computer.");
    return false;
}

bool cmd_name(Position&, const char* line, Words, int, bool fthinking) {
    if (fthinking) return false;
    const char* name = line + std::strspn(line, " ");
    name += std::strcspn(name, " ");
    name += std::strspn(name, " ");
    output_diag("Opponent is: %s", name);
    return false;
}

bool cmd_rating(Position&, const char*, Words w, int, bool fthinking) {
    if (!fthinking)
        output_diag("My rating is %ld; opponent's rating is %ld.", std::strtol(w[1], nullptr, 10),
                    std::strtol(w[2], nullptr, 10));
    return false;
}

bool cmd_ics(Position&, const char*, Words w, int, bool fthinking) {
    if (!fthinking && std::strcmp(w[1], "-") != 0) output_diag("I am playing on: %s", w[1]);
    return false;
}

// Sent by "new" in xboard, whose interfaces start the clock with the first move.
bool cmd_prepare(Position& pos, const char*, Words, int, bool) {
    apply_option_changes(pos);
    return false;
}

bool cmd_perft(Position& pos, const char*, Words w, int csz, bool) {
    channel_release();
    perft_command(pos, csz == 2 ? number(w[1]) : 4);
    return false;
}

bool cmd_showbook(Position& pos, const char*, Words, int, bool) {
    channel_release();
    book_show(pos);
    return false;
}

// Answered at once, also during a search, which goes on: interfaces send it at any time.
// Between searches the option changes take effect first: the next clock must not pay for them.
// The channel is freed after the answer, so the input loop that waits for it before ending the
// process never cuts it off.
bool cmd_isready(Position& pos, const char*, Words, int, bool fthinking) {
    if (!fthinking) apply_option_changes(pos);
    output_line("%s", "readyok");
    return false;
}

// During a search the board stands at a node deep in the tree, not at the root, so the
// breakdown sets the root up apart.
// Between searches the option changes take effect first, so that the evaluation named is the one told.
bool cmd_eval(Position& pos, const char*, Words, int, bool fthinking) {
    if (!fthinking) apply_option_changes(pos);
    channel_release();
    print_evaluation(pos, fthinking);
    return false;
}

// Limits of the next searches, sent by the UCI "go" before its think; 0 lifts them.
bool cmd_nodes(Position& pos, const char*, Words w, int, bool) {
    long long nodes = std::strtoll(w[1], nullptr, 10);
    pos.sc.node_limit = nodes > 0 ? uint64_t(nodes) : 0;
    return false;
}

bool cmd_mate(Position& pos, const char*, Words w, int, bool) {
    int moves = number(w[1]);
    pos.sc.mate_limit = moves > 0 ? moves : 0;
    return false;
}

// The root moves the next searches may play; words that name no legal move are left out.
bool cmd_searchmoves(Position& pos, const char*, Words w, int csz, bool) {
    PlyState& root = pos.ply[0];
    MoveEntry* end = generate_all(pos, root);
    SearchControl& sc = pos.sc;
    sc.search_move_count = 0;
    for (int i = 1; i < csz && sc.search_move_count < SearchControl::MAX_SEARCH_MOVES; ++i)
        for (MoveEntry* m = root.move_list; m != end; ++m) {
            if (move_named_by(pos, m->move, w[i])) {
                sc.search_moves[sc.search_move_count++] = m->move;
                break;
            }
        }
    return false;
}

// The bench rebuilds the tables it searches with, so it waits until no search runs. A style's
// name after it ("bench modern"), or "network", gives that bench.
bool cmd_bench(Position&, const char*, Words w, int csz, bool) {
    int32_t style = STYLE_CLASSIC, evaluation = EVALUATION_CLASSIC;
    if (csz == 2 && !bench_named(w[1], style, evaluation)) {
        output_diag("no bench named '%s'", w[1]);
        return false;
    }
    channel_release();
    run_bench(bench_depth(style), style, evaluation);
    return false;
}

// Tables are cleared on the engine thread between searches, never under a running one.
bool cmd_clearhash(Position&, const char*, Words, int, bool) {
    search_forget();
    return false;
}
}  // namespace

using enum DuringSearch;

const EngineCommand engine_commands[] = {
    {"setboard", 7, 7, DEFERS, cmd_setboard},
    {"think", 3, 4, RUNS, FEcmdThink},
    {"move", 2, 2, DEFERS, cmd_move},
    {"moves", 1, MAX_WORDS, DEFERS, cmd_moves},
    {"moremoves", 1, MAX_WORDS, DEFERS, cmd_moves},
    {"remove", 1, 1, DEFERS, cmd_remove},
    {"abort", 1, 1, DEFERS, cmd_nothing},
    {"hint", 1, 1, RUNS, cmd_hint},
    {"bk", 1, 1, RUNS, cmd_bk},
    {"analyze", 1, 2, DEFERS, cmd_analyze},
    {"post", 1, 1, RUNS, cmd_post},
    {"nopost", 1, 1, RUNS, cmd_nopost},
    {"level", 4, 4, DEFERS, cmd_level},
    {"movenow", 1, 1, RUNS, cmd_movenow},
    {"draw", 1, 1, RUNS, cmd_draw},
    {"undo", 1, 1, DEFERS, cmd_undo},
    {"ponder", 1, 1, DEFERS, cmd_ponder},
    {"noponder", 1, 1, DEFERS, cmd_noponder},
    {"result", 1, MAX_WORDS, DEFERS, cmd_nothing},
    {"st", 2, 2, DEFERS, cmd_st},
    {"sd", 2, 2, DEFERS, cmd_sd},
    {"status", 1, 1, RUNS, cmd_status},
    {"computer", 1, 1, RUNS, cmd_computer},
    {"name", 2, MAX_WORDS, RUNS, cmd_name},
    {"rating", 3, 3, RUNS, cmd_rating},
    {"ics", 2, 2, RUNS, cmd_ics},
    {"perft", 1, 2, DEFERS, cmd_perft},
    {"showbook", 1, 1, DEFERS, cmd_showbook},
    {"isready", 1, 1, RUNS, cmd_isready},
    {"ping", 2, 2, RUNS, cmd_ping},
    {"prepare", 1, 1, DEFERS, cmd_prepare},
    {"eval", 1, 1, RUNS, cmd_eval},
    {"clearhash", 1, 1, DEFERS, cmd_clearhash},
    {"bench", 1, 2, DEFERS, cmd_bench},
    {"nodes", 2, 2, DEFERS, cmd_nodes},
    {"mate", 2, 2, DEFERS, cmd_mate},
    {"searchmoves", 1, MAX_WORDS, DEFERS, cmd_searchmoves},
};
const int engine_command_count = int(sizeof engine_commands / sizeof engine_commands[0]);

bool engine_execute(Position& pos, const char* text, bool fthinking) {
    char line[CHANNEL_SIZE];
    char buffer[CHANNEL_SIZE];
    size_t length = strnlen(text, CHANNEL_SIZE - 1);
    std::memcpy(line, text, length);
    line[length] = '\0';
    std::memcpy(buffer, line, length + 1);

    char* words[MAX_WORDS];
    const int csz = split_words(buffer, words, MAX_WORDS);
    if (csz == 0) return false;

    for (const EngineCommand& row : engine_commands) {
        if (std::strcmp(row.name, words[0]) != 0) continue;
        if (csz < row.min_words) {
            output_error("internal error #1", line);
            return false;
        }
        if (csz > row.max_words) {
            output_error("internal error #2", line);
            return false;
        }
        if (fthinking && row.during_search == DEFERS) return true;
        return row.handler(pos, line, words, csz, fthinking);
    }
    output_error("internal error #3", line);
    return false;
}

bool set_game_position(Position& pos, const char* fen) {
    if (std::strlen(fen) <= size_t(FEN_MAX) && set_position(pos, fen)) {
        pos.position_valid = 1;
        return true;
    }
    // Interfaces take an error line as the answer to a command and show no dialog for it: some
    // send an empty board on purpose, to stop an engine that ignores "exit".
    output_error("illegal position", fen);
    pos.position_valid = 0;
    return false;
}

void answer_pending_pings() {
    for (int i = 0; i < pending_ping_count; ++i) output_xboard_line("pong %s", pending_pings[i]);
    pending_ping_count = 0;
}

void set_castle_notation(Position& pos) {
    pos.castle_notation = !option_check(opt_chess960)      ? CASTLE_AS_KING_MOVE
                          : protocol_state == PROTOCOL_UCI ? CASTLE_AS_ROOK_CAPTURE
                                                           : CASTLE_AS_WORDS;
}

void take_back(Position& pos) {
    // Replaying rewrites the record, so the moves are read from a copy.
    static GameRecord game;
    game = pos.game;
    if (game.count == 0) return;
    set_position(pos, game.start_fen);
    char text[8];
    for (int i = 0; i < game.count - 1; ++i) {
        move_to_text(pos, game.moves[i].move, text);
        FAdvance(pos, text);
    }
}
