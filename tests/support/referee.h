// A small referee for whole games between two engine processes, as a chess interface would run
// them: it keeps both clocks, sends each side the position and its time, and checks every move
// against an independent legal-move list printed by Debian's stockfish ("go perft 1"). It is as
// strict as a strict interface: a move must be written as its protocol writes moves, and every
// line a checked engine prints must be a line of its protocol.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/protocol_lines.h"

struct PlayerSpec {
    std::string name;
    std::string path;
    Protocol protocol;
    std::vector<std::string> args;
    std::string work_dir;
    bool ponder = false;                // think on the opponent's time: "hard" under xboard, "go ponder" under UCI
    std::vector<std::string> setup;     // lines sent once the engine has greeted, such as options
    LineCheck lines = LineCheck::None;  // Velkor's lines are checked; other engines' are not
};

// Where a game starts: the standard position, or a FEN (either side to move), and whether
// castling follows Chess960's rules ("e1h1" under UCI, "O-O" under xboard).
struct GameStart {
    std::string fen;
    bool chess960 = false;
};

struct GameClock {
    int base_ms;
    int increment_ms;
    int moves = 0;  // the base comes again after this many moves of a side; 0: once for the game
};

// How a game ended. A fault is anything an interface would hold against an engine.
enum class Ending {
    Mate,
    Stalemate,
    Draw,
    Resigned,
    MoveLimit,
    IllegalMove,
    BadLine,
    TimeLoss,
    Stall,
    Crash,
    NoOracle
};

struct GameResult {
    Ending ending = Ending::MoveLimit;
    int loser = -1;  // 0 white, 1 black, -1 none
    std::string result;
    std::string detail;
    std::vector<std::string> moves;
    std::string transcript;  // of the side that faulted, when one did

    bool fault() const {
        return ending == Ending::IllegalMove || ending == Ending::BadLine || ending == Ending::TimeLoss ||
               ending == Ending::Stall || ending == Ending::Crash || ending == Ending::NoOracle;
    }
};

inline const char* ending_name(Ending e) {
    switch (e) {
    case Ending::Mate: return "mate";
    case Ending::Stalemate: return "stalemate";
    case Ending::Draw: return "draw";
    case Ending::Resigned: return "resigned";
    case Ending::MoveLimit: return "move limit";
    case Ending::IllegalMove: return "illegal move";
    case Ending::BadLine: return "line outside the protocol";
    case Ending::TimeLoss: return "time loss";
    case Ending::Stall: return "stall";
    case Ending::Crash: return "crash";
    case Ending::NoOracle: return "oracle failure";
    }
    return "?";
}

inline std::string stockfish_path() {
    for (const char* p : {"/usr/games/stockfish", "/usr/bin/stockfish"})
        if (access(p, X_OK) == 0) return p;
    return "";
}

inline std::string debian_engine(const char* name) {
    std::string p = std::string("/usr/games/") + name;
    return access(p.c_str(), X_OK) == 0 ? p : "";
}

// Legal moves, check and FEN of a position, as stockfish sees them.
class Oracle {
public:
    bool start(const GameStart& start) {
        start_ = start;
        std::string path = stockfish_path();
        if (path.empty() || !sf_.start(path)) return false;
        sf_.send("uci");
        if (!sf_.expect_line("uciok", 5000)) return false;
        if (start.chess960) sf_.send("setoption name UCI_Chess960 value true");
        return true;
    }

    struct View {
        std::set<std::string> legal;
        bool in_check = false;
        std::string fen;
    };

    bool look(const std::vector<std::string>& moves, View& view) {
        view = View{};
        sf_.send(position_line(start_, moves));
        sf_.send("go perft 1");
        std::string line;
        for (;;) {
            if (!sf_.read_line(line, 5000)) return false;
            if (line.rfind("Nodes searched", 0) == 0) break;
            size_t colon = line.find(':');
            if (colon >= 4 && colon <= 5 && line.find(' ') == colon + 1) view.legal.insert(line.substr(0, colon));
        }
        sf_.send("d");
        for (;;) {
            if (!sf_.read_line(line, 5000)) return false;
            if (line.rfind("Fen: ", 0) == 0) view.fen = line.substr(5);
            if (line.rfind("Checkers:", 0) == 0) {
                view.in_check = line.find_first_not_of(' ', 9) != std::string::npos;
                return !view.fen.empty();
            }
        }
    }

