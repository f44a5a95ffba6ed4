// The xboard front end: the features and settings dialog, clocks and levels, edit mode and
// setboard, analysis, and the rest of xboard's commands turned into internal lines.
#include "protocol/xboard.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/output.h"
#include "base/version.h"
#include "board/fen.h"
#include "board/types.h"
#include "frame/options.h"
#include "frame/startup.h"
#include "protocol/input.h"
#include "protocol/uci.h"

namespace {

// "done=0" has to stay first: it makes xboard wait for the rest of the list, however long, until
// xb_protover sends "done=1".
constexpr const char* features[] = {"done=0",
                                    "ping=1",
                                    "setboard=1",
                                    "sigint=0",
                                    "sigterm=0",
                                    "colors=0",
                                    "name=1",
                                    "draw=1",
                                    "time=1",
                                    "reuse=1",
                                    "analyze=1",
                                    "ics=1",
                                    "variants=\"normal,fischerandom\"",
                                    "smp=1",
                                    "memory=1",
                                    "egt=\"syzygy,gaviota\""};

// A row of xboard's engine settings dialog: the name it shows, its control, the engine option
// behind it and, where setting it does more than change that option, what it does instead.
struct DialogRow {
    // Also the key by which xb_option finds the row. It must not contain '=', since the name is
    // cut at the first one.
    const char* name;
    const char* control;  // "-spin", "-check", "-string", "-file", "-path" or "-combo"
    // Must not be null, even in a row with its own apply: print_dialog_row reads the current value
    // through it.
    EngineOption* option;
    // Null when the value goes straight to the option.
    void (*apply)(const char* value);
};

// Declared ahead because the table below takes its address.
void use_tablebase_folder(const char* dir);

constexpr DialogRow dialog_rows[] = {
    {"Hash", "-spin", &opt_hash, nullptr},
    {"Threads", "-spin", &opt_threads, nullptr},
    {"MultiPV", "-spin", &opt_multi_pv, nullptr},
    {"OwnBook", "-check", &opt_own_book, nullptr},
    {"BookFile", "-file", &opt_book_name, nullptr},
    {"Tablebase folder", "-path", &opt_egbb_dir, use_tablebase_folder},
    {"Syzygy folders", "-path", &opt_syzygy_path, nullptr},
    {"Move Overhead", "-spin", &opt_move_overhead, nullptr},
    {"Search", "-combo", &opt_search, nullptr},
    {"Evaluation", "-combo", &opt_evaluation, nullptr},
    {"EvalFile", "-file", &opt_eval_file, nullptr},
    {"Limit Strength", "-check", &opt_limit_strength, nullptr},
    {"Elo", "-spin", &opt_uci_elo, nullptr},
};

// Naming the folder switches probing on, as xboard's "egtpath" expects; an empty one, off.
void use_tablebase_folder(const char* dir) {
    set_option(opt_egbb_dir.name, dir);
    set_option(opt_use_bitbases.name, dir[0] ? "true" : "false");
}

// Works on a copy of the option, so that value and bounds in one line come from the same reading.
void print_dialog_row(const DialogRow& row) {
    const EngineOption o = option_snapshot(*row.option);
    switch (o.kind) {
    case OPTION_SPIN:
        // The order is value, minimum, maximum: a value of 64 within 8 to 1024 ends the line with
        // "64 8 1024".
        output_line("feature option=\"%s %s %d %d %d\"", row.name, row.control, int(o.spin_value), int(o.spin_min),
                    int(o.spin_max));
        break;
    case OPTION_CHECK: output_line("feature option=\"%s %s %d\"", row.name, row.control, int(o.check_value)); break;
    case OPTION_COMBO: {
        // The choices, separated by " /// ", the chosen one marked with a '*'.
        std::string choices;
        // Choices a, b and c with combo_value 1 give "a /// *b /// c".
        for (int32_t i = 0; i < o.combo_count; ++i)
            choices.append(i ? " /// " : "").append(i == o.combo_value ? "*" : "").append(o.combo_choices[i]);
        output_line("feature option=\"%s %s %s\"", row.name, row.control, choices.c_str());
        break;
    }
    // The remaining kinds carry text, which covers the file and path controls as well.
    default: output_line("feature option=\"%s %s %s\"", row.name, row.control, o.string_value); break;
    }
}

// The text after the command word and `skip` more words of the line, leading spaces dropped.
const char* line_rest(const char* line, int skip) {
    const char* c = line + std::strspn(line, " ");
    // The first pass skips the command word itself. With skip 1, "egtpath syzygy /my tables"
    // yields "/my tables". At the end of the line both spans are 0, so a short line yields an
    // empty string.
    for (int i = 0; i <= skip; ++i) {
        c += std::strcspn(c, " ");
        c += std::strspn(c, " ");
    }
    return c;
}

// Edit-board kinds are the index in this text.
constexpr const char piece_letters[] = "pnbrqk";
// These two indices must follow the order of piece_letters; edit_fen uses them to find kings and
// rooks.
constexpr int EDIT_ROOK = 3;
constexpr int EDIT_KING = 5;

// In analyse mode every change of the position restarts the analysis.
void analyse_tail() {
    if (fe_mode == FE_MODE_ANALYSE) fe_send("analyze");
}

// An empty range counts as digits, which lets xb_level accept a base such as ":30". The cast is
// needed because isdigit is undefined for negative char values.
bool all_digits(const char* begin, const char* end) {
    for (const char* c = begin; c < end; ++c)
        if (!std::isdigit(static_cast<unsigned char>(*c))) return false;
    return true;
}

// Colour is 1 for White and 0 for Black, as xb_white and xb_black set it.
bool edit_cell_is(int sq, int kind, int colour) {
    return edit_board[sq].kind == kind && edit_board[sq].colour == colour;
}

}  // namespace

