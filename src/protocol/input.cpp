// The input loop: the one table of xboard and UCI commands, reading and splitting each line,
// and sending the front end's internal lines to the engine thread; the command line's commands.
#include "protocol/input.h"

#include <strings.h>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/output.h"
#include "base/words.h"
#include "frame/channel.h"
#include "frame/startup.h"
#include "protocol/report.h"
#include "protocol/uci.h"
#include "protocol/xboard.h"

// The starting values given here are set again in frontend_init, so a changed default has to be
// changed in both places.
int fe_mode = FE_MODE_PLAY;
bool fe_force = false;
long fe_my_time = 2000;
long fe_opp_time = 2000;
long fe_increment = 0;
bool edit_mode = false;
int edit_colour = 1;
EditCell edit_board[64];
std::atomic<int> fe_side{1};

// Each line formatted by fe_send leaves through this pointer, so replacing it captures that
// traffic without an engine thread.
void (*frontend_sink)(const char* line) = engine_send;

namespace {

bool fe_nothing(const char*, char**, int) { return true; }
// The false travels back through input_line and ends input_loop or run_command_lines.
bool fe_quit(const char*, char**, int) { return false; }
// Commands whose internal line is their own word.
bool fe_forward_word(const char*, char** words, int) {
    fe_send("%s", words[0]);
    return true;
}
// Commands the engine takes with all their words.
bool fe_forward_line(const char* line, char**, int) {
    // The line is an argument and not the format, so a percent sign typed by the user passes
    // through as plain text.
    fe_send("%s", line);
    return true;
}

// Both protocols in one table; the first exact match wins.
constexpr FrontEndCommand frontend_table[] = {
    {"protover", 2, 2, xb_protover},
    {"xboard", 1, 1, fe_nothing},
    {"accepted", 0, 256, nullptr},
    {"rejected", 0, 256, nullptr},
    {"new", 1, 1, xb_new},
    {"variant", 0, 256, xb_variant},
    {"quit", 1, 1, fe_quit},
    {"random", 0, 256, nullptr},
    {"force", 1, 1, xb_force},
    {"playother", 0, 256, xb_unimplemented},
    {"white", 1, 1, xb_white},
    {"black", 1, 1, xb_black},
    {"level", 4, 4, xb_level},
    {"st", 2, 2, xb_st},
    {"sd", 2, 2, xb_sd},
    {"time", 2, 2, xb_time},
    {"otim", 0, 256, xb_otim},
    {"usermove", 0, 256, xb_unimplemented},
    {"?", 1, 1, xb_movenow},
    {".", 1, 1, xb_dot},
    {"c", 1, 1, xb_colour},
    {"#", 0, 256, nullptr},
    {"ping", 2, 2, xb_ping},
    {"draw", 1, 1, fe_forward_word},
    {"result", 0, 256, fe_forward_line},
    {"setboard", 7, 7, xb_setboard},
    {"edit", 1, 1, xb_edit},
    {"hint", 1, 1, fe_forward_word},
    {"bk", 1, 1, fe_forward_word},
    {"undo", 1, 1, xb_undo},
    {"remove", 1, 1, fe_forward_word},
    {"hard", 1, 1, xb_hard},
    {"easy", 1, 1, xb_easy},
    {"post", 1, 1, fe_forward_word},
    {"nopost", 1, 1, fe_forward_word},
    {"analyze", 1, 1, xb_analyze},
    {"exit", 1, 1, xb_exit},
    {"name", 2, 256, fe_forward_line},
    {"rating", 3, 3, xb_rating},
    {"computer", 1, 1, fe_forward_word},
    {"pause", 0, 256, xb_unimplemented},
    {"resume", 0, 256, xb_unimplemented},
    {"ics", 2, 2, fe_forward_line},
    {"perft", 1, 2, xb_perft},
    {"bench", 1, 2, fe_forward_line},
    {"cores", 2, 2, xb_cores},
    {"showbook", 1, 1, fe_forward_word},
    {"memory", 2, 2, xb_memory},
    {"egtpath", 3, 256, xb_egtpath},
    {"option", 2, 256, xb_option},
    {"uci", 1, 1, uci_uci},
    {"debug", 1, 2, uci_debug},
    {"isready", 1, 1, fe_forward_word},
    {"setoption", 4, 99, uci_setoption},
    {"register", 1, 1, fe_nothing},
    {"ucinewgame", 1, 1, uci_ucinewgame},
    {"position", 1, 9999, uci_position},
    {"go", 1, 256, uci_go},
    {"stop", 1, 1, uci_stop},
    {"ponderhit", 1, 1, uci_ponderhit},
    {"eval", 1, 7, fe_forward_line},
    {"genfens", 2, 256, fe_forward_line},
    {"datagen", 1, 256, fe_forward_line},
    {"pgnpositions", 2, 256, fe_forward_line},
};

// The text shown for a dropped line: its start, so the error line stays short.
void report_too_long(const std::string& start) {
    std::string shown = start.substr(0, 64) + "...";
    output_error("line too long", shown.c_str());
}

}  // namespace

