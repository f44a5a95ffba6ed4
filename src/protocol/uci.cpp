// The UCI front end: "uci" and the option list, "setoption", "position", "go" with its
// limits, "ucinewgame", "debug", "stop" and "ponderhit".
#include "protocol/uci.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/output.h"
#include "base/version.h"
#include "base/words.h"
#include "board/fen.h"
#include "frame/options.h"
#include "protocol/input.h"
#include "protocol/xboard.h"

namespace {

// The clock a "go" with a depth limit thinks with: the depth ends the search.
constexpr long UNLIMITED_MS = 999000;
constexpr size_t NAME_MAX_CHARS = 511;
constexpr size_t CHANNEL_LINE_MAX = 1023;
constexpr int CHANNEL_WORDS_MAX = 256;

// The depth, node, mate and move limits the last "go" set: under UCI every "go" states its
// own, so one without them clears them again. xboard's "sd" keeps its depth.
bool depth_set = false;
bool nodes_set = false;
bool mate_set = false;
bool searchmoves_set = false;
// A "go ponder" is running: only then does "ponderhit" mean anything.
bool pondering = false;
// The repeating control under way, as far as UCI shows it: its length is the moves to go at its
// first move, and a count above the last one starts a new control.
long control_length = 0;
long last_moves_to_go = 0;

enum GoWord { GO_WTIME, GO_BTIME, GO_WINC, GO_BINC, GO_DEPTH, GO_MOVESTOGO, GO_MOVETIME, GO_NODES, GO_MATE };
struct GoParameter {
    const char* name;
    GoWord word;
};
constexpr GoParameter go_parameters[] = {
    {"wtime", GO_WTIME},       {"btime", GO_BTIME}, {"winc", GO_WINC},
    {"binc", GO_BINC},         {"depth", GO_DEPTH}, {"movestogo", GO_MOVESTOGO},
    {"movetime", GO_MOVETIME}, {"nodes", GO_NODES}, {"mate", GO_MATE},
};

// The words of a whole line, however many; the input loop's table keeps only the first 512.
std::vector<std::string> split_line(const char* line) {
    std::string text(line);
    std::vector<char*> starts(text.size() / 2 + 1);  // room for every word a line can hold
    const int count = split_words(text.data(), starts.data(), int(starts.size()));
    return std::vector<std::string>(starts.begin(), starts.begin() + count);
}

void print_option(const EngineOption& option) {
    switch (option.kind) {
    case OPTION_SPIN:
        output_line("option name %s type spin default %d min %d max %d", option.name, int(option.spin_value),
                    int(option.spin_min), int(option.spin_max));
        break;
    case OPTION_CHECK:
        output_line("option name %s type check default %s", option.name, option.check_value ? "true" : "false");
        break;
    case OPTION_STRING: output_line("option name %s type string default %s", option.name, option.string_value); break;
    case OPTION_COMBO: {
        std::string choices;
        for (int32_t i = 0; i < option.combo_count; ++i) choices.append(" var ").append(option.combo_choices[i]);
        output_line("option name %s type combo default %s%s", option.name, option.combo_choices[option.combo_value],
                    choices.c_str());
        break;
    }
    default: output_line("option name %s type button", option.name); break;
    }
}

// Clearing the tables is the engine thread's work: a search may be using them now.
void clear_tables() {
    output_diag("clearing hash");
    fe_send("clearhash");
}

// Limits that stay with the engine until changed: sent when given, lifted when a UCI "go"
// no longer gives them.
void send_limit(bool given, bool& was_set, const char* given_format, long value, const char* lift) {
    if (given) {
        fe_send(given_format, value);
    } else if (was_set && protocol_state == PROTOCOL_UCI) {
        fe_send("%s", lift);
    } else {
        return;
    }
    was_set = given;
}

// "level" with the control's length and the moves to go in it; none to go: the whole game.
void send_level(long moves_to_go, long clock, long increment) {
    if (moves_to_go <= 0) {
        last_moves_to_go = 0;
        fe_send("level 0 %ld %ld", clock, increment);
        return;
    }
    if (last_moves_to_go == 0 || moves_to_go > last_moves_to_go) control_length = moves_to_go;
    last_moves_to_go = moves_to_go;
    fe_send("level %d %ld %ld %d", int(control_length), clock, increment, int(moves_to_go));
}

// A fixed time per move ends the control.
void send_move_time(long ms) {
    last_moves_to_go = 0;
    fe_send("st %ld", ms);
}

void send_search_limits(long depth, long nodes, long mate, bool restrict_moves, const std::string& moves) {
    send_limit(depth > 0, depth_set, "sd %ld", depth, "sd 0");
    send_limit(nodes > 0, nodes_set, "nodes %ld", nodes, "nodes 0");
    send_limit(mate > 0, mate_set, "mate %ld", mate, "mate 0");
    if (restrict_moves) {
        fe_send("searchmoves%s", moves.c_str());
        searchmoves_set = true;
    } else if (searchmoves_set && protocol_state == PROTOCOL_UCI) {
        fe_send("searchmoves");
        searchmoves_set = false;
    }
}

// The word at `index` of the line and everything after it, without the spaces at its end.
std::string rest_of_line(const char* line, int index) {
    const char* p = line;
    for (int i = 0; i <= index; ++i) {
        p += std::strspn(p, " ");
        if (i < index) p += std::strcspn(p, " ");
    }
    std::string rest(p);
    rest.erase(rest.find_last_not_of(' ') + 1);
    return rest;
}

// A position's moves in as few internal lines as hold them: the engine plays them until the
// first it refuses, and a list that continues the previous line comes as "moremoves".
void send_move_list(const std::vector<std::string>& words, size_t first) {
    constexpr const char* CONTINUED = "moremoves";
    std::string chunk;
    int chunk_words = 0;
    const char* command = "moves";
    auto flush = [&] {
        fe_send("%s%s", command, chunk.c_str());
        command = CONTINUED;
        chunk.clear();
        chunk_words = 0;
    };
    for (size_t i = first; i < words.size(); ++i) {
        // The line keeps its command word and every move whole.
        bool full = std::strlen(CONTINUED) + chunk.size() + 1 + words[i].size() > CHANNEL_LINE_MAX ||
                    1 + chunk_words + 1 > CHANNEL_WORDS_MAX;
        if (chunk_words > 0 && full) flush();
        chunk.append(" ").append(words[i]);
        ++chunk_words;
        fe_side ^= 1;
    }
    if (chunk_words > 0) flush();
}

}  // namespace