    static std::string position_line(const GameStart& start, const std::vector<std::string>& moves) {
        std::string text = start.fen.empty() ? "position startpos" : "position fen " + start.fen;
        if (!moves.empty()) {
            text += " moves";
            for (const auto& m : moves) text += " " + m;
        }
        return text;
    }

private:
    GameStart start_;
    EngineProcess sf_{LineCheck::None};
};

// The draws a referee adjudicates from the FEN: fifty moves, bare material.
inline bool fen_drawn(const std::string& fen) {
    std::istringstream in(fen);
    std::string board, side, castle, ep;
    int halfmove = 0;
    in >> board >> side >> castle >> ep >> halfmove;
    if (halfmove >= 100) return true;
    int minors = 0;
    for (char c : board) {
        char l = char(std::tolower(c));
        if (l == 'p' || l == 'q' || l == 'r') return false;
        if (l == 'n' || l == 'b') ++minors;
    }
    return minors <= 1;
}

// The oracle's text of a move an engine wrote in its protocol's form: xboard's promotion letter
// in either case and its castling words become UCI's (the king's two-square move, or under
// Chess960 the king taking the outermost rook on that side); anything else stays as written.
inline std::string oracle_move(const std::string& move, Protocol protocol, const std::string& fen, bool chess960) {
    if (protocol == Protocol::Uci) return move;
    if (move != "O-O" && move != "O-O-O") {
        std::string m = move;
        if (m.size() == 5) m[4] = char(std::tolower(static_cast<unsigned char>(m[4])));
        return m;
    }
    bool white = fen.find(" w ") != std::string::npos;
    // The home rank, file a first.
    std::string rank;
    std::istringstream placement(fen.substr(0, fen.find(' ')));
    for (std::string r; std::getline(placement, r, '/');) rank = white ? r : (rank.empty() ? r : rank);
    std::string files;
    for (char c : rank)
        files += std::isdigit(static_cast<unsigned char>(c)) ? std::string(size_t(c - '0'), '.') : std::string(1, c);
    size_t king = files.find(white ? 'K' : 'k');
    if (king == std::string::npos || files.size() != 8) return move;
    const char home = white ? '1' : '8';
    const bool king_side = move == "O-O";
    std::string from{char('a' + king), home};
    if (!chess960) return from + std::string{king_side ? 'g' : 'c', home};
    size_t rook = king_side ? files.rfind(white ? 'R' : 'r') : files.find(white ? 'R' : 'r');
    if (rook == std::string::npos || (rook > king) != king_side) return move;
    return from + std::string{char('a' + rook), home};
}

class Referee {
public:
    using Clock = std::chrono::steady_clock;

