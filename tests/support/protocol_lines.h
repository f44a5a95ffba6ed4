// What an interface accepts from an engine, line by line: the UCI engine messages, the xboard
// engine commands, and the replies to Velkor's own console commands (perft, showbook, bench). A line
// that fits none is what a strict interface rejects, so the process driver checks every line
// the engine prints against the grammar of the protocol in use.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

enum class Protocol { Uci, Xboard };

inline const char* protocol_name(Protocol p) { return p == Protocol::Uci ? "UCI" : "xboard"; }

namespace protocol_lines {

inline std::vector<std::string> words(std::string_view line) {
    std::istringstream in{std::string(line)};
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// An optional minus sign and at least one digit.
inline bool integer(std::string_view w) {
    if (!w.empty() && w[0] == '-') w.remove_prefix(1);
    if (w.empty()) return false;
    for (char c : w)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

inline bool natural(std::string_view w) { return !w.empty() && w[0] != '-' && integer(w); }

inline bool square(std::string_view w) {
    return w.size() == 2 && w[0] >= 'a' && w[0] <= 'h' && w[1] >= '1' && w[1] <= '8';
}

// From, to and, for a promotion, one of `promotions`.
inline bool coordinate_move(std::string_view m, std::string_view promotions) {
    return (m.size() == 4 || (m.size() == 5 && promotions.find(m[4]) != std::string_view::npos)) &&
           square(m.substr(0, 2)) && square(m.substr(2, 2));
}

}  // namespace protocol_lines

// A UCI move: from, to and a lower-case promotion letter. Chess960 castling is the king taking
// its rook ("e1h1"), which has the same form.
inline bool uci_move_text(std::string_view m) { return protocol_lines::coordinate_move(m, "qrbn"); }

// An xboard move: coordinates with a promotion letter of either case, or the castling words.
inline bool xboard_move_text(std::string_view m) {
    return m == "O-O" || m == "O-O-O" || protocol_lines::coordinate_move(m, "qrbnQRBN");
}

namespace protocol_lines {

// "option name N type T ...": the kinds of the UCI option list and the words each one takes.
inline std::string option_fault(const std::vector<std::string>& w) {
    size_t type = 2;
    while (type < w.size() && w[type] != "type") ++type;
    if (w.size() < 2 || w[1] != "name" || type == 2 || type + 1 >= w.size())
        return "an option line needs a name and a type";
    const std::string& kind = w[type + 1];
    std::vector<std::string> rest(w.begin() + long(type) + 2, w.end());
    if (kind == "button") return rest.empty() ? "" : "a button takes no default";
    if (rest.empty() || rest[0] != "default") return "option without its default";
    if (kind == "check")
        return rest.size() == 2 && (rest[1] == "true" || rest[1] == "false") ? ""
                                                                             : "a check's default is true or false";
    if (kind == "spin") {
        bool ok = rest.size() == 6 && integer(rest[1]) && rest[2] == "min" && integer(rest[3]) && rest[4] == "max" &&
                  integer(rest[5]) && std::stol(rest[3]) <= std::stol(rest[1]) &&
                  std::stol(rest[1]) <= std::stol(rest[5]);
        return ok ? "" : "a spin reads default N min N max N, with min <= default <= max";
    }
    if (kind == "string") return "";
    if (kind == "combo") {
        // "default D var A var B ...", where a value may hold spaces and D is one of the values.
        std::vector<std::string> values{""};
        for (size_t i = 1; i < rest.size(); ++i) {
            if (rest[i] == "var")
                values.emplace_back();
            else
                values.back().append(values.back().empty() ? "" : " ").append(rest[i]);
        }
        if (values.size() < 2) return "a combo lists its values with var";
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i].empty()) return "a combo's var without a value";
        for (size_t i = 1; i < values.size(); ++i)
            if (values[i] == values[0]) return "";
        return "a combo's default is one of its values";
    }
    return "no such option type: " + kind;
}

// "info" and its fields, each with the values UCI gives it.
inline std::string info_fault(const std::vector<std::string>& w) {
    if (w.size() < 2) return "an info line without fields";
    for (size_t i = 1; i < w.size();) {
        const std::string& field = w[i++];
        auto number = [&](bool signed_ok) {
            if (i >= w.size() || !(signed_ok ? integer(w[i]) : natural(w[i]))) return false;
            ++i;
            return true;
        };
        auto moves = [&](size_t at_least) {
            size_t n = 0;
            for (; i < w.size() && uci_move_text(w[i]); ++i) ++n;
            return n >= at_least;
        };
        if (field == "string") return "";  // the rest of the line is free text
        if (field == "depth" || field == "seldepth" || field == "time" || field == "nodes" || field == "multipv" ||
            field == "currmovenumber" || field == "hashfull" || field == "nps" || field == "tbhits" ||
            field == "sbhits" || field == "cpuload") {
            if (!number(false)) return "'" + field + "' needs a number";
        } else if (field == "score") {
            if (i >= w.size() || (w[i] != "cp" && w[i] != "mate")) return "a score is 'cp N' or 'mate N'";
            ++i;
            if (!number(true)) return "a score needs a number";
            if (i < w.size() && (w[i] == "lowerbound" || w[i] == "upperbound")) ++i;
        } else if (field == "wdl") {
            if (!number(false) || !number(false) || !number(false)) return "'wdl' needs three numbers";
        } else if (field == "currmove") {
            if (i >= w.size() || !uci_move_text(w[i])) return "'currmove' needs a UCI move";
            ++i;
        } else if (field == "pv" || field == "refutation") {
            if (!moves(1)) return "'" + field + "' needs UCI moves";
        } else if (field == "currline") {
            if (i < w.size() && natural(w[i])) ++i;  // the cpu number
            // The line being searched may pass through a null move, which UCI writes "0000".
            for (; i < w.size() && (uci_move_text(w[i]) || w[i] == "0000"); ++i) {
            }
        } else if (uci_move_text(field)) {
            return "a move where a field name belongs: " + field;
        } else {
            return "no such info field: " + field;
        }
    }
    return "";
}

inline std::string uci_fault(std::string_view line) {
    std::vector<std::string> w = words(line);
    if (w.empty()) return "an empty line";
    const std::string& first = w[0];
    if (first == "uciok" || first == "readyok") return w.size() == 1 ? "" : "'" + first + "' stands alone";
    if (first == "id")
        return w.size() >= 3 && (w[1] == "name" || w[1] == "author") ? "" : "'id name X' or 'id author X'";
    if (first == "bestmove") {
        bool ok = w.size() >= 2 && (uci_move_text(w[1]) || w[1] == "0000") &&
                  (w.size() == 2 || (w.size() == 4 && w[2] == "ponder" && uci_move_text(w[3])));
        return ok ? "" : "'bestmove M' or 'bestmove M ponder M', with UCI moves";
    }
    if (first == "option") return option_fault(w);
    if (first == "info") return info_fault(w);
    return "no UCI engine message";
}

inline bool result_text(const std::string& w) { return w == "1-0" || w == "0-1" || w == "1/2-1/2"; }

inline std::string xboard_fault(std::string_view line) {
    if (starts_with(line, "# ")) return "";
    std::vector<std::string> w = words(line);
    if (w.empty()) return "an empty line";
    const std::string& first = w[0];
    if (first == "feature") return w.size() >= 2 && w[1].find('=') != std::string::npos ? "" : "'feature NAME=VALUE'";
    if (first == "move") return w.size() == 2 && xboard_move_text(w[1]) ? "" : "'move M' with a coordinate move";
    if (first == "pong") return w.size() == 2 ? "" : "'pong N'";
    if (result_text(first)) {
        bool ok = w.size() == 1 || (line.find(" {") == first.size() && line.back() == '}');
        return ok ? "" : "a result is 'RESULT {COMMENT}'";
    }
    if (starts_with(line, "Illegal move: ") || starts_with(line, "Illegal move (")) return "";
    if (starts_with(line, "Error (") && line.find("): ") != std::string_view::npos) return "";
    if (first == "telluser" || first == "tellusererror") return "";
    if (first == "resign" || line == "offer draw") return "";
    if (first == "Hint:") return w.size() == 2 ? "" : "'Hint: M'";
    if (first == "stat01:") {
        bool ok = w.size() == 6 || w.size() == 7;
        for (size_t i = 1; ok && i < 6; ++i) ok = natural(w[i]);
        return ok ? "" : "'stat01: TIME NODES PLY LEFT TOTAL [MOVE]'";
    }
    // Thinking output: ply, score, time, nodes and the line, which may end in "!" or "?" for a
    // fail high or low. An interface that never said "protover 2" reads "move" too, while not
    // all read the old "1. ... e2e4"; and the bare "++" and "--" lines are no thinking output.
    if (w.size() >= 4 && natural(w[0]) && integer(w[1]) && natural(w[2]) && natural(w[3])) return "";
    return "no xboard engine command";
}

// The engine's answers to its console commands: perft's "depth<TAB>seconds <TAB> nodes rate"k",
// showbook's move lines and closing count, the bench's lines, and genfens's positions, which
// OpenBench reads as UCI's info strings under either protocol.
inline bool console_line(std::string_view line) {
    std::vector<std::string> w = words(line);
    if (line.find('\t') != std::string_view::npos && w.size() == 4 && natural(w[0]) && natural(w[2]) &&
        w[3].back() == 'k' && natural(w[3].substr(0, w[3].size() - 1)))
        return true;
    if (w.size() == 2 && natural(w[0]) && w[1] == "moves") return true;
    if (w.size() >= 2 && uci_move_text(w[0]) && starts_with(w[1], "count=")) return true;
    if (starts_with(line, "Position ") || starts_with(line, "Total time (ms) : ")) return true;
    if (starts_with(line, "info string genfens ")) return true;
    return w.size() == 4 && natural(w[0]) && w[1] == "nodes" && natural(w[2]) && w[3] == "nps";
}

}  // namespace protocol_lines

