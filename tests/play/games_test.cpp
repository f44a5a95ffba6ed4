// Whole games through both protocols, refereed move by move against an independent legal-move
// list: nothing illegal, no time lost, no stall, no crash.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/referee.h"
#include "support/requirements.h"
#include "support/search_styles.h"

namespace {

PlayerSpec velkor(Protocol protocol, bool ponder = false) {
    std::string name = protocol == Protocol::Uci ? "velkor-uci" : "velkor-xboard";
    return {ponder ? name + "-ponder" : name,
            VELKOR_BINARY,
            protocol,
            {},
            VELKOR_BUILD_DIR,
            ponder,
            {},
            LineCheck::Protocol};
}

// Velkor searching with helper threads, set by the protocol's own command.
PlayerSpec velkor_threads(Protocol protocol, int threads, bool ponder) {
    PlayerSpec player = velkor(protocol, ponder);
    player.name += "-" + std::to_string(threads) + "threads";
    player.setup = {protocol == Protocol::Uci ? "setoption name Threads value " + std::to_string(threads)
                                              : "cores " + std::to_string(threads)};
    return player;
}

// Velkor in the modern search style, chosen by the protocol's own option line.
PlayerSpec modern(PlayerSpec player) {
    player.name += "-modern";
    player.setup.push_back(style_option_line(STYLE_MODERN, player.protocol == Protocol::Uci));
    return player;
}

// Velkor in the modern style with the network, chosen by the protocol's own option lines.
PlayerSpec network(PlayerSpec player) {
    player.name += "-network";
    player.setup.push_back(style_option_line(SETUP_NETWORK, player.protocol == Protocol::Uci));
    return player;
}

PlayerSpec debian(const char* name, Protocol protocol) {
    PlayerSpec player{name, debian_engine(name), protocol, {}, "", false, {}};
    // Glaurung searches with seven threads by default, which starves the other players.
    if (player.name == "glaurung") player.setup = {"setoption name Threads value 1"};
    return player;
}

struct Pairing {
    PlayerSpec white, black;
    GameClock clock;
    int max_plies;
    GameStart start{};
};

// Positions where both sides promote within a few moves, some by capturing, so that a knight or
// rook may be the better new man; one has Black to move first.
const GameStart PROMOTIONS[] = {
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N w - - 0 1"},
    {"n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1"},
    {"r2k4/1P3P2/8/8/8/8/1p4p1/R3K2R w KQ - 0 1"},
    {"8/1P2k3/8/3n4/8/8/6p1/4K2R w K - 0 1"},
};

bool is_velkor(const PlayerSpec& p) { return p.path == VELKOR_BINARY; }

// A fault without a side (the referee could not run the game) counts against the run.
bool velkor_at_fault(const Pairing& p, const GameResult& r) {
    return r.loser < 0 || is_velkor(r.loser == 0 ? p.white : p.black);
}

std::string fault_text(const Pairing& p, const GameResult& r) {
    std::string who = r.loser < 0 ? "the referee" : r.loser == 0 ? p.white.name : p.black.name;
    return p.white.name + " - " + p.black.name + ": " + ending_name(r.ending) + " by " + who + " (" + r.detail +
           ") after " + std::to_string(r.moves.size()) + " plies";
}

// Only Velkor's faults count against it; an opponent's are shown and the game is void.
void expect_clean(const Pairing& p, const GameResult& r) {
    if (!r.fault()) return;
    if (velkor_at_fault(p, r)) {
        ADD_FAILURE() << fault_text(p, r) << "\n" << r.transcript;
    } else {
        std::printf("note: %s\n", fault_text(p, r).c_str());
    }
}

bool have_referee() { return !stockfish_path().empty(); }

// The sanitizer builds search several times slower, so their games get clocks to match.
constexpr int CLOCK_SCALE =
#if defined(__SANITIZE_THREAD__)
    5;
#elif defined(__SANITIZE_ADDRESS__)
    2;
#else
    1;
#endif

GameClock test_clock(int base_ms, int increment_ms) { return {base_ms * CLOCK_SCALE, increment_ms * CLOCK_SCALE}; }

}  // namespace