long fe_number(const char* text) {
    long long n = std::strtoll(text, nullptr, 10);
    // The value is read in 64 bits and then held, so 3000000000 becomes 2147483647 instead of
    // wrapping.
    return n < -INT32_MAX ? -INT32_MAX : n > INT32_MAX ? INT32_MAX : long(n);
}

// Takes a long long so that callers can scale to milliseconds first and have the product held
// afterwards.
long fe_ms(long long ms) { return ms < 0 ? 0 : ms > INT32_MAX ? INT32_MAX : long(ms); }

long fe_clock(long ms) { return ms < 1 ? 1 : fe_ms(ms); }

bool send_setboard(char* const* fields, const char* command) {
    // Starts at 5 for the spaces joining the six fields. The standard start position has 51
    // characters in its fields and so counts 56.
    size_t length = 5;
    for (int i = 0; i < 6; ++i) length += std::strlen(fields[i]);
    if (length > size_t(FEN_MAX)) {
        output_error("FEN too long", command);
        // Nothing has been sent at this point, so the caller must leave its own state as it was.
        return false;
    }
    fe_send("setboard %s %s %s %s %s %s", fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]);
    return true;
}

void fe_new_game() {
    fe_send("setboard %s", START_FEN);
    fe_send("sd 0");
    fe_side = 1;
}

bool xb_protover(const char*, char** words, int) {
    // Version 1 alone gets the old protocol, without any feature lines; every other number, and
    // text that reads as 0, counts as version 2.
    protocol_state = fe_number(words[1]) == 1 ? PROTOCOL_XBOARD1 : PROTOCOL_XBOARD2;
    if (protocol_state == PROTOCOL_XBOARD2) {
        for (const char* feature : features) output_line("feature %s", feature);
        output_line("feature myname=\"%s\"", ENGINE_NAME);
        for (const DialogRow& row : dialog_rows) print_dialog_row(row);
        output_line("feature done=1");
    }
    return true;
}

bool xb_new(const char*, char**, int) {
    // Without this, send_user_move would go on recording moves with "move" and not start a think.
    fe_force = false;
    // A new game is standard chess until a "variant" command says otherwise.
    option_set_check(opt_chess960, false);
    fe_new_game();
    fe_send("prepare");
    analyse_tail();
    return true;
}

