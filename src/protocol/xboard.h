// The xboard front end: each handler keeps the front end's state and turns one xboard command
// into internal lines for the engine thread; it never waits for the engine's answer.
#pragma once

#include <string>

// Handlers of the input loop's table (line, words, word count); all but "quit" return true.
bool xb_protover(const char* line, char** words, int count);
bool xb_new(const char* line, char** words, int count);
bool xb_variant(const char* line, char** words, int count);
bool xb_force(const char* line, char** words, int count);
bool xb_unimplemented(const char* line, char** words, int count);
bool xb_white(const char* line, char** words, int count);
bool xb_black(const char* line, char** words, int count);
bool xb_level(const char* line, char** words, int count);
bool xb_st(const char* line, char** words, int count);
bool xb_sd(const char* line, char** words, int count);
bool xb_time(const char* line, char** words, int count);
bool xb_otim(const char* line, char** words, int count);
bool xb_movenow(const char* line, char** words, int count);
bool xb_dot(const char* line, char** words, int count);
bool xb_colour(const char* line, char** words, int count);
bool xb_ping(const char* line, char** words, int count);
bool xb_setboard(const char* line, char** words, int count);
bool xb_edit(const char* line, char** words, int count);
bool xb_undo(const char* line, char** words, int count);
bool xb_hard(const char* line, char** words, int count);
bool xb_easy(const char* line, char** words, int count);
bool xb_analyze(const char* line, char** words, int count);
bool xb_exit(const char* line, char** words, int count);
bool xb_rating(const char* line, char** words, int count);
bool xb_perft(const char* line, char** words, int count);
bool xb_cores(const char* line, char** words, int count);
bool xb_memory(const char* line, char** words, int count);
bool xb_egtpath(const char* line, char** words, int count);
bool xb_option(const char* line, char** words, int count);

// A bare move typed by the user: recorded, analysed or answered, by the front end's mode.
void send_user_move(const char* move);
// In edit mode, a word such as "pa4" or "xe1" sets one cell; false when it is no such word.
bool edit_place(char** words, int count);
// The edit board as FEN, with the side to move from fe_side.
std::string edit_fen();

// Decimal number as the C library reads it (junk reads 0), held to the 32-bit range.
long fe_number(const char* text);
// Times go to the engine as 32-bit milliseconds: no translation may wrap or go negative.
long fe_ms(long long ms);
// A clock as the engine must get it: at least 1 ms, since -1 would mean an endless search.
long fe_clock(long ms);
// Sends "setboard" with six FEN fields; refuses (with an error naming `command`) a FEN that
// does not fit the position's FEN text.
bool send_setboard(char* const* fields, const char* command);
// The start position with no depth limit, White to move: "new" and "ucinewgame".
void fe_new_game();