// The referee's reading of xboard's move forms for its oracle, which writes UCI's; a UCI move
// stays as written, so a wrongly written one finds no legal move.
TEST(Referee, XboardMoveFormsBecomeTheOraclesText) {
    const std::string standard = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    const std::string black = "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1";
    const std::string shuffled = "1r2k1r1/8/8/8/8/8/8/1R2K1R1 w GBgb - 0 1";
    struct {
        const char* move;
        Protocol protocol;
        const std::string& fen;
        bool chess960;
        const char* oracle;
    } cases[] = {
        {"O-O", Protocol::Xboard, standard, false, "e1g1"},    {"O-O-O", Protocol::Xboard, black, false, "e8c8"},
        {"O-O", Protocol::Xboard, shuffled, true, "e1g1"},     {"O-O-O", Protocol::Xboard, shuffled, true, "e1b1"},
        {"a7a8Q", Protocol::Xboard, standard, false, "a7a8q"}, {"a7a8Q", Protocol::Uci, standard, false, "a7a8Q"},
        {"e1h1", Protocol::Uci, standard, true, "e1h1"},
    };
    for (const auto& c : cases) EXPECT_EQ(oracle_move(c.move, c.protocol, c.fen, c.chess960), c.oracle) << c.move;
}

TEST(Games, VelkorAgainstItselfOverUci) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    Pairing p{velkor(Protocol::Uci), velkor(Protocol::Uci), test_clock(2000, 20), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, PromotionsOverUci) {
    if (!have_referee() || debian_engine("toga2").empty()) return skip_missing("stockfish or toga2 missing");
    Pairing p{velkor(Protocol::Uci), debian("toga2", Protocol::Uci), test_clock(2000, 20), 40, PROMOTIONS[0]};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies, p.start));
}

TEST(Games, PromotionsOverXboardWithBlackFirst) {
    if (!have_referee() || debian_engine("phalanx").empty()) return skip_missing("stockfish or phalanx missing");
    Pairing p{debian("phalanx", Protocol::Xboard), velkor(Protocol::Xboard), test_clock(3000, 0), 40, PROMOTIONS[1]};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies, p.start));
}

// Chess960 castling both ways: the king taking its rook under UCI, O-O and O-O-O under xboard.
TEST(Games, Chess960OverBothProtocols) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    const GameStart start{"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9", true};
    Pairing p{velkor(Protocol::Uci), velkor(Protocol::Xboard), test_clock(2000, 20), 40, start};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies, p.start));
}

