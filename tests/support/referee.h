// A small referee for whole games between two engine processes, as a chess interface would run
// them: it keeps both clocks, sends each side the position and its time, and checks every move
// against an independent legal-move list printed by Debian's stockfish ("go perft 1").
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

enum class Protocol { Uci, Xboard };

struct PlayerSpec {
    std::string name;
    std::string path;
    Protocol protocol;
    std::vector<std::string> args;
    std::string work_dir;
};

struct GameClock {
    int base_ms;
    int increment_ms;
};

// How a game ended. A fault is anything an interface would hold against an engine.
enum class Ending { Mate, Stalemate, Draw, Resigned, MoveLimit, IllegalMove, TimeLoss, Stall, Crash };

struct GameResult {
    Ending ending = Ending::MoveLimit;
    int loser = -1;  // 0 white, 1 black, -1 none
    std::string result;
    std::string detail;
    std::vector<std::string> moves;
    std::string transcript;  // of the side that faulted, when one did

    bool fault() const {
        return ending == Ending::IllegalMove || ending == Ending::TimeLoss || ending == Ending::Stall ||
               ending == Ending::Crash;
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
        case Ending::TimeLoss: return "time loss";
        case Ending::Stall: return "stall";
        case Ending::Crash: return "crash";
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
    bool start() {
        std::string path = stockfish_path();
        if (path.empty() || !sf_.start(path)) return false;
        sf_.send("uci");
        return sf_.expect_line("uciok", 5000);
    }

    struct View {
        std::set<std::string> legal;
        bool in_check = false;
        std::string fen;
    };

    bool look(const std::vector<std::string>& moves, View& view) {
        view = View{};
        sf_.send(position_line(moves));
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
                return true;
            }
        }
    }

    static std::string position_line(const std::vector<std::string>& moves) {
        std::string text = "position startpos";
        if (!moves.empty()) {
            text += " moves";
            for (const auto& m : moves) text += " " + m;
        }
        return text;
    }

private:
    EngineProcess sf_;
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

class Referee {
public:
    using Clock = std::chrono::steady_clock;

    // Plays one game; white = players[0]. max_plies ends a long game as a draw.
    GameResult play(const PlayerSpec& white, const PlayerSpec& black, GameClock clock, int max_plies) {
        GameResult r;
        const PlayerSpec* player[2] = {&white, &black};
        EngineProcess proc[2];
        if (!oracle_.start()) {
            r.ending = Ending::Crash;
            r.detail = "no stockfish to check moves";
            return r;
        }
        for (int s = 0; s < 2; ++s) {
            if (!proc[s].start(player[s]->path, player[s]->args, player[s]->work_dir) || !init(proc[s], *player[s], clock)) {
                return fault(r, Ending::Crash, s, "did not start", proc[s]);
            }
        }
        long remaining[2] = {clock.base_ms, clock.base_ms};
        std::map<std::string, int> seen;
        Oracle::View view;
        for (int ply = 0;; ++ply) {
            int s = ply & 1;
            if (!oracle_.look(r.moves, view)) {
                r.detail = "oracle failed";
                return r;
            }
            if (view.legal.empty()) {
                if (view.in_check) {
                    r.ending = Ending::Mate;
                    r.loser = s;
                    r.result = s == 0 ? "0-1" : "1-0";
                } else {
                    r.ending = Ending::Stalemate;
                    r.result = "1/2-1/2";
                }
                return r;
            }
            std::string key = view.fen.substr(0, view.fen.rfind(' ', view.fen.rfind(' ') - 1));
            if (fen_drawn(view.fen) || ++seen[key] >= 3) {
                r.ending = Ending::Draw;
                r.result = "1/2-1/2";
                return r;
            }
            if (ply >= max_plies) {
                r.ending = Ending::MoveLimit;
                r.result = "1/2-1/2";
                return r;
            }
            auto started = Clock::now();
            send_turn(proc[s], *player[s], r.moves, remaining[s], remaining[1 - s], clock, ply < 2);
            std::string move, said;
            Ending why = Ending::Stall;
            bool got = read_move(proc[s], *player[s], remaining[s] + 5000, move, said, why);
            long used = long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count());
            if (!got) {
                if (why == Ending::Resigned) {
                    r.ending = Ending::Resigned;
                    r.loser = s;
                    r.result = s == 0 ? "0-1" : "1-0";
                    return r;
                }
                return fault(r, proc[s].running() && why != Ending::Crash ? Ending::Stall : Ending::Crash, s, said,
                             proc[s]);
            }
            if (used > remaining[s]) {
                return fault(r, Ending::TimeLoss, s, "used " + std::to_string(used) + " ms of " +
                                 std::to_string(remaining[s]), proc[s]);
            }
            remaining[s] += clock.increment_ms - used;
            for (auto& c : move) c = char(std::tolower(c));
            // xboard engines may castle in the "O-O" form.
            if (move == "o-o" || move == "o-o-o") {
                const char* rank = s == 0 ? "1" : "8";
                move = std::string("e") + rank + (move == "o-o" ? "g" : "c") + rank;
            }
            if (!view.legal.count(move)) return fault(r, Ending::IllegalMove, s, move, proc[s]);
            r.moves.push_back(move);
            if (player[1 - s]->protocol == Protocol::Xboard && ply > 0) {
                proc[1 - s].send("time " + std::to_string(remaining[1 - s] / 10));
                proc[1 - s].send("otim " + std::to_string(remaining[s] / 10));
            }
        }
    }

