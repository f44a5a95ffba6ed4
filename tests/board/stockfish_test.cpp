// Root-move perft counts of random positions against Debian's stockfish, when it is installed.
#include <unistd.h>

#include <map>
#include <random>

#include "board_test.h"
#include "support/engine_process.h"
#include "support/fen_writer.h"

namespace {

constexpr const char* STOCKFISH = "/usr/games/stockfish";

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

std::map<std::string, uint64_t> our_divide(Position& pos, int depth) {
    std::map<std::string, uint64_t> out;
    PlyState& p = pos.ply[0];
    MoveEntry* end = generate_all(pos, p);
    for (MoveEntry* m = p.move_list; m < end; ++m) {
        std::string text = text_of(m->move);
        for (char& ch : text) ch = char(std::tolower(ch));
        make_move(pos, p, m->move);
        out[text] = count_leaves(pos, pos.ply[1], depth - 1);
        unmake_move(pos, p, m->move);
    }
    return out;
}

std::map<std::string, uint64_t> stockfish_divide(EngineProcess& sf, const std::string& fen, int depth) {
    std::map<std::string, uint64_t> out;
    sf.send("position fen " + fen);
    sf.send("go perft " + std::to_string(depth));
    std::string line;
    while (sf.read_line(line) && line.rfind("Nodes searched", 0) != 0) {
        size_t colon = line.find(": ");
        if (colon != std::string::npos && colon >= 4 && colon <= 5)
            out[line.substr(0, colon)] = std::stoull(line.substr(colon + 2));
    }
    return out;
}

TEST(Stockfish, RandomPositionsAgreeMoveByMove) {
    if (access(STOCKFISH, X_OK) != 0) GTEST_SKIP() << "stockfish is not installed";
    EngineProcess sf;
    ASSERT_TRUE(sf.start(STOCKFISH));
    sf.send("uci");
    ASSERT_TRUE(sf.expect_line("uciok"));

    const char* starts[] = {
        START_FEN,
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    };
    std::mt19937 rng(424242);
    for (int game = 0; game < 24; ++game) {
        Position& pos = board_at(starts[game % std::size(starts)]);
        int plies = int(rng() % 40);
        for (int n = 0; n < plies; ++n) {
            MoveEntry* end = generate_all(pos, pos.ply[0]);
            if (end == pos.ply[0].move_list) break;
            Move m = pos.ply[0].move_list[rng() % (end - pos.ply[0].move_list)].move;
            ASSERT_EQ(FAdvance(pos, text_of(m).c_str()), 1);
        }
        std::string fen = write_fen(pos, pos.ply[0]);
        EXPECT_EQ(our_divide(pos, 3), stockfish_divide(sf, fen, 3)) << fen;
    }
    sf.send("quit");
}

}  // namespace