// Changes the option alone and sends no position. It has to come after "new", which sets standard
// chess again. An unknown name leaves the option as it was.
bool xb_variant(const char*, char** words, int count) {
    if (count < 2) return true;
    if (std::strcmp(words[1], "fischerandom") == 0)
        option_set_check(opt_chess960, true);
    else if (std::strcmp(words[1], "normal") == 0)
        option_set_check(opt_chess960, false);
    else
        output_error("unsupported variant", words[1]);
    return true;
}

bool xb_force(const char*, char**, int) {
    // Set until xb_new or xb_analyze clears it; meanwhile user moves are passed on without asking
    // for a reply.
    fe_force = true;
    fe_send("abort");
    return true;
}

bool xb_unimplemented(const char*, char** words, int) {
    output_error("Unimplemented", words[0]);
    return true;
}

bool xb_white(const char*, char**, int) {
    // Outside edit mode the command is accepted and ignored.
    if (edit_mode) edit_colour = 1;
    return true;
}

bool xb_black(const char*, char**, int) {
    if (edit_mode) edit_colour = 0;
    return true;
}

// Reads moves, base and increment. "level 40 2:30 0.1" gives 2 minutes and 30 seconds, hence
// 150000 ms, and an increment of 100 ms: "level 40 150000 100" is sent. A bad base returns before
// any clock or increment has changed.
bool xb_level(const char* line, char** words, int) {
    const char* base = words[2];
    const char* colon = std::strchr(base, ':');
    // Without a colon the whole word is minutes.
    const char* minutes_end = colon ? colon : base + std::strlen(base);
    if (!all_digits(base, minutes_end)) {
        output_error("bad 'minutes' value", line);
        return true;
    }
    long long seconds = 0;
    if (colon) {
        if (!all_digits(colon + 1, colon + std::strlen(colon))) {
            output_error("bad 'seconds' value", line);
            return true;
        }
        seconds = fe_number(colon + 1);
    }
    // A base of ":30" has no minutes digits and counts as 0 minutes.
    long long minutes = minutes_end > base ? fe_number(base) : 0;
    long moves = fe_number(words[1]);
    // Interfaces write an increment below a second as a decimal fraction ("0.1").
    const double increment = std::strtod(words[3], nullptr) * 1000;
    // The cast truncates, so half a millisecond is added to round to the nearest. The limit is
    // applied before the cast, and a negative or unreadable increment becomes 0.
    fe_increment = increment > 0 ? long(std::min(increment, double(INT32_MAX)) + 0.5) : 0;
    // Computed in 64 bits, then held to 32. A base of 0 leaves both clocks as they were.
    const long base_ms = fe_ms((minutes * 60 + seconds) * 1000);
    // Both clocks start at the base: until "time" and "otim" come, the engine plans with them.
    if (base_ms > 0) fe_my_time = fe_opp_time = base_ms;
    // A negative moves count would leave the time allotment a zero divisor.
    fe_send("level %d %ld %ld", int(moves < 0 ? 0 : moves), base_ms, fe_increment);
    return true;
}

bool xb_st(const char*, char** words, int) {
    // The LL makes the product 64 bits wide before fe_ms holds it.
    fe_send("st %ld", fe_ms(fe_number(words[1]) * 1000LL));
    return true;
}

bool xb_sd(const char*, char** words, int) {
    long depth = fe_number(words[1]);
    // Raised to at least 1 because "sd 0" is what fe_new_game sends to lift the limit.
    fe_send("sd %d", int(depth < 1 ? 1 : depth));
    return true;
}

bool xb_time(const char*, char** words, int) {
    // Clocks arrive in hundredths of a second: "time 6000" is one minute, 60000 ms. The value is
    // brought into range later, when send_user_move passes it through fe_clock.
    fe_my_time = fe_number(words[1]) * 10;
    return true;
}

bool xb_otim(const char*, char** words, int count) {
    // A bare "otim" keeps the previous value.
    if (count >= 2) fe_opp_time = fe_number(words[1]) * 10;
    return true;
}

bool xb_movenow(const char*, char**, int) {
    fe_send("movenow");
    return true;
}

// The dot has two meanings: outside edit mode it asks a running search for its status, inside it
// ends the editing.
bool xb_dot(const char*, char**, int) {
    if (!edit_mode) {
        fe_send("status");
        return true;
    }
    edit_mode = false;
    // The side to move is still the one from before the edit, since the edit commands do not touch
    // fe_side.
    fe_send("setboard %s", edit_fen().c_str());
    analyse_tail();
    return true;
}