    // Plays one game; white = players[0]. max_plies ends a long game as a draw.
    GameResult play(const PlayerSpec& white, const PlayerSpec& black, GameClock clock, int max_plies,
                    const GameStart& start = {}) {
        GameResult r;
        const PlayerSpec* player[2] = {&white, &black};
        // The first report of a line outside its protocol, by side.
        std::string bad_line[2];
        EngineProcess proc[2] = {EngineProcess(white.lines), EngineProcess(black.lines)};
        for (int s = 0; s < 2; ++s)
            proc[s].on_protocol_fault([&bad_line, s](const std::string& report) {
                if (bad_line[s].empty()) bad_line[s] = report;
            });
        if (!oracle_.start(start)) return fault(r, Ending::NoOracle, -1, "no stockfish to check moves", nullptr);
        for (int s = 0; s < 2; ++s) {
            if (!proc[s].start(player[s]->path, player[s]->args, player[s]->work_dir) ||
                !init(proc[s], *player[s], clock, start)) {
                return fault(r, Ending::Crash, s, "did not start", &proc[s]);
            }
        }
        // Side 0 is White; a start position with Black to move gives Black the first ply.
        const int first = black_first(start);
        long remaining[2] = {clock.base_ms, clock.base_ms};
        // The reply a UCI player ponders on, while it does.
        std::string pondering[2];
        std::map<std::string, int> seen;
        Oracle::View view;
        for (int ply = 0;; ++ply) {
            int s = (ply + first) & 1;
            if (!oracle_.look(r.moves, view))
                return fault(r, Ending::NoOracle, -1, "the oracle gave no position", nullptr);
            if (view.legal.empty()) {
                if (view.in_check) {
                    r.ending = Ending::Mate;
                    r.loser = s;
                    r.result = s == 0 ? "0-1" : "1-0";
                } else {
                    r.ending = Ending::Stalemate;
                    r.result = "1/2-1/2";
                }
                return finish(r, proc, bad_line);
            }
            std::string key = view.fen.substr(0, view.fen.rfind(' ', view.fen.rfind(' ') - 1));
            if (fen_drawn(view.fen) || ++seen[key] >= 3) {
                r.ending = Ending::Draw;
                r.result = "1/2-1/2";
                return finish(r, proc, bad_line);
            }
            if (ply >= max_plies) {
                r.ending = Ending::MoveLimit;
                r.result = "1/2-1/2";
                return finish(r, proc, bad_line);
            }
            auto started = Clock::now();
            std::string move, ponder_move, said;
            Ending why = Ending::Stall;
            bool got = send_turn(proc[s], *player[s], start, r.moves, remaining[s], remaining[1 - s], clock, ply < 2,
                                 pondering[s], said, why) &&
                       read_move(proc[s], *player[s], remaining[s] + 5000, move, said, why, &ponder_move);
            long used = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
            for (int side : {s, 1 - s})
                if (!bad_line[side].empty()) return fault(r, Ending::BadLine, side, bad_line[side], &proc[side]);
            if (!got) {
                if (why == Ending::Resigned) {
                    r.ending = Ending::Resigned;
                    r.loser = s;
                    r.result = s == 0 ? "0-1" : "1-0";
                    return finish(r, proc, bad_line);
                }
                return fault(r, proc[s].running() && why != Ending::Crash ? Ending::Stall : Ending::Crash, s, said,
                             &proc[s]);
            }
            if (used > remaining[s]) {
                return fault(r, Ending::TimeLoss, s,
                             "used " + std::to_string(used) + " ms of " + std::to_string(remaining[s]), &proc[s]);
            }
            remaining[s] += clock.increment_ms - used;
            if (clock.moves > 0 && (ply / 2 + 1) % clock.moves == 0) remaining[s] += clock.base_ms;
            const Protocol protocol = player[s]->protocol;
            const bool well_written = protocol == Protocol::Uci ? uci_move_text(move) : xboard_move_text(move);
            const std::string played = oracle_move(move, protocol, view.fen, start.chess960);
            if (!well_written || !view.legal.count(played)) return fault(r, Ending::IllegalMove, s, move, &proc[s]);
            if (!ponder_move.empty() && !uci_move_text(ponder_move))
                return fault(r, Ending::IllegalMove, s, "ponder " + ponder_move, &proc[s]);
            r.moves.push_back(played);
            if (protocol == Protocol::Uci && player[s]->ponder && !ponder_move.empty()) {
                std::vector<std::string> line = r.moves;
                line.push_back(ponder_move);
                proc[s].send(Oracle::position_line(start, line));
                proc[s].send("go ponder " +
                             uci_clocks(line.size() + size_t(first), remaining[s], remaining[1 - s], clock));
                pondering[s] = ponder_move;
            }
            if (player[1 - s]->protocol == Protocol::Xboard && ply > 0) {
                proc[1 - s].send("time " + std::to_string(remaining[1 - s] / 10));
                proc[1 - s].send("otim " + std::to_string(remaining[s] / 10));
            }
        }
    }

private:
    static int black_first(const GameStart& start) { return start.fen.find(" b ") != std::string::npos ? 1 : 0; }

    static bool init(EngineProcess& p, const PlayerSpec& player, GameClock clock, const GameStart& start) {
        if (player.protocol == Protocol::Uci) {
            p.send("uci");
            if (!p.expect_line("uciok", 10000)) return false;
            if (start.chess960) p.send("setoption name UCI_Chess960 value true");
            for (const std::string& line : player.setup) p.send(line);
            p.send("ucinewgame");
            p.send("isready");
            return p.expect_line("readyok", 10000);
        }
        p.send("xboard");
        p.send("protover 2");
        // Some engines never send done=1; a short wait for it is what interfaces allow.
        p.read_until([](const std::string& l) { return l.find("done=1") != std::string::npos; }, nullptr, 2000);
        for (const std::string& line : player.setup) p.send(line);
        // As xboard sets up a game: in force mode, so that neither side moves before its "go".
        p.send("new");
        if (start.chess960) p.send("variant fischerandom");
        p.send("force");
        if (!start.fen.empty()) p.send("setboard " + start.fen);
        p.send(player.ponder ? "hard" : "easy");
        int secs = clock.base_ms / 1000;
        p.send("level " + std::to_string(clock.moves) + " " + std::to_string(secs / 60) + ":" +
               (secs % 60 < 10 ? "0" : "") + std::to_string(secs % 60) + " " +
               std::to_string(clock.increment_ms / 1000));
        p.send("ping 1");
        return p.expect_line("pong 1", 10000);
    }