// Why `line` is no engine line of protocol `p`, or "" when it is one.
inline std::string protocol_line_fault(Protocol p, std::string_view line) {
    return p == Protocol::Uci ? protocol_lines::uci_fault(line) : protocol_lines::xboard_fault(line);
}

// Follows a session as the interface sees it: the protocol it chose and the commands it sent.
// The engine starts in xboard's protocol. After "uci" (or "protover 2") is sent, the lines up
// to the engine's greeting, its first "id" (or "feature") line, may belong to either protocol,
// as the engine prints them before or after it reads the command; from the greeting on only the
// new protocol's count. Both protocols' commands are served at any time, so "readyok" answers
// each "isready" and "pong N" each "ping N" in either protocol, but no more often than they
// were asked for; under xboard each "bk" is answered by a text that ends in an empty line.
class ProtocolLineCheck {
public:
    void sent(std::string_view line) {
        std::vector<std::string> w = protocol_lines::words(line);
        if (w.empty()) return;
        if (w[0] == "isready" && w.size() == 1) {
            ++readyok_owed_;
        } else if (w[0] == "ping" && w.size() == 2) {
            pongs_owed_.push_back("pong " + w[1]);
        } else if (w[0] == "uci") {
            switching_ = true;
            next_ = Protocol::Uci;
        } else if (w[0] == "protover" && w.size() == 2) {
            // Protocol 1 has no greeting to wait for.
            switching_ = w[1] != "1";
            next_ = Protocol::Xboard;
            if (!switching_) protocol_ = Protocol::Xboard;
        } else if (w[0] == "perft" || w[0] == "showbook" || w[0] == "bench" || w[0] == "genfens") {
            console_ = true;
        } else if (w[0] == "bk" && w.size() == 1 && protocol_ == Protocol::Xboard) {
            ++book_lists_owed_;
        }
    }