bool xb_colour(const char*, char**, int) {
    if (edit_mode) edit_colour ^= 1;
    return true;
}

// Through the engine thread, so that the pong comes after all that was sent before it.
bool xb_ping(const char*, char** words, int) {
    fe_send("ping %s", words[1]);
    return true;
}

bool xb_setboard(const char*, char** words, int) {
    // Skips the command word. A refused FEN leaves fe_side and any analysis alone.
    if (!send_setboard(words + 1, "setboard")) return true;
    // words[2] is the FEN's second field, the side to move; whatever does not begin with 'w'
    // counts as Black.
    fe_side = words[2][0] == 'w' ? 1 : 0;
    analyse_tail();
    return true;
}

bool xb_edit(const char*, char**, int) {
    edit_mode = true;
    edit_colour = 1;
    // Editing starts from an empty board, not from the current position, and with White's pieces.
    for (EditCell& cell : edit_board) cell = {EDIT_EMPTY, 0};
    return true;
}

bool xb_undo(const char*, char**, int) {
    fe_send("undo");
    // Mirrors the flip in send_user_move, so one "undo" takes back one ply here.
    fe_side ^= 1;
    analyse_tail();
    return true;
}

bool xb_hard(const char*, char**, int) {
    fe_send("ponder");
    return true;
}

bool xb_easy(const char*, char**, int) {
    fe_send("noponder");
    return true;
}

bool xb_analyze(const char*, char**, int) {
    // send_user_move tests fe_force first, so a flag left set would keep moves from being
    // analysed.
    fe_force = false;
    fe_mode = FE_MODE_ANALYSE;
    fe_send("analyze");
    return true;
}

bool xb_exit(const char*, char**, int) {
    fe_mode = FE_MODE_PLAY;
    fe_send("abort");
    return true;
}

bool xb_rating(const char*, char** words, int) {
    fe_send("rating %ld %ld", fe_number(words[1]), fe_number(words[2]));
    return true;
}

// The threads to search with, from the next search on; a count out of range takes the nearest bound.
bool xb_cores(const char*, char** words, int) {
    const long cores = fe_number(words[1]);
    option_set_spin_clamped(opt_threads, cores);
    return true;
}

bool xb_perft(const char*, char** words, int count) {
    // A bare "perft" counts to depth 4.
    long depth = count >= 2 ? fe_number(words[1]) : 4;
    fe_send("perft %d", int(depth < 1 ? 1 : depth));
    return true;
}

// "memory N": N megabytes for all tables together; the transposition table gets what the
// others leave, within its bounds, at the next think.
bool xb_memory(const char*, char** words, int) {
    const long total = fe_number(words[1]);
    const EngineOption hash = option_snapshot(opt_hash);
    // With 256 MB in total and 16 MB in other tables, 240 MB remain. When the others need more
    // than the total, the difference is negative and the minimum is taken.
    const long table = std::clamp(total - other_tables_megabytes(), long(hash.spin_min), long(hash.spin_max));
    output_diag("memory %ld MB: %ld MB for the transposition table", total, table);
    if (table != hash.spin_value) option_set_spin(opt_hash, table);
    return true;
}

// The folder is the rest of the line and not a single word, so paths with spaces stay whole.
// "egtpath gaviota" without a folder passes an empty one and so turns probing off.
bool xb_egtpath(const char* line, char** words, int) {
    if (std::strcmp(words[1], "syzygy") == 0)
        set_option(opt_syzygy_path.name, line_rest(line, 1));
    else if (std::strcmp(words[1], "gaviota") == 0)
        use_tablebase_folder(line_rest(line, 1));
    else
        output_diag("no tablebases of the kind %s", words[1]);
    return true;
}

