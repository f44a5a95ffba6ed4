// The whole road of a net, small: self-play data from the engine, one epoch of tools/train.py,
// and the engine loading the result through "EvalFile" and scoring every reference position
// exactly as the trainer's integer arithmetic did. Needs /usr/bin/python3 with PyTorch
// (make deps-test installs it); it runs in the release test run only.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "board/fen.h"
#include "eval/network.h"
#include "frame/engine_fixture.h"
#include "frame/options.h"
#include "frame/think.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* PYTHON = "/usr/bin/python3";

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs a shell command with its output in log; true when it ends with status 0.
bool run(const std::string& command, const fs::path& log) {
    return std::system((command + " >" + log.string() + " 2>&1").c_str()) == 0;
}

std::string text_of(const fs::path& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The checksum a net file ends with.
uint32_t net_checksum_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(-4, std::ios::end);
    uint8_t b[4] = {};
    in.read(reinterpret_cast<char*>(b), 4);
    return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

// The engine's messages stay out of the test's output.
template <typename F>
void run_quietly(F f) {
    StdoutCapture quiet;
    f();
}

// Loads the net through "EvalFile" and scores every position of its reference file as the trainer did.
void expect_reference_scores(Position& pos, const fs::path& net, const fs::path& ref, uint32_t buckets,
                             uint32_t outputs = 1) {
    option_set_string(opt_eval_file, net.string().c_str());
    run_quietly([&] { apply_network_options(pos); });
    ASSERT_EQ(active_network->checksum, net_checksum_of(net)) << net;
    ASSERT_EQ(active_network->hidden, 32u);
    ASSERT_EQ(active_network->buckets, buckets);
    ASSERT_EQ(active_network->output_buckets, outputs);
    const std::vector<std::string> lines = read_lines(ref);
    ASSERT_EQ(lines.size(), 101u);  // the start position and the asked-for count
    auto board = std::make_unique<Position>();
    board->sc.evaluation = EVALUATION_NETWORK;
    for (const std::string& line : lines) {
        const size_t bar = line.find(" | ");
        ASSERT_NE(bar, std::string::npos) << line;
        ASSERT_TRUE(set_position(*board, line.substr(0, bar).c_str())) << line;
        EXPECT_EQ(net_evaluate(*board, board->ply[0]), std::stoi(line.substr(bar + 3))) << net << ": " << line;
    }
}

class Pipeline : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velkor_pipeline_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(Pipeline, DataTrainingAndTheEngineAgree) {
    ASSERT_EQ(std::system((std::string(PYTHON) + " -c 'import torch, numpy' 2>/dev/null").c_str()), 0)
        << PYTHON << " cannot import torch and numpy: make deps-test installs python3-torch and python3-numpy";
    const fs::path data = dir_ / "data.txt", net = dir_ / "net.vknn", ref = dir_ / "net.ref", log = dir_ / "log";
    const std::string velkor = VELKOR_BINARY;
    ASSERT_TRUE(run(velkor + " datagen out " + data.string() + " positions 3000 nodes 1000 threads 2 seed 1", log))
        << text_of(log);
    ASSERT_NE(text_of(log).find("datagen done: 3000 positions"), std::string::npos) << text_of(log);
    ASSERT_EQ(read_lines(data).size(), 3000u);

    auto train = [&](const fs::path& out) {
        return std::string(PYTHON) + " " + VELKOR_SOURCE_DIR + "/tools/train.py " + data.string() + " --out " +
               out.string() + " --hidden 32 --threads 2 --batch 512 --val-share 0.05 --ref-count 100";
    };
    ASSERT_TRUE(run(train(net) + " --epochs 1", log)) << text_of(log);
    EXPECT_NE(text_of(log).find("validation loss"), std::string::npos) << text_of(log);
    // A second run resumes after the first epoch from its checkpoint and from the parsed cache.
    ASSERT_TRUE(run(train(net) + " --epochs 2 --resume", log)) << text_of(log);
    EXPECT_NE(text_of(log).find("resuming after epoch 1"), std::string::npos) << text_of(log);
    EXPECT_EQ(text_of(log).find("parsed"), std::string::npos) << text_of(log);
    // King buckets, mirrored: one epoch already gives each bucket weights of its own.
    const fs::path bucketed_net = dir_ / "bucketed.vknn", bucketed_ref = dir_ / "bucketed.ref";
    ASSERT_TRUE(run(train(bucketed_net) + " --epochs 1 --buckets 4", log)) << text_of(log);
    EXPECT_FALSE(run(train(net) + " --epochs 3 --resume --buckets 4", log)) << text_of(log);
    EXPECT_NE(text_of(log).find("made with --buckets 1"), std::string::npos) << text_of(log);
    // Outputs by the count of men, on top of the king buckets.
    const fs::path outputs_net = dir_ / "outputs.vknn", outputs_ref = dir_ / "outputs.ref";
    ASSERT_TRUE(run(train(outputs_net) + " --epochs 1 --buckets 4 --output-buckets 8", log)) << text_of(log);

    Position& pos = started_engine();
    ASSERT_NO_FATAL_FAILURE(expect_reference_scores(pos, net, ref, 1));
    ASSERT_NO_FATAL_FAILURE(expect_reference_scores(pos, bucketed_net, bucketed_ref, 4));
    ASSERT_NO_FATAL_FAILURE(expect_reference_scores(pos, outputs_net, outputs_ref, 4, 8));

    // The next generation's data comes from games of the net.
    const fs::path more = dir_ / "more.txt";
    ASSERT_TRUE(run(velkor + " datagen out " + more.string() +
                        " positions 200 nodes 500 seed 2 evaluation Network evalfile " + net.string(),
                    log))
        << text_of(log);
    EXPECT_NE(text_of(log).find("evaluation Network"), std::string::npos) << text_of(log);
    EXPECT_EQ(read_lines(more).size(), 200u);

    // The games of OpenBench's workers train too: a PGN of two Velkors at a node count, made by
    // fastchess, converted through the engine's own rules.
    const fs::path pgn = dir_ / "games.pgn", pgn_net = dir_ / "games.vknn";
    fs::copy_file(VELKOR_SOURCE_DIR "/tests/data/fastchess/velkor_nodes2000.pgn", pgn);
    ASSERT_TRUE(run("VELKOR_ENGINE=" + velkor + " " + PYTHON + " " + VELKOR_SOURCE_DIR + "/tools/train.py " +
                        pgn.string() + " --out " + pgn_net.string() +
                        " --hidden 32 --threads 2 --batch 128 --epochs 1 --ref-count 10",
                    log))
        << text_of(log);
    option_set_string(opt_eval_file, pgn_net.string().c_str());
    run_quietly([&] { apply_network_options(pos); });
    EXPECT_EQ(active_network->checksum, net_checksum_of(pgn_net));

    option_set_string(opt_eval_file, "");
    run_quietly([&] { apply_network_options(pos); });
}

}  // namespace