    // The clock words of "go" for the side to move after `plies` plies counted from White's move.
    static std::string uci_clocks(size_t plies, long mine, long theirs, GameClock clock) {
        bool white = plies % 2 == 0;
        long wt = white ? mine : theirs, bt = white ? theirs : mine;
        std::string words = "wtime " + std::to_string(wt) + " btime " + std::to_string(bt) + " winc " +
                            std::to_string(clock.increment_ms) + " binc " + std::to_string(clock.increment_ms);
        if (clock.moves > 0) words += " movestogo " + std::to_string(clock.moves - int(plies / 2) % clock.moves);
        return words;
    }

    // False when a UCI player told to stop pondering gives no move back.
    static bool send_turn(EngineProcess& p, const PlayerSpec& player, const GameStart& start,
                          const std::vector<std::string>& moves, long mine, long theirs, GameClock clock,
                          bool first_turn, std::string& pondering, std::string& said, Ending& why) {
        if (player.protocol == Protocol::Uci) {
            if (!pondering.empty()) {
                bool hit = moves.back() == pondering;
                pondering.clear();
                if (hit) {
                    p.send("ponderhit");
                    return true;
                }
                // The move that ends a ponder search answers no real position: it is dropped.
                p.send("stop");
                std::string dropped;
                if (!read_move(p, player, 5000, dropped, said, why)) return false;
            }
            p.send(Oracle::position_line(start, moves));
            p.send("go " + uci_clocks(moves.size() + size_t(black_first(start)), mine, theirs, clock));
            return true;
        }
        // The engine's first turn takes it out of force mode with "go" (after the opponent's move,
        // when there is one); from then on each turn is its answer to the opponent's move.
        if (!first_turn) {
            p.send(moves.back());
            return true;
        }
        if (!moves.empty()) p.send(moves.back());
        p.send("time " + std::to_string(mine / 10));
        p.send("otim " + std::to_string(theirs / 10));
        p.send("go");
        return true;
    }

    static bool read_move(EngineProcess& p, const PlayerSpec& player, long timeout_ms, std::string& move,
                          std::string& said, Ending& why, std::string* ponder = nullptr) {
        auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        std::string line;
        for (;;) {
            long left = long(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count());
            if (left <= 0) {
                why = Ending::Stall;
                said = "no move in time";
                return false;
            }
            if (!p.read_line(line, int(left))) {
                why = p.running() && left > 1 ? Ending::Stall : Ending::Crash;
                // A closed pipe means the process ended.
                if (p.wait_exit(50) >= 0) why = Ending::Crash;
                said = "no move";
                return false;
            }
            std::istringstream in(line);
            std::string first, second, third, fourth;
            in >> first >> second >> third >> fourth;
            if (player.protocol == Protocol::Uci && first == "bestmove") {
                move = second;
                if (ponder) *ponder = third == "ponder" ? fourth : "";
                return true;
            }
            if (player.protocol == Protocol::Xboard) {
                if (first == "move") {
                    move = second;
                    return true;
                }
                if (first == "resign" || line.find("resigns") != std::string::npos) {
                    why = Ending::Resigned;
                    said = line;
                    return false;
                }
            }
        }
    }

    // A fault of `side` (-1: the referee's own), with the transcript of the process at fault.
    static GameResult& fault(GameResult& r, Ending e, int side, const std::string& detail, const EngineProcess* p) {
        r.ending = e;
        r.loser = side;
        r.result = side == 0 ? "0-1" : side == 1 ? "1-0" : "*";
        r.detail = detail;
        if (p) {
            const std::string& t = p->transcript();
            r.transcript = t.size() > 20000 ? t.substr(t.size() - 20000) : t;
        }
        return r;
    }

    // A game that ended on the board: both engines are told to quit, and what they print on the
    // way out is checked like every other line.
    static GameResult& finish(GameResult& r, EngineProcess (&proc)[2], const std::string (&bad_line)[2]) {
        for (EngineProcess& p : proc) p.send("quit");
        for (EngineProcess& p : proc) {
            p.wait_exit(2000);
            p.kill_now();
        }
        for (int s = 0; s < 2; ++s)
            if (!bad_line[s].empty()) return fault(r, Ending::BadLine, s, bad_line[s], &proc[s]);
        return r;
    }

    Oracle oracle_;
};