    // Why the engine's output line is wrong where it stands, or "".
    std::string fault(std::string_view line) {
        if (switching_ && protocol_lines::starts_with(line, next_ == Protocol::Uci ? "id " : "feature ")) {
            switching_ = false;
            protocol_ = next_;
        }
        if (line == "readyok") {
            if (readyok_owed_ == 0) return "\"readyok\" without an \"isready\"";
            --readyok_owed_;
            return "";
        }
        if (protocol_lines::starts_with(line, "pong")) {
            for (auto it = pongs_owed_.begin(); it != pongs_owed_.end(); ++it)
                if (*it == line) {
                    pongs_owed_.erase(it);
                    return "";
                }
            return "a pong that answers no ping";
        }
        // The answer to "bk": free text in lines led by a space or a tab, then an empty line.
        if (book_lists_owed_ > 0 && protocol_ == Protocol::Xboard) {
            if (line.empty()) {
                --book_lists_owed_;
                return "";
            }
            if (line[0] == ' ' || line[0] == '\t') return "";
        }
        std::string why = protocol_line_fault(protocol_, line);
        if (!why.empty() && switching_ && protocol_line_fault(next_, line).empty()) return "";
        if (!why.empty() && console_ && protocol_lines::console_line(line)) return "";
        return why.empty() ? "" : std::string("no ") + protocol_name(protocol_) + " line (" + why + ")";
    }

private:
    Protocol protocol_ = Protocol::Xboard;
    bool switching_ = false;  // to next_, at its greeting
    Protocol next_ = Protocol::Xboard;
    bool console_ = false;
    int readyok_owed_ = 0;
    int book_lists_owed_ = 0;
    std::vector<std::string> pongs_owed_;
};