private:
    static bool init(EngineProcess& p, const PlayerSpec& player, GameClock clock) {
        if (player.protocol == Protocol::Uci) {
            p.send("uci");
            if (!p.expect_line("uciok", 10000)) return false;
            p.send("ucinewgame");
            p.send("isready");
            return p.expect_line("readyok", 10000);
        }
        p.send("xboard");
        p.send("protover 2");
        // Some engines never send done=1; a short wait for it is what interfaces allow.
        p.read_until([](const std::string& l) { return l.find("done=1") != std::string::npos; }, nullptr, 2000);
        p.send("new");
        p.send("easy");
        int secs = clock.base_ms / 1000;
        p.send("level 0 " + std::to_string(secs / 60) + ":" + (secs % 60 < 10 ? "0" : "") +
               std::to_string(secs % 60) + " " + std::to_string(clock.increment_ms / 1000));
        p.send("ping 1");
        return p.expect_line("pong 1", 10000);
    }

    static void send_turn(EngineProcess& p, const PlayerSpec& player, const std::vector<std::string>& moves,
                          long mine, long theirs, GameClock clock, bool first_turn) {
        if (player.protocol == Protocol::Uci) {
            p.send(Oracle::position_line(moves));
            bool white = moves.size() % 2 == 0;
            long wt = white ? mine : theirs, bt = white ? theirs : mine;
            p.send("go wtime " + std::to_string(wt) + " btime " + std::to_string(bt) + " winc " +
                   std::to_string(clock.increment_ms) + " binc " + std::to_string(clock.increment_ms));
            return;
        }
        if (first_turn) {
            p.send("time " + std::to_string(mine / 10));
            p.send("otim " + std::to_string(theirs / 10));
        }
        // After "new" the engine plays Black: White's engine is started with "go", Black's moves
        // are its answers to White's.
        p.send(moves.empty() ? std::string("go") : moves.back());
    }

    static bool read_move(EngineProcess& p, const PlayerSpec& player, long timeout_ms, std::string& move,
                          std::string& said, Ending& why) {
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
            std::string first, second;
            in >> first >> second;
            if (player.protocol == Protocol::Uci && first == "bestmove") {
                move = second;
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

    GameResult& fault(GameResult& r, Ending e, int side, const std::string& detail, EngineProcess& p) {
        r.ending = e;
        r.loser = side;
        r.result = side == 0 ? "0-1" : "1-0";
        r.detail = detail;
        const std::string& t = p.transcript();
        r.transcript = t.size() > 20000 ? t.substr(t.size() - 20000) : t;
        return r;
    }

    Oracle oracle_;
};