void uci_init() {
    depth_set = nodes_set = mate_set = searchmoves_set = pondering = false;
    debug_enabled = false;
}

bool same_word(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

void set_option(const char* name, const char* value) {
    EngineOption* option = option_find(name);
    if (!option) {
        output_diag("no option named '%s'", name);
        return;
    }
    if (option == &opt_clear_hash) {
        clear_tables();
        return;
    }
    output_diag("changing option '%s'", name);
    option_set_text(*option, value);
}

bool uci_uci(const char*, char**, int) {
    fe_force = true;
    protocol_state = PROTOCOL_UCI;
    fe_send("abort");
    output_line("id name %s", ENGINE_NAME);
    output_line("id author %s", ENGINE_AUTHOR);
    for (int i = 0; i < option_list_size; ++i) print_option(option_snapshot(*option_list[i]));
    output_line("uciok");
    return true;
}

bool uci_setoption(const char* line, char** words, int count) {
    if (!same_word(words[1], "name")) return true;
    if (same_word(words[2], "clear") && same_word(words[3], "hash")) {
        clear_tables();
        return true;
    }
    int i = 3;
    std::string name = words[2];
    for (; i < count && std::strcmp(words[i], "value") != 0; ++i) name.append(" ").append(words[i]);
    if (name.size() > NAME_MAX_CHARS) name.resize(NAME_MAX_CHARS);
    // A string or a combo takes the rest of the line, so a path or a choice may hold spaces;
    // any other value is the one word after "value".
    const EngineOption* option = option_find(name.c_str());
    const bool whole = option && (option->kind == OPTION_STRING || option->kind == OPTION_COMBO);
    std::string value;
    if (i + 1 < count) value = whole ? rest_of_line(line, i + 1) : words[i + 1];
    set_option(name.c_str(), value.c_str());
    return true;
}

// Interfaces expect a new game to be searched as by a freshly started engine.
bool uci_ucinewgame(const char*, char**, int) {
    fe_force = true;
    fe_new_game();
    fe_send("clearhash");
    return true;
}

bool uci_position(const char* line, char**, int) {
    fe_force = true;
    std::vector<std::string> words = split_line(line);
    if (words.size() < 2) return true;
    size_t moves_at = 1;
    if (same_word(words[1].c_str(), "startpos")) {
        fe_send("setboard %s", START_FEN);
        fe_side = 1;
        moves_at = 2;
    } else if (same_word(words[1].c_str(), "fen")) {
        // The FEN ends at "moves": a short FEN must not take the moves keyword as a field.
        char* fields[6];
        size_t n = 0;
        while (n < 6 && 2 + n < words.size() && !same_word(words[2 + n].c_str(), "moves")) {
            fields[n] = words[2 + n].data();
            ++n;
        }
        if (n < 6) {
            output_error("not enought data after 'fen'", "position");
            return true;
        }
        if (!send_setboard(fields, "position")) return true;
        fe_side = fields[1][0] == 'w' ? 1 : 0;
        moves_at = 8;
    }
    if (moves_at >= words.size() || !same_word(words[moves_at].c_str(), "moves")) return true;
    send_move_list(words, moves_at + 1);
    return true;
}

bool uci_go(const char*, char** words, int count) {
    pondering = false;
    bool uci = protocol_state == PROTOCOL_UCI;
    fe_force = uci;
    long increment = uci ? 0 : fe_increment;
    long moves_to_go = 0, depth = 0, movetime = -1, nodes = 0, mate = 0;
    bool ponder = false, infinite = false, own_clock = false, restrict_moves = false;
    std::string moves;
    int move_count = 0;
    for (int i = 1; i < count; ++i) {
        const char* word = words[i];
        if (same_word(word, "infinite")) {
            infinite = true;
            continue;
        }
        if (same_word(word, "ponder")) {
            ponder = true;
            continue;
        }
        if (same_word(word, "searchmoves")) {
            restrict_moves = true;
            for (; i + 1 < count && fe_is_move(words[i + 1]); ++move_count) moves.append(" ").append(words[++i]);
            continue;
        }
        const GoParameter* parameter = nullptr;
        for (const GoParameter& p : go_parameters)
            if (same_word(word, p.name)) parameter = &p;
        if (!parameter) {
            output_error("'go' parameter not recognized", word);
            return true;
        }
        if (i + 1 >= count) {
            output_error("not enought parameter", word);
            break;
        }
        long value = fe_number(words[++i]);
        bool white = fe_side == 1;
        switch (parameter->word) {
        case GO_WTIME:
            (white ? fe_my_time : fe_opp_time) = value;
            own_clock |= white;
            break;
        case GO_BTIME:
            (white ? fe_opp_time : fe_my_time) = value;
            own_clock |= !white;
            break;
        case GO_WINC:
            if (white) increment = value;
            break;
        case GO_BINC:
            if (!white) increment = value;
            break;
        case GO_DEPTH: depth = value; break;
        case GO_MOVESTOGO: moves_to_go = value; break;
        case GO_MOVETIME: movetime = value; break;
        case GO_NODES: nodes = value; break;
        case GO_MATE: mate = value; break;
        }
    }
    // A list that would not fit one internal line would reach the engine cut: search all moves.
    if (restrict_moves && (moves.size() + 11 > CHANNEL_LINE_MAX || move_count >= CHANNEL_WORDS_MAX)) {
        output_diag("searchmoves list too long, searching every move");
        restrict_moves = false;
    }
    if (infinite) {
        send_search_limits(depth, nodes, mate, restrict_moves, moves);
        fe_mode = FE_MODE_ANALYSE;
        fe_send("analyze");
        return true;
    }

    // xboard always keeps its clocks; a UCI "go" without the engine's clock has none. One at
    // zero or below has no time left, and the allotment then answers at once.
    bool clock_usable = !uci || own_clock;
    long think_time = fe_my_time;
    if (movetime >= 0) {
        think_time = fe_ms(movetime);
        send_move_time(think_time);
    } else if (depth > 0 || (nodes > 0 && !clock_usable)) {
        // The depth or the node count ends the search, not the clock.
        fe_my_time = increment = think_time = UNLIMITED_MS;
        send_level(moves_to_go, UNLIMITED_MS, UNLIMITED_MS);
    } else if (!clock_usable) {
        think_time = UCI_FALLBACK_MS;
        send_move_time(UCI_FALLBACK_MS);
    } else if (uci) {
        send_level(moves_to_go, fe_ms(fe_my_time), fe_ms(increment));
    }
    send_search_limits(depth, nodes, mate, restrict_moves, moves);
    if (ponder) {
        pondering = true;
        fe_mode = FE_MODE_ANALYSE;
        fe_send("analyze");
    } else {
        fe_mode = FE_MODE_PLAY;
        fe_send("think %ld %ld", fe_clock(think_time), fe_ms(fe_opp_time));
    }
    return true;
}

// "debug on" lets the engine's traces out under UCI, "debug off" holds them back again.
bool uci_debug(const char*, char** words, int count) {
    if (count == 2 && same_word(words[1], "on")) debug_enabled = true;
    if (count == 2 && same_word(words[1], "off")) debug_enabled = false;
    return true;
}

bool uci_stop(const char*, char**, int) {
    pondering = false;
    fe_send("abort");
    return true;
}

bool uci_ponderhit(const char*, char**, int) {
    if (!pondering) return true;
    pondering = false;
    fe_send("think %ld %ld XXXX", fe_clock(fe_my_time), fe_ms(fe_opp_time));
    return true;
}
