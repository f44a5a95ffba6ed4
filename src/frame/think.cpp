// The think course: taking the opponent's move, playing a book move or the search's, pondering,
// draw offers, resignation and the game's result, and the option changes before a search.
#include "frame/think.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "base/memory.h"
#include "base/output.h"
#include "board/fen.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "book/book.h"
#include "eval/egbb.h"
#include "eval/network.h"
#include "eval/syzygy.h"
#include "frame/channel.h"
#include "frame/commands.h"
#include "frame/options.h"
#include "search/hash.h"
#include "search/level.h"
#include "search/output.h"
#include "search/search.h"
#include "search/threads.h"
#include "search/timeman.h"

namespace {
constexpr const char* colour_name[2] = {"Black", "White"};
constexpr uint32_t CLOCK_FOR_OFFERS = 30000;  // the opponent's clock below which the engine plays on

// "1-0" or "0-1" with the reason "<colour> <verb>".
void print_win(int winner, const char* verb, int colour) {
    char result[8], reason[32];
    std::snprintf(result, sizeof result, "%d-%d", winner, winner ^ 1);
    std::snprintf(reason, sizeof reason, "%s %s", colour_name[colour], verb);
    print_result(result, reason);
}

// The principal variation of the last search that stood at the game's position, and where
// in the game it starts.
struct GameLine {
    int root_count;
    uint64_t root_key;
    int length;
    Move moves[MAX_PLY];
};
GameLine last_line;

// A ponder search that came to nothing stood at a position the game never reached.
void keep_line(const Position& pos) {
    if (pos.search_mode == SEARCH_PONDER) return;
    const PlyState& root = pos.ply[0];
    last_line.root_count = pos.game.count;
    last_line.root_key = root.key;
    last_line.length = root.pv_length;
    for (int i = 0; i < root.pv_length; ++i) last_line.moves[i] = root.pv[i].move;
}

// An endless search (xboard's analysis, UCI's "go infinite" and "go ponder") that ends by itself
// (a mate found, a depth limit) waits for the command that ends it, answering meanwhile what a
// search answers (xboard's "." among them); under UCI it reports only then.
void hold_endless_result(Position& pos) {
    while (pos.search_mode == SEARCH_ENDLESS && !pos.stop_pending) {
        engine_poll(pos);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

uint64_t fixed_seed = 0;
uint64_t game_seed = 0;

// A limit of 0 is none.
uint64_t tighter(uint64_t a, uint64_t b) { return a && b ? std::min(a, b) : a | b; }

// The limits of the search and their user's values, which a think at a limited strength
// narrows and gives back at its end.
struct SearchLimits {
    uint64_t nodes;
    int32_t depth;
};

// A limited strength searches in the style its scale was measured in, on one thread (so that
// a seed gives the same game), as deep and as far as its Elo allows, and with its lines to
// choose from. Analysis stays at full strength.
SearchLimits limit_strength(Position& pos, const LevelLimits& level) {
    const SearchLimits user{pos.sc.node_limit, pos.max_depth};
    pos.sc.style = STYLE_CLASSIC;
    pos.sc.multi_pv = std::max(pos.sc.multi_pv, level.lines);
    pos.sc.node_limit = tighter(user.nodes, level.nodes);
    pos.max_depth = int32_t(tighter(uint64_t(std::max(user.depth, 0)), uint64_t(level.depth)));
    return user;
}

// The move a limited strength plays among the lines of the last finished iteration, with its
// reply; the search's own when there are none.
Move level_move(Position& pos, const LevelLimits& level, Move& reply) {
    const LevelLines& lines = engine_search_thread.settled_lines;
    PlyState& root = pos.ply[0];
    if (lines.count == 0) return root.pv_length >= 1 ? root.pv[0].move : NO_MOVE;
    const int chosen = level_choose(lines, level, level_mix(game_seed ^ root.key));
    const LevelLine& line = lines.line[chosen];
    char text[8], first[8];
    move_to_text(pos, line.move, text);
    move_to_text(pos, lines.line[0].move, first);
    output_diag("limited to Elo %d: %s, %d below the best line's %s", int(option_spin(opt_uci_elo)), text,
                int(lines.line[0].score - line.score), first);
    reply = line.reply;
    return line.move;
}

bool has_legal_move(Position& pos) { return generate_all(pos, pos.ply[0]) != pos.ply[0].move_list; }

// The search's choice, or the first legal move when it found none: an interface waits for a move.
Move chosen_move(Position& pos) {
    PlyState& root = pos.ply[0];
    if (root.pv_length >= 1 && root.pv[0].move) return root.pv[0].move;
    MoveEntry* end = generate_all(pos, root);
    return end != root.move_list ? root.move_list[0].move : NO_MOVE;
}

void text_of(const Position& pos, Move move, char* out) {
    if (move)
        move_to_text(pos, move, out);
    else
        out[0] = '\0';
}

// Plays the ponder move and prints the hint; false when the move does not fit the position.
bool start_pondering(Position& pos, Move move, const char* text) {
    PlyState& root = pos.ply[0];
    MoveEntry* end = generate_all(pos, root);
    MoveEntry* found = root.move_list;
    while (found != end && found->move != move) ++found;
    if (found == end) return false;
    char san[16];
    move_to_san(pos, root, move, san);
    if (!FAdvance(pos, text)) return false;
    std::snprintf(pos.ponder_move_text, sizeof pos.ponder_move_text, "%s", text);
    if (pos.post_enabled) report_sink.hint(san);
    output_trace("switching to ponder mode, previous mode was=%d", pos.search_mode);
    pos.search_mode = SEARCH_PONDER;
    return true;
}

// The end of a timed think that was not stopped: play, answer an offer, resign or announce,
// and tell the results. True when a ponder search follows.
bool play_move(Position& pos, const char* best, const char* ponder, Move ponder_move) {
    int engine = pos.ply[0].side;
    if (!best[0]) {
        if (pos.ply[0].check)
            print_win(engine ^ 1, "mates", engine ^ 1);
        else
            print_result("1/2-1/2", "Stalemate");
        return false;
    }
    if (!FAdvance(pos, best)) return false;
    if (pos.draw_offered) {
        if (accept_draw(pos)) report_sink.draw_offer();
        pos.draw_offered = 0;
    } else if (should_resign(pos)) {
        print_win(engine ^ 1, "resigns", engine);
        return false;
    }
    if (!pos.sc.uci) {
        announce_move(best, ponder);
        answer_pending_pings();
    }
    if (!pos.time_up && pos.sc.root_score == MATE - 1) {
        print_win(engine, "mates", engine);
        return false;
    }
    // A game that has ended leaves nothing to ponder on.
    const bool drawn = check_game_end(pos);
    if (pos.ply[0].check && !has_legal_move(pos)) {
        print_win(engine, "mates", engine);
        return false;
    }
    if (drawn) return false;
    // Under UCI the interface asks for pondering itself, and the move is announced only after
    // the last pass: a pass of our own would announce the predicted reply's answer instead.
    return ponder[0] && pos.ponder_enabled && !pos.sc.uci && start_pondering(pos, ponder_move, ponder);
}

// True, with the answers an interface waits for, when no valid position allows playing or
// searching; move_text (may be null) is the move that came with the command.
bool search_refused(Position& pos, const char* move_text) {
    if (pos.position_valid) return false;
    const bool uci = protocol_state == PROTOCOL_UCI;
    if (move_text)
        output_illegal_move(move_text);
    else if (!uci)
        output_error("no position to play", "the last position was refused");
    if (uci) announce_move("0000", "");
    return true;
}
}  // namespace

int hash_megabytes(int asked, uint64_t available) {
    // However little the machine has, the smallest table is tried: the allocation halves it
    // further where even that is refused.
    const int64_t allowed = std::max<int64_t>(megabytes_to_take(available), HASH_MIN_MEGABYTES);
    if (asked <= allowed) return asked;
    output_diag("Hash %d MB is more than this machine has available (%llu MB): taking %d MB", asked,
                static_cast<unsigned long long>(available >> 20), int(allowed));
    return int(allowed);
}

void apply_option_changes(Position& pos) {
    if (option_take_changed(opt_hash)) hash_alloc(hash_megabytes(option_spin(opt_hash), available_memory()));
    if (option_take_changed(opt_book_name)) {
        char name[OPTION_STRING_MAX + 1];
        option_string(opt_book_name, name);
        // A book that is switched off is opened for showbook only, and its absence is no news.
        book_open(name, option_check(opt_own_book));
    }
    // Both flags are taken: a directory changed with the switch would load the bitbases again.
    const bool use_changed = option_take_changed(opt_use_bitbases);
    if (option_take_changed(opt_egbb_dir) || use_changed) {
        char dir[OPTION_STRING_MAX + 1];
        option_string(opt_egbb_dir, dir);
        eg_bitbases_load(option_check(opt_use_bitbases), dir);
    }
    if (option_take_changed(opt_syzygy_path)) {
        char path[OPTION_STRING_MAX + 1];
        option_string(opt_syzygy_path, path);
        syzygy_load(path);
    }
    pos.tc.move_overhead = option_spin(opt_move_overhead);
    pos.sc.multi_pv = option_spin(opt_multi_pv);
    pos.sc.syzygy_probe_limit = option_spin(opt_syzygy_probe_limit);
    pos.sc.syzygy_probe_depth = option_spin(opt_syzygy_probe_depth);
    pos.sc.syzygy_rule50 = option_check(opt_syzygy_rule50);
    pos.sc.style = option_combo(opt_search);
    apply_network_options(pos);
}

void apply_network_options(Position& pos) {
    if (option_take_changed(opt_eval_file)) {
        char path[OPTION_STRING_MAX + 1];
        option_string(opt_eval_file, path);
        network_load(path);
    }
    pos.sc.evaluation = option_combo(opt_evaluation);
}

bool FEcmdThink(Position& pos, const char*, char* const* words, int csz, bool fthinking) {
    output_trace("in FEcmdThink fthinking=%d csz=%d", int(fthinking), csz);
    long tm_us = std::strtol(words[1], nullptr, 10);
    long tm_them = std::strtol(words[2], nullptr, 10);
    if (fthinking) {
        if (csz == 3) return true;
        bool hit = pos.sc.uci ||
                   (pos.search_mode == SEARCH_PONDER && std::strcmp(words[3], pos.ponder_move_text) == 0);
        if (!hit) return true;
        pos.search_mode = SEARCH_TIMED;
        pos.sc.tm_us = uint32_t(tm_us);
        pos.sc.tm_them = uint32_t(tm_them);
        allot_time(pos, !pos.sc.uci);
        return false;
    }
    play_and_think(pos, csz == 4 ? words[3] : nullptr, tm_us, tm_them);
    return false;
}

void play_and_think(Position& pos, const char* move, long tm_us, long tm_them) {
    if (search_refused(pos, move)) return;
    if (move && !FAdvance(pos, move)) {
        output_illegal_move(move);
        return;
    }
    channel_release();
    think(pos, tm_us, tm_them);
}

void think(Position& pos, long tm_us, long tm_them) {
    apply_option_changes(pos);
    // The interface may have switched Chess960 on after setting up the standard start.
    set_castle_notation(pos);
    pos.sc.uci = protocol_state == PROTOCOL_UCI;
    pos.sc.show_current_line = option_check(opt_show_curr_line);
    pos.sc.tm_us = uint32_t(tm_us);
    pos.sc.tm_them = uint32_t(tm_them);
    pos.stop_pending = 0;
    pos.search_mode = tm_us == -1 ? SEARCH_ENDLESS : SEARCH_TIMED;
    char best[8] = "", ponder[8] = "";
    bool book_played = false;
    const bool limited = option_check(opt_limit_strength) && pos.search_mode == SEARCH_TIMED;
    const LevelLimits level = level_limits(option_spin(opt_uci_elo));
    const SearchLimits user = limited ? limit_strength(pos, level) : SearchLimits{pos.sc.node_limit, pos.max_depth};
    for (;;) {
        search_prepare(pos);
        if (pos.search_mode == SEARCH_TIMED) {
            // xboard takes a claimed result as the end of the game: a move after it would be
            // played in a game that is over. A UCI interface still waits for its best move.
            if (check_game_end(pos) && !pos.sc.uci) break;
            // Books hold standard chess only.
            Move book = pos.search_mode == SEARCH_TIMED && option_check(opt_own_book) && pos.game.count < 40 &&
                                pos.castle_notation == CASTLE_AS_KING_MOVE
                            ? book_probe(pos)
                            : NO_MOVE;
            if (book) {
                char text[8];
                move_to_text(pos, book, text);
                book_played = FAdvance(pos, text);
                if (book_played) announce_move(text, "");
                break;
            }
        }
        search_iterate(pos, limited ? 1 : option_spin(opt_threads));
        hold_endless_result(pos);
        keep_line(pos);
        PlyState& root = pos.ply[0];
        Move ponder_move = root.pv_length >= 2 ? root.pv[1].move : NO_MOVE;
        const Move move = limited && pos.search_mode == SEARCH_TIMED ? level_move(pos, level, ponder_move) : NO_MOVE;
        text_of(pos, move ? move : chosen_move(pos), best);
        text_of(pos, ponder_move, ponder);
        if (pos.stop_pending || pos.search_mode != SEARCH_TIMED) break;
        if (!play_move(pos, best, ponder, ponder_move)) break;
    }
    // Under UCI "bestmove" is the think's last line: an interface may stop reading there, and
    // fastchess then lost the start of the line after it.
    print_search_statistics(pos);
    if (pos.sc.uci) {
        report_status(pos);
        // An interface waits for a best move even where there is none to play.
        if (!best[0] && !book_played) std::snprintf(best, sizeof best, "0000");
        announce_move(best, ponder);
    }
    answer_pending_pings();
    if (pos.search_mode == SEARCH_PONDER) take_back(pos);
    pos.search_mode = SEARCH_IDLE;
    pos.sc.node_limit = user.nodes;
    pos.max_depth = user.depth;
}

void level_fix_seed(uint64_t seed) {
    fixed_seed = seed;
    level_new_game();
}

void level_new_game() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    game_seed = fixed_seed ? fixed_seed : level_mix(uint64_t(now));
}

Position& game_position(Position& pos, bool fthinking) {
    if (!fthinking) return pos;
    // The search writes keys past the root but never moves: the first time the game reached the
    // root's key, its moves up to there are all root moves.
    const GameRecord& game = pos.game;
    int root = 0;
    while (root < game.count && game.keys[root] != pos.ply[0].key) ++root;
    static Position copy;
    copy.castle_notation = pos.castle_notation;
    set_position(copy, game.start_fen);
    char text[8];
    for (int i = 0; i < root; ++i) {
        move_to_text(copy, game.moves[i].move, text);
        FAdvance(copy, text);
    }
    return copy;
}

Move line_move(const Position& pos, bool fthinking) {
    const PlyState& root = pos.ply[0];
    if (fthinking) return root.pv_length > 0 ? root.pv[0].move : NO_MOVE;
    const GameRecord& game = pos.game;
    const int start = last_line.root_count, played = game.count - start;
    if (played < 0 || played >= last_line.length || game.keys[start] != last_line.root_key) return NO_MOVE;
    for (int i = 0; i < played; ++i)
        if (game.moves[start + i].move != last_line.moves[i]) return NO_MOVE;
    return last_line.moves[played];
}

void announce_move(const char* move, const char* ponder) {
    if (move[0]) report_sink.best_move({move, ponder});
}

void print_result(const char* result, const char* reason) { report_sink.result({result, reason}); }

const char* draw_reason(const Position& pos) {
    const PlyState& p = pos.ply[0];
    if (p.pawn_mat[0] == 0 && p.pawn_mat[1] == 0) {
        int a = p.piece_mat[0], b = p.piece_mat[1];
        if ((a == 0 && (b == 0 || is_lone_minor(b))) || (b == 0 && is_lone_minor(a))) return "Insufficient material";
    }
    if (p.fifty >= 100) return "Draw by 50-move rule";
    int n = pos.game.count;
    int seen = 0;
    for (int i = 0; i < n; ++i)
        if (pos.game.keys[i] == pos.game.keys[n] && ++seen == 2) return "Draw by repetition";
    return nullptr;
}

bool check_game_end(Position& pos) {
    const char* reason = draw_reason(pos);
    if (reason) print_result("1/2-1/2", reason);
    return reason != nullptr;
}

bool should_resign(const Position& pos) {
    // The opponent is to move: index 1 holds the engine's material.
    const PlyState& p = pos.ply[0];
    int engine = p.piece_mat[1] + p.pawn_mat[1];
    int opponent = p.piece_mat[0] + p.pawn_mat[0];
    return !pos.sc.uci && pos.sc.root_score < -1200 && pos.sc.tm_them >= CLOCK_FOR_OFFERS && p.fifty <= 10 &&
           engine <= opponent - 500;
}

bool accept_draw(const Position& pos) {
    // The opponent is to move: index 1 holds the engine's material.
    const PlyState& p = pos.ply[0];
    const int our_pieces = p.piece_mat[1], our_pawns = p.pawn_mat[1];
    const int their_pieces = p.piece_mat[0], their_pawns = p.pawn_mat[0];
    if (our_pieces + our_pawns == 0) return true;
    if (their_pawns != 0 || our_pawns != 0 || pos.sc.root_score >= 100 || pos.sc.tm_them < CLOCK_FOR_OFFERS)
        return false;
    return (our_pieces == their_pieces && our_pieces <= QUEEN_VALUE) ||
           (our_pieces <= BISHOP_VALUE && their_pieces == ROOK_VALUE) ||
           (our_pieces == ROOK_VALUE && their_pieces >= ROOK_VALUE + BISHOP_VALUE);
}
