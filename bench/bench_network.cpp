// The network's cost: one move's update of the sums (quiet move, capture, castling), the sums
// computed in full, the output, and the bench positions' nodes per second of the Modern search
// with the network against the hand-written evaluation.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "board/movetext.h"
#include "eval/network.h"
#include "frame/bench.h"
#include "support/tables.h"

#include "quiet_stdout.h"

namespace {

const char* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";

Position& board() {
    static Position* pos = [] {
        QuietStdout quiet;
        search_tables_ready(1 << 20);
        auto* p = new Position{};
        p->sc.evaluation = EVALUATION_NETWORK;
        return p;
    }();
    return *pos;
}

// The sums after one move of Kiwipete, brought up to date from the root's again and again.
void update_by(benchmark::State& state, const char* move_text) {
    Position& pos = board();
    set_position(pos, KIWIPETE);
    PlyState& root = pos.ply[0];
    Move move = NO_MOVE;
    for (MoveEntry *e = root.move_list, *end = generate_all(pos, root); e < end; ++e) {
        char text[8];
        move_to_text(pos, e->move, text);
        if (std::strcmp(text, move_text) == 0) move = e->move;
    }
    net_refresh(pos, root);
    make_move(pos, root, move);
    for (auto _ : state) {
        net_push(pos, root, move);
        benchmark::DoNotOptimize(net_sums(pos, pos.ply[1]));
    }
    unmake_move(pos, root, move);
    state.SetLabel("ns per update = time per iteration");
}
void BM_UpdateQuietMove(benchmark::State& state) { update_by(state, "a2a3"); }
void BM_UpdateCapture(benchmark::State& state) { update_by(state, "e5f7"); }
void BM_UpdateCastling(benchmark::State& state) { update_by(state, "e1g1"); }
BENCHMARK(BM_UpdateQuietMove);
BENCHMARK(BM_UpdateCapture);
BENCHMARK(BM_UpdateCastling);

void BM_FullSums(benchmark::State& state) {
    Position& pos = board();
    set_position(pos, KIWIPETE);
    std::vector<int16_t> sums(2 * active_network->hidden);
    for (auto _ : state) {
        net_full_sums(*active_network, pos, sums.data());
        benchmark::DoNotOptimize(sums.data());
    }
}
BENCHMARK(BM_FullSums);

void BM_Output(benchmark::State& state) {
    Position& pos = board();
    set_position(pos, KIWIPETE);
    const Network& net = *active_network;
    std::vector<int16_t> sums(2 * net.hidden);
    net_full_sums(net, pos, sums.data());
    for (auto _ : state) benchmark::DoNotOptimize(net_output(net, sums.data(), sums.data() + net.hidden, 32));
}
BENCHMARK(BM_Output);

// The bench positions searched by the Modern search with each evaluation: its nodes per second,
// and the network's rate as a share of the hand-written evaluation's (the target is 0.6 at least).
void BM_BenchPositionsNetworkAgainstClassic(benchmark::State& state) {
    board();
    double rate[2] = {0, 0};
    for (auto _ : state) {
        for (const int evaluation : {EVALUATION_CLASSIC, EVALUATION_NETWORK}) {
            QuietStdout quiet;
            const auto start = std::chrono::steady_clock::now();
            const uint64_t nodes = run_bench(BENCH_DEPTH_MODERN, STYLE_MODERN, evaluation);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            rate[evaluation] = double(nodes) / took.count();
        }
    }
    state.counters["classic_nps"] = rate[EVALUATION_CLASSIC];
    state.counters["network_nps"] = rate[EVALUATION_NETWORK];
    state.counters["network_share"] = rate[EVALUATION_NETWORK] / rate[EVALUATION_CLASSIC];
}
BENCHMARK(BM_BenchPositionsNetworkAgainstClassic)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
