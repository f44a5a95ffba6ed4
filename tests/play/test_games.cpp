// Whole games through both protocols, refereed move by move against an independent legal-move
// list: nothing illegal, no time lost, no stall, no crash.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "support/referee.h"

namespace {

// Plays complete games between this engine and itself or another installed engine, and fails on a
// game whose result counts as a fault. Small builders describe the players, a pairing holds the
// settings of one game, and a shared check turns a bad result into a failure that carries the
// transcript. The single-game tests skip when the referee or the opponent is not installed. The
// soak test first draws up its whole plan and only then starts worker threads, which take games
// from it by index. From then on the plan is only read, while the tallies are written under one
// mutex.
PlayerSpec velkor(Protocol protocol) {
    return {protocol == Protocol::Uci ? "velkor-uci" : "velkor-xboard", VELKOR_BINARY, protocol, {}, VELKOR_BUILD_DIR};
}

// Callers test debian_engine(name) for an empty path first, so that no player is set up for a
// program that is not there.
PlayerSpec debian(const char* name, Protocol protocol) { return {name, debian_engine(name), protocol, {}, ""}; }

// Filled by position in every test, so the order of the fields matters: both players, the clock,
// then the cap in plies (60 plies are 30 moves a side).
struct Pairing {
    PlayerSpec white, black;
    GameClock clock;
    int max_plies;
};

// A loser of 0 means White; any other value is printed as Black. The check does not abort the
// test.
void expect_clean(const Pairing& p, const GameResult& r) {
    EXPECT_FALSE(r.fault()) << p.white.name << " - " << p.black.name << ": " << ending_name(r.ending) << " by "
                            << (r.loser == 0 ? p.white.name : p.black.name) << " (" << r.detail << ") after "
                            << r.moves.size() << " plies\n"
                            << r.transcript;
}

bool have_referee() { return !stockfish_path().empty(); }

}  // namespace

TEST(Games, VelkorAgainstItselfOverUci) {
    if (!have_referee()) GTEST_SKIP() << "stockfish is not installed";
    Pairing p{velkor(Protocol::Uci), velkor(Protocol::Uci), {2000, 20}, 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, VelkorOverXboardAgainstFairymax) {
    if (!have_referee() || debian_engine("fairymax").empty()) GTEST_SKIP() << "stockfish or fairymax missing";
    Pairing p{velkor(Protocol::Xboard), debian("fairymax", Protocol::Xboard), {3000, 0}, 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, Toga2AgainstVelkorOverUci) {
    if (!have_referee() || debian_engine("toga2").empty()) GTEST_SKIP() << "stockfish or toga2 missing";
    Pairing p{debian("toga2", Protocol::Uci), velkor(Protocol::Uci), {2000, 20}, 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, PhalanxAgainstVelkorOverXboard) {
    if (!have_referee() || debian_engine("phalanx").empty()) GTEST_SKIP() << "stockfish or phalanx missing";
    Pairing p{debian("phalanx", Protocol::Xboard), velkor(Protocol::Xboard), {3000, 0}, 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

// `make soak`: many games at fast controls against Debian engines through both protocols.
// VELKOR_SOAK_GAMES sets the number of games (200 by default).
TEST(Soak, DISABLED_ManyFastGames) {
    if (!have_referee()) GTEST_SKIP() << "stockfish is not installed";
    // Text that is not a number becomes 0, which leaves the plan empty and plays nothing.
    int games = std::getenv("VELKOR_SOAK_GAMES") ? std::atoi(std::getenv("VELKOR_SOAK_GAMES")) : 200;
    std::vector<Pairing> plan;
    const GameClock fast{2000, 20}, slower{10000, 100}, xfast{2000, 0}, xslower{10000, 0};
    std::vector<PlayerSpec> uci_opponents, xboard_opponents;
    for (const char* e : {"toga2", "glaurung"})
        if (!debian_engine(e).empty()) uci_opponents.push_back(debian(e, Protocol::Uci));
    for (const char* e : {"fairymax", "phalanx"})
        if (!debian_engine(e).empty()) xboard_opponents.push_back(debian(e, Protocol::Xboard));
    // Added without a check, so neither list can be empty and the modulo that picks an opponent
    // never divides by zero.
    uci_opponents.push_back(velkor(Protocol::Uci));
    xboard_opponents.push_back(velkor(Protocol::Xboard));
    // Each pass adds exactly one game, so g is also the index of the game in the plan.
    for (int g = 0; int(plan.size()) < games; ++g) {
        bool uci = g % 2 == 0;
        auto& opponents = uci ? uci_opponents : xboard_opponents;
        PlayerSpec me = velkor(uci ? Protocol::Uci : Protocol::Xboard);
        // g / 2 counts the games within one protocol, so each list is walked in turn: with three
        // UCI opponents, games 0, 2 and 4 meet each of them once and game 6 meets the first again.
        PlayerSpec them = opponents[(g / 2) % opponents.size()];
        // One game in six at the slower control, the rest at the fast one.
        GameClock clock = g % 6 == 5 ? (uci ? slower : xslower) : (uci ? fast : xfast);
        // Colours change every four games, not every two, because g % 2 already picks the
        // protocol: games 0 to 3 give this engine White, games 4 to 7 Black, in both protocols.
        if ((g / 4) % 2 == 0)
            plan.push_back({me, them, clock, 300});
        else
            plan.push_back({them, me, clock, 300});
    }

    // Guards the endings, the fault count and the printed report. The game itself is played
    // outside it, or the workers would take turns.
    std::mutex lock;
    std::map<Ending, int> endings;
    std::atomic<size_t> next{0};
    int faults = 0;
    // hardware_concurrency may return 0, and fewer than three threads divide down to 0; the lower
    // bound keeps one worker, without which no game would be played.
    unsigned workers = std::max(1u, std::thread::hardware_concurrency() / 3);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            // Taking the index and advancing it is one atomic step, so no two workers play the
            // same game. Each worker stops at its first index past the end.
            for (size_t i; (i = next++) < plan.size();) {
                const Pairing& p = plan[i];
                GameResult r = Referee().play(p.white, p.black, p.clock, p.max_plies);
                std::lock_guard<std::mutex> hold(lock);
                endings[r.ending]++;
                if (r.fault()) {
                    ++faults;
                    ADD_FAILURE() << "game " << i << " " << p.white.name << " - " << p.black.name << ": "
                                  << ending_name(r.ending) << " (" << r.detail << ")\n"
                                  << r.transcript;
                }
                std::printf("game %3zu %-14s %-14s %6d+%-4d %-8s %-13s %3zu plies\n", i, p.white.name.c_str(),
                            p.black.name.c_str(), p.clock.base_ms, p.clock.increment_ms, r.result.c_str(),
                            ending_name(r.ending), r.moves.size());
                std::fflush(stdout);
            }
        });
    }
    // After the joins no worker is left, so the tallies can be read without the lock.
    for (auto& t : pool) t.join();
    std::printf("soak: %zu games, %d faults;", plan.size(), faults);
    for (auto& [e, n] : endings) std::printf(" %s %d;", ending_name(e), n);
    std::printf("\n");
    EXPECT_EQ(faults, 0);
}