bool fe_is_move(const char* word) {
    // Castling is matched apart, in either case, because it has no digits for the test below.
    if (strcasecmp(word, "o-o") == 0 || strcasecmp(word, "o-o-o") == 0) return true;
    // The length test comes first so that the fourth character exists. "e2e4" and "e7e8q" pass
    // with '2' and '4'; "Nf3" is too short.
    return std::strlen(word) >= 4 && std::isdigit(static_cast<unsigned char>(word[1])) &&
           std::isdigit(static_cast<unsigned char>(word[3]));
}

void frontend_init() {
    protocol_state = PROTOCOL_XBOARD1;
    fe_mode = FE_MODE_PLAY;
    fe_force = false;
    fe_my_time = 2000;
    fe_opp_time = 2000;
    fe_increment = 0;
    fe_side = 1;
    edit_mode = false;
    edit_colour = 1;
    // A zeroed cell would read as a black pawn (kind 0, colour 0), so an empty board has to be
    // written out.
    for (EditCell& cell : edit_board) cell = {EDIT_EMPTY, 0};
    uci_init();
    install_report_sink();
}

void fe_send(const char* format, ...) {
    // One slot of the channel: a longer line is cut to what it holds.
    char line[1024];
    va_list args;
    va_start(args, format);
    // At most 1023 characters survive, plus the terminator. Senders of long lists, such as the
    // moves of "position", split them beforehand to stay within that.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // The text lives on this stack frame, so a sink has to copy whatever it keeps.
    frontend_sink(line);
}

bool input_line(const char* line) {
    // Splitting works on a copy, leaving the line whole for handlers that parse it again. The
    // words last only as long as this call.
    std::string buffer(line);
    char* words[FE_MAX_WORDS];
    const int count = split_words(buffer.data(), words, FE_MAX_WORDS);
    if (count == 0) return true;

    // Moves are tested before the table, so a new command whose second and fourth characters are
    // digits would never be reached.
    if (fe_is_move(words[0])) {
        send_user_move(words[0]);
        return true;
    }
    for (const FrontEndCommand& command : frontend_table) {
        if (std::strcmp(command.name, words[0]) != 0) continue;
        // Ignored commands leave before the counts are checked, so a long "#" line raises no
        // error.
        if (!command.handler) return true;
        if (count < command.min_words) {
            output_error("too few parameters", line);
            return true;
        }
        // The count stops at FE_MAX_WORDS, so the 9999 of "position" never rejects a line; its
        // handler splits the full line again.
        if (count > command.max_words) {
            output_error("too many parameters", line);
            return true;
        }
        // Handlers rely on the minimum checked above: uci_setoption reads words[3] untested
        // because its row demands four words. Lowering a minimum means checking the handler.
        return command.handler(line, words, count);
    }
    // Placements are tried only after the table, so in edit mode "c" and "#" still act as
    // commands.
    if (edit_mode && edit_place(words, count)) return true;
    output_error("Unknown command", words[0]);
    return true;
}

void input_loop() {
    std::string line;
    for (;;) {
        line.clear();
        bool too_long = false;
        // An int, since EOF must stay distinct from every character value.
        int c;
        // A line is read whole, so a long "position" line is never split into wrong pieces;
        // past the limit the rest of the line is only skipped.
        while ((c = std::getc(stdin)) != EOF && c != '\n') {
            if (line.size() < FE_MAX_LINE) {
                line.push_back(char(c));
            } else {
                too_long = true;
            }
        }
        // A last line without a newline is still carried out; the next pass then finds EOF with
        // nothing read and ends.
        if (c == EOF && line.empty()) return;
        if (too_long) {
            report_too_long(line);
            continue;
        }
        // Lines ending in CR LF would otherwise leave the return attached to the last word, and
        // "quit" would not match.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!input_line(line.c_str())) return;
    }
}

int run_command_lines(std::span<const std::string> lines) {
    for (const std::string& line : lines) {
        const int errors = output_error_count();
        const bool go_on = input_line(line.c_str());
        // Waiting for the engine comes before the comparison, so errors it writes while carrying
        // out this line count against it.
        channel_drain();
        if (output_error_count() != errors) return EXIT_COMMAND_FAILED;
        if (!go_on) break;
    }
    return EXIT_DONE;
}
