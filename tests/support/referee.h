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
    bool ponder = false;  // think on the opponent's time: "hard" under xboard, "go ponder" under UCI
    std::vector<std::string> setup;  // lines sent once the engine has greeted, such as options
};

struct GameClock {
    int base_ms;
    int increment_ms;
    int moves = 0;  // the base comes again after this many moves of a side; 0: once for the game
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
        // The reply a UCI player ponders on, while it does.
        std::string pondering[2];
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
            std::string move, ponder_move, said;
            Ending why = Ending::Stall;
            bool got = send_turn(proc[s], *player[s], r.moves, remaining[s], remaining[1 - s], clock, ply < 2,
                                 pondering[s], said, why) &&
                       read_move(proc[s], *player[s], remaining[s] + 5000, move, said, why, &ponder_move);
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
            if (clock.moves > 0 && (ply / 2 + 1) % clock.moves == 0) remaining[s] += clock.base_ms;
            for (auto& c : move) c = char(std::tolower(c));
            // xboard engines may castle in the "O-O" form.
            if (move == "o-o" || move == "o-o-o") {
                const char* rank = s == 0 ? "1" : "8";
                move = std::string("e") + rank + (move == "o-o" ? "g" : "c") + rank;
            }
            if (!view.legal.count(move)) return fault(r, Ending::IllegalMove, s, move, proc[s]);
            r.moves.push_back(move);
            if (player[s]->protocol == Protocol::Uci && player[s]->ponder && !ponder_move.empty()) {
                std::vector<std::string> line = r.moves;
                line.push_back(ponder_move);
                proc[s].send(Oracle::position_line(line));
                proc[s].send("go ponder " + uci_clocks(line.size(), remaining[s], remaining[1 - s], clock));
                pondering[s] = ponder_move;
            }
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
        p.send("new");
        p.send(player.ponder ? "hard" : "easy");
        int secs = clock.base_ms / 1000;
        p.send("level " + std::to_string(clock.moves) + " " + std::to_string(secs / 60) + ":" + (secs % 60 < 10 ? "0" : "") +
               std::to_string(secs % 60) + " " + std::to_string(clock.increment_ms / 1000));
        p.send("ping 1");
        return p.expect_line("pong 1", 10000);
    }

    // The clock words of "go" for the side to move after `plies` plies.
    static std::string uci_clocks(size_t plies, long mine, long theirs, GameClock clock) {
        bool white = plies % 2 == 0;
        long wt = white ? mine : theirs, bt = white ? theirs : mine;
        std::string words = "wtime " + std::to_string(wt) + " btime " + std::to_string(bt) + " winc " +
                            std::to_string(clock.increment_ms) + " binc " + std::to_string(clock.increment_ms);
        if (clock.moves > 0) words += " movestogo " + std::to_string(clock.moves - int(plies / 2) % clock.moves);
        return words;
    }

    // False when a UCI player told to stop pondering gives no move back.
    static bool send_turn(EngineProcess& p, const PlayerSpec& player, const std::vector<std::string>& moves,
                          long mine, long theirs, GameClock clock, bool first_turn, std::string& pondering,
                          std::string& said, Ending& why) {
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
            p.send(Oracle::position_line(moves));
            p.send("go " + uci_clocks(moves.size(), mine, theirs, clock));
            return true;
        }
        if (first_turn) {
            p.send("time " + std::to_string(mine / 10));
            p.send("otim " + std::to_string(theirs / 10));
        }
        // After "new" the engine plays Black: White's engine is started with "go", Black's moves
        // are its answers to White's.
        p.send(moves.empty() ? std::string("go") : moves.back());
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
