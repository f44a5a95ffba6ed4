// Root-move perft counts of random positions against Debian's stockfish, when it is installed.
#include <unistd.h>

#include <map>
#include <random>
#include <vector>

#include "board_test.h"
#include "support/engine_process.h"
#include "support/fen_writer.h"
#include "support/requirements.h"

namespace {

// When nothing executable is found at this path, the tests are skipped rather than failed.
constexpr const char* STOCKFISH = "/usr/games/stockfish";

// Plays every move down to depth 0 and counts one for each position reached there. The child state
// is the array element after p, so p must lie inside pos.ply with at least depth elements behind
// it. The loop also relies on deeper plies writing their moves beyond end, leaving this list
// intact.
uint64_t count_leaves(Position& pos, PlyState& p, int depth) {
    if (depth == 0) return 1;
    uint64_t n = 0;
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        make_move(pos, p, m->move);
        n += count_leaves(pos, (&p)[1], depth - 1);
        unmake_move(pos, p, m->move);
    }
    return n;
}

// Gives the leaf count below each root move, keyed by its text, so a mismatch names the move to
// look into. The depth must be at least 1, because count_leaves stops only at exactly 0.
std::map<std::string, uint64_t> our_divide(Position& pos, int depth) {
    std::map<std::string, uint64_t> out;
    PlyState& p = pos.ply[0];
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        std::string text = text_of(m->move);
        // Promotions are written e7e8Q here but e7e8q by stockfish, and the keys must be equal for
        // the maps to match.
        for (char& ch : text) ch = char(std::tolower(ch));
        make_move(pos, p, m->move);
        out[text] = count_leaves(pos, pos.ply[1], depth - 1);
        unmake_move(pos, p, m->move);
    }
    return out;
}

// Collects lines such as "e2e4: 600" up to the closing total. If the process ends early the map
// stays incomplete and the comparison fails.
std::map<std::string, uint64_t> stockfish_divide(EngineProcess& sf, const std::string& fen, int depth) {
    std::map<std::string, uint64_t> out;
    sf.send("position fen " + fen);
    sf.send("go perft " + std::to_string(depth));
    std::string line;
    while (sf.read_line(line) && line.rfind("Nodes searched", 0) != 0) {
        size_t colon = line.find(": ");
        // A move has four characters, or five with a promotion letter, so the colon's place tells
        // move lines from other output.
        if (colon != std::string::npos && colon >= 4 && colon <= 5)
            out[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
    return out;
}

// Random games from each start, then every root move's count at depth 3 against stockfish's.
void agree_after_random_games(EngineProcess& sf, const std::vector<const char*>& starts, int games, unsigned seed) {
    // The fixed seed and plain remainders make the same games come up on each run, so a failure
    // can be repeated.
    std::mt19937 rng(seed);
    for (int game = 0; game < games; ++game) {
        Position& pos = board_at(starts[game % starts.size()]);
        int plies = int(rng() % 40);
        for (int n = 0; n < plies; ++n) {
            MoveEntry* end = generate_all(pos, pos.ply[0]);
            // Mate or stalemate ends the game early; an empty list would also make the remainder
            // below divide by zero.
            if (end == pos.ply[0].move_list) break;
            Move m = pos.ply[0].move_list[rng() % (end - pos.ply[0].move_list)].move;
            // FAdvance brings the new position back to ply[0], which is why each round generates
            // from there. The assertion leaves only this function, so it has to return void.
            ASSERT_EQ(FAdvance(pos, text_of(m).c_str()), 1);
        }
        // Stockfish gets the position as text, so the FEN must carry castling rights and the en
        // passant square exactly.
        std::string fen = write_fen(pos, pos.ply[0]);
        EXPECT_EQ(our_divide(pos, 3), stockfish_divide(sf, fen, 3)) << fen;
    }
}

// Starts one stockfish process for each test and completes the UCI greeting before any position is
// sent.
class Stockfish : public testing::Test {
protected:
    void SetUp() override {
        if (access(STOCKFISH, X_OK) != 0) return skip_missing("stockfish is not installed");
        ASSERT_TRUE(sf.start(STOCKFISH));
        sf.send("uci");
        ASSERT_TRUE(sf.expect_line("uciok"));
    }
    void TearDown() override {
        // TearDown also runs after a skipped SetUp, when no process was started that could be told
        // to quit.
        if (access(STOCKFISH, X_OK) == 0) sf.send("quit");
    }
    EngineProcess sf{LineCheck::None};
};

TEST_F(Stockfish, RandomPositionsAgreeMoveByMove) {
    // 24 games over four starts give six games from each.
    agree_after_random_games(sf,
                             {
                                 START_FEN,
                                 "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
                                 "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
                                 "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
                             },
                             24, 424242);
}

// Both sides write castling as the king taking its rook, and the FENs name rooks by file.
TEST_F(Stockfish, Chess960RandomPositionsAgreeMoveByMove) {
    // Sent before any position, as it decides how stockfish writes castling in its answers.
    sf.send("setoption name UCI_Chess960 value true");
    Chess960Board chess960;
    agree_after_random_games(sf,
                             {
                                 "bbqnnrkr/pppppppp/8/8/8/8/PPPPPPPP/BBQNNRKR w HFhf - 0 1",
                                 "rkrnnqbb/pppppppp/8/8/8/8/PPPPPPPP/RKRNNQBB w KQkq - 0 1",
                                 "nqrnbkrb/pppppppp/8/8/8/8/PPPPPPPP/NQRNBKRB w GCgc - 0 1",
                                 "qrkbbnrn/pppppppp/8/8/8/8/PPPPPPPP/QRKBBNRN w GBgb - 0 1",
                                 "rbbkrqnn/pppppppp/8/8/8/8/PPPPPPPP/RBBKRQNN w EAea - 0 1",
                                 "nrbbqnkr/pppppppp/8/8/8/8/PPPPPPPP/NRBBQNKR w HBhb - 0 1",
                             },
                             30, 960960);
}

}  // namespace