// "option NAME=VALUE" from the settings dialog; the value is the rest of the line.
bool xb_option(const char* line, char**, int) {
    const char* text = line_rest(line, 0);
    // The first '=' separates name and value: "BookFile=a=b.bin" sets BookFile to "a=b.bin".
    // Without one, the whole text is the name and the value is empty.
    const char* equals = std::strchr(text, '=');
    std::string name(text, equals ? size_t(equals - text) : std::strlen(text));
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const char* value = equals ? equals + 1 : "";
    // A check option takes "true" or any number but 0 as on, so the dialog's 1 and 0 work; other
    // kinds get the text unchanged.
    for (const DialogRow& row : dialog_rows) {
        if (!same_word(row.name, name.c_str())) continue;
        if (row.apply)
            row.apply(value);
        else if (row.option->kind == OPTION_CHECK)
            set_option(row.option->name, fe_number(value) != 0 || same_word(value, "true") ? "true" : "false");
        else
            set_option(row.option->name, value);
        // A running analysis starts again, so that the change shows at once.
        analyse_tail();
        return true;
    }
    output_error("unknown option", name.c_str());
    return true;
}

void send_user_move(const char* move) {
    // The side flips in every mode, since the move is made on the board whichever line is sent.
    fe_side ^= 1;
    if (fe_force) {
        fe_send("move %s", move);
    } else if (fe_mode == FE_MODE_ANALYSE) {
        fe_send("analyze %s", move);
    } else {
        // Our own clock is raised to at least 1 ms, while the opponent's may be 0.
        fe_send("think %ld %ld %s", fe_clock(fe_my_time), fe_ms(fe_opp_time), move);
    }
}

// Changes the board only after every check has passed, so a refused word leaves no trace.
bool edit_place(char** words, int) {
    const char* word = words[0];
    if (std::strlen(word) != 3) return false;
    // Placed pieces are written in lower case; their colour comes from "white", "black" and "c".
    char letter = word[0];
    // strchr would also match the terminating null, but a word of three characters cannot begin
    // with one.
    const char* kind = std::strchr(piece_letters, letter);
    if (letter != 'x' && !kind) return false;
    if (word[1] < 'a' || word[1] > 'h' || word[2] < '1' || word[2] > '8') return false;
    int sq = make_square(word[1] - 'a', word[2] - '1');
    // "re1" stores 3, the index of 'r'. For 'x' the kind pointer is null and is not used.
    edit_board[sq] = {uint8_t(letter == 'x' ? EDIT_EMPTY : kind - piece_letters), uint8_t(edit_colour)};
    return true;
}

std::string edit_fen() {
    std::string fen;
    // FEN lists the eighth rank first, so the ranks run downwards.
    for (int rank = 7; rank >= 0; --rank) {
        int empty = 0;
        for (int file = 0; file < 8; ++file) {
            const EditCell& cell = edit_board[make_square(file, rank)];
            // Keeps empty cells from indexing piece_letters, which requires EDIT_EMPTY to lie
            // above the king's 5.
            if (cell.kind >= EDIT_EMPTY) {
                ++empty;
                continue;
            }
            // A run of empty squares is written before the piece that ends it: a lone white king
            // on e1 gives "4K3", the final 3 coming from the check after the loop.
            if (empty) fen += char('0' + empty);
            empty = 0;
            char letter = piece_letters[cell.kind];
            fen += cell.colour ? char(std::toupper(static_cast<unsigned char>(letter))) : letter;
        }
        if (empty) fen += char('0' + empty);
        if (rank) fen += '/';
    }
    fen += fe_side ? " w " : " b ";
    std::string castle;
    // Edit commands carry no castling rights, so they are inferred: a king on its e-file home
    // square (4 or 60) with a rook in the corner (7, 0, 63 or 56) gets the right.
    if (edit_cell_is(4, EDIT_KING, 1) && edit_cell_is(7, EDIT_ROOK, 1)) castle += 'K';
    if (edit_cell_is(4, EDIT_KING, 1) && edit_cell_is(0, EDIT_ROOK, 1)) castle += 'Q';
    if (edit_cell_is(60, EDIT_KING, 0) && edit_cell_is(63, EDIT_ROOK, 0)) castle += 'k';
    if (edit_cell_is(60, EDIT_KING, 0) && edit_cell_is(56, EDIT_ROOK, 0)) castle += 'q';
    fen += castle.empty() ? "-" : castle;
    // No en passant square is known either, and the move counters start afresh.
    fen += " - 0 1";
    return fen;
}