TEST(Games, VelkorOverXboardAgainstFairymax) {
    if (!have_referee() || debian_engine("fairymax").empty()) return skip_missing("stockfish or fairymax missing");
    Pairing p{velkor(Protocol::Xboard), debian("fairymax", Protocol::Xboard), test_clock(3000, 0), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, Toga2AgainstVelkorOverUci) {
    if (!have_referee() || debian_engine("toga2").empty()) return skip_missing("stockfish or toga2 missing");
    Pairing p{debian("toga2", Protocol::Uci), velkor(Protocol::Uci), test_clock(2000, 20), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, PhalanxAgainstVelkorOverXboard) {
    if (!have_referee() || debian_engine("phalanx").empty()) return skip_missing("stockfish or phalanx missing");
    Pairing p{debian("phalanx", Protocol::Xboard), velkor(Protocol::Xboard), test_clock(3000, 0), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

// Helpers stop with the engine thread: moves, ponder hits and stops stay on time with four threads.
TEST(Games, FourThreadsPonderingOverUciAgainstOneThread) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    Pairing p{velkor_threads(Protocol::Uci, 4, true), velkor(Protocol::Uci), test_clock(2000, 20), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, FairymaxAgainstFourThreadsPonderingOverXboard) {
    if (!have_referee() || debian_engine("fairymax").empty()) return skip_missing("stockfish or fairymax missing");
    Pairing p{debian("fairymax", Protocol::Xboard), velkor_threads(Protocol::Xboard, 4, true), test_clock(3000, 0),
              60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

// The modern style plays as cleanly: against the classic one over UCI, against phalanx over
// xboard, and with two threads pondering against toga2.
TEST(Games, ModernAgainstClassicOverUci) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    Pairing p{modern(velkor(Protocol::Uci)), velkor(Protocol::Uci), test_clock(2000, 20), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, PhalanxAgainstModernOverXboard) {
    if (!have_referee() || debian_engine("phalanx").empty()) return skip_missing("stockfish or phalanx missing");
    Pairing p{debian("phalanx", Protocol::Xboard), modern(velkor(Protocol::Xboard)), test_clock(3000, 0), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, Toga2AgainstModernWithTwoThreadsPonderingOverUci) {
    if (!have_referee() || debian_engine("toga2").empty()) return skip_missing("stockfish or toga2 missing");
    Pairing p{debian("toga2", Protocol::Uci), modern(velkor_threads(Protocol::Uci, 2, true)), test_clock(2000, 20),
              60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

// The network plays as cleanly: against the Modern search over UCI, against phalanx over
// xboard, and with two threads pondering against toga2.
TEST(Games, NetworkAgainstModernOverUci) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    Pairing p{network(velkor(Protocol::Uci)), modern(velkor(Protocol::Uci)), test_clock(2000, 20), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, PhalanxAgainstNetworkOverXboard) {
    if (!have_referee() || debian_engine("phalanx").empty()) return skip_missing("stockfish or phalanx missing");
    Pairing p{debian("phalanx", Protocol::Xboard), network(velkor(Protocol::Xboard)), test_clock(3000, 0), 60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

TEST(Games, Toga2AgainstNetworkWithTwoThreadsPonderingOverUci) {
    if (!have_referee() || debian_engine("toga2").empty()) return skip_missing("stockfish or toga2 missing");
    Pairing p{debian("toga2", Protocol::Uci), network(velkor_threads(Protocol::Uci, 2, true)), test_clock(2000, 20),
              60};
    expect_clean(p, Referee().play(p.white, p.black, p.clock, p.max_plies));
}

class SyzygyGames : public testing::TestWithParam<int> {};

// Won endgames that take a plan, converted by the Syzygy tables within the fifty-move rule
// against stockfish's defence in either search style and with the network: the distance to the next capture or pawn
// move shrinks at every move.
TEST_P(SyzygyGames, ConvertKbnkAndKqkrAgainstStockfish) {
#ifndef VELKOR_HAVE_FATHOM
    GTEST_SKIP() << "built without the Fathom library";
#endif
    if (!have_referee()) return skip_missing("stockfish is not installed");
    for (const char* fen : {"8/8/8/4k3/8/8/8/KBN5 w - - 0 1", "8/8/8/3k4/4r3/8/8/KQ6 w - - 0 1"}) {
        SCOPED_TRACE(fen);
        PlayerSpec winner = velkor(Protocol::Uci);
        winner.setup = {"setoption name SyzygyPath value " VELKOR_SOURCE_DIR "/tests/data/syzygy"};
        if (GetParam() != STYLE_CLASSIC) winner.setup.push_back(style_option_line(GetParam(), true));
        Pairing p{winner, debian("stockfish", Protocol::Uci), test_clock(2000, 20), 200, GameStart{fen}};
        p.black.path = stockfish_path();
        const GameResult r = Referee().play(p.white, p.black, p.clock, p.max_plies, p.start);
        expect_clean(p, r);
        EXPECT_EQ(r.ending, Ending::Mate) << fault_text(p, r);
        EXPECT_EQ(r.result, "1-0");
        std::printf("%s: mate after %zu plies\n", fen, r.moves.size());
    }
}

INSTANTIATE_TEST_SUITE_P(, SyzygyGames, testing::ValuesIn(SEARCH_SETUPS), StyleSuffix());

// `make soak`: many games at fast controls against Debian engines through both protocols.
// VELKOR_SOAK_GAMES sets the number of games (200 by default).
TEST(Soak, DISABLED_ManyFastGames) {
    if (!have_referee()) return skip_missing("stockfish is not installed");
    int games = std::getenv("VELKOR_SOAK_GAMES") ? std::atoi(std::getenv("VELKOR_SOAK_GAMES")) : 200;
    std::vector<Pairing> plan;
    // xboard's increments are whole seconds, so its fast games give 2 s for every 40 moves.
    const GameClock fast{2000, 20}, slower{10000, 100}, xfast{2000, 0, 40}, xslower{10000, 0};
    std::vector<PlayerSpec> uci_opponents, xboard_opponents;
    for (const char* e : {"toga2", "glaurung"})
        if (!debian_engine(e).empty()) uci_opponents.push_back(debian(e, Protocol::Uci));
    for (const char* e : {"fairymax", "phalanx"})
        if (!debian_engine(e).empty()) xboard_opponents.push_back(debian(e, Protocol::Xboard));
    uci_opponents.push_back(velkor(Protocol::Uci));
    xboard_opponents.push_back(velkor(Protocol::Xboard));
    for (int g = 0; int(plan.size()) < games; ++g) {
        bool uci = g % 2 == 0;
        auto& opponents = uci ? uci_opponents : xboard_opponents;
        // Velkor ponders in every other pair of games.
        PlayerSpec me = velkor(uci ? Protocol::Uci : Protocol::Xboard, (g / 2) % 2 == 1);
        PlayerSpec them = opponents[(g / 2) % opponents.size()];
        // One game in five at the slower control (alternating protocols), the rest at the fast one.
        GameClock clock = g % 5 == 4 ? (uci ? slower : xslower) : (uci ? fast : xfast);
        // One game in three starts where promotions come early (fairymax cannot be set up so).
        GameStart start;
        if (g % 3 == 2 && them.name != "fairymax") start = PROMOTIONS[(g / 3) % std::size(PROMOTIONS)];
        if ((g / 4) % 2 == 0)
            plan.push_back({me, them, clock, 300, start});
        else
            plan.push_back({them, me, clock, 300, start});
    }

    std::mutex lock;
    std::map<Ending, int> endings, velkor_faults, opponent_faults;
    std::atomic<size_t> next{0};
    auto started = std::chrono::steady_clock::now();
    unsigned workers = std::max(1u, std::thread::hardware_concurrency() / 3);
    std::vector<std::thread> pool;
    for (unsigned w = 0; w < workers; ++w) {
        pool.emplace_back([&] {
            for (size_t i; (i = next++) < plan.size();) {
                const Pairing& p = plan[i];
                GameResult r = Referee().play(p.white, p.black, p.clock, p.max_plies, p.start);
                std::lock_guard<std::mutex> hold(lock);
                endings[r.ending]++;
                if (r.fault()) (velkor_at_fault(p, r) ? velkor_faults : opponent_faults)[r.ending]++;
                expect_clean(p, r);
                std::printf("game %3zu %-20s %-20s %5d+%-3d/%-2d %-8s %-13s %3zu plies%s\n", i, p.white.name.c_str(),
                            p.black.name.c_str(), p.clock.base_ms, p.clock.increment_ms, p.clock.moves,
                            r.result.c_str(), ending_name(r.ending), r.moves.size(),
                            p.start.fen.empty() ? "" : (" from " + p.start.fen).c_str());
                std::fflush(stdout);
            }
        });
    }
    for (auto& t : pool) t.join();
    auto elapsed = std::chrono::steady_clock::now() - started;
    long seconds = long(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    auto count = [](const std::map<Ending, int>& m, Ending e) { return m.count(e) ? m.at(e) : 0; };
    std::printf(
        "soak: %zu games in %ld s; Velkor's faults: illegal move %d, line outside the protocol %d, "
        "time loss %d, crash %d, stall %d; "
        "opponents' faults: illegal move %d, time loss %d, crash %d, stall %d; endings:",
        plan.size(), seconds, count(velkor_faults, Ending::IllegalMove), count(velkor_faults, Ending::BadLine),
        count(velkor_faults, Ending::TimeLoss), count(velkor_faults, Ending::Crash),
        count(velkor_faults, Ending::Stall), count(opponent_faults, Ending::IllegalMove),
        count(opponent_faults, Ending::TimeLoss), count(opponent_faults, Ending::Crash),
        count(opponent_faults, Ending::Stall));
    for (auto& [e, n] : endings) std::printf(" %s %d;", ending_name(e), n);
    std::printf("\n");
    int faults = 0;
    for (auto& [e, n] : velkor_faults) faults += n;
    EXPECT_EQ(faults, 0);
}
