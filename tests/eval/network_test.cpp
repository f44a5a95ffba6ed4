// The network: sums that follow moves equal sums computed afresh, a position and its
// colour-flipped mirror score the same, scores follow the file format's formula, and faulty
// files are refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "board/attacks.h"
#include "board/fen.h"
#include "board/makemove.h"
#include "board/movegen.h"
#include "eval/cache.h"
#include "eval/network.h"
#include "eval_fixture.h"
#include "support/random_net.h"

namespace {

class NetworkTest : public EvalTest {
protected:
    void SetUp() override { pos->sc.evaluation = EVALUATION_NETWORK; }
    void TearDown() override { pos->sc.evaluation = EVALUATION_CLASSIC; }

    // The sums at ply k as the search keeps them against the sums of the board computed afresh.
    void expect_sums_fresh(int k, const std::string& where) {
        const Network& net = *active_network;
        std::vector<int16_t> fresh(2 * net.hidden);
        net_full_sums(net, *pos, fresh.data());
        const int16_t* kept = net_sums(*pos, pos->ply[k]);
        ASSERT_EQ(std::memcmp(kept, fresh.data(), fresh.size() * sizeof(int16_t)), 0)
            << where << " at ply " << k << ": " << write_fen(*pos, pos->ply[k]);
    }

    // Random games from each start, special moves preferred, null moves among them; the sums are
    // looked at only now and then, so that they follow several moves at once, and the line is
    // taken back part of the way now and then, so that later moves start from older records.
    void random_lines(const std::vector<const char*>& starts, unsigned seed) {
        std::mt19937 rng(seed);
        for (int game = 0; game < 40; ++game) {
            set(starts[game % starts.size()]);
            net_refresh(*pos, pos->ply[0]);
            const uint64_t refreshes = eval_tables->net.refreshes;
            std::vector<Move> made;
            for (int step = 0; step < 200 && made.size() < 120; ++step) {
                const int n = int(made.size());
                PlyState& p = pos->ply[n];
                if (n > 0 && rng() % 10 == 0) {
                    for (int back = int(rng() % 6); back > 0 && !made.empty(); --back) {
                        const int k = int(made.size()) - 1;
                        if (made[k] == NO_MOVE)
                            unmake_null(*pos, pos->ply[k]);
                        else
                            unmake_move(*pos, pos->ply[k], made[k]);
                        made.pop_back();
                    }
                    continue;
                }
                Move move = NO_MOVE;
                if (p.check || rng() % 8 != 0) {
                    MoveEntry* end = generate_all(*pos, p);
                    if (end == p.move_list) break;
                    std::vector<Move> special;
                    for (MoveEntry* m = p.move_list; m < end; ++m)
                        if (is_capture(m->move) || is_promotion(m->move) || is_castle(m->move))
                            special.push_back(m->move);
                    move = !special.empty() && rng() % 2 ? special[rng() % special.size()]
                                                         : p.move_list[rng() % (end - p.move_list)].move;
                    make_move(*pos, p, move);
                } else {
                    make_null(*pos, p);
                }
                net_push(*pos, p, move);
                made.push_back(move);
                if (rng() % 3 == 0) expect_sums_fresh(n + 1, starts[game % starts.size()]);
                if (testing::Test::HasFailure()) return;
            }
            EXPECT_EQ(eval_tables->net.refreshes, refreshes) << "a record was computed afresh inside the line";
        }
    }
};

TEST_F(NetworkTest, SumsThatFollowMovesEqualSumsComputedAfresh) {
    random_lines(
        {
            "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
            "n1n5/PPPk4/8/8/8/8/4Kppp/5N1N b - - 0 1",
            "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        },
        35);
}

// Castling where king and rook squares overlap: rooks beside the king, a king that stays.
TEST_F(NetworkTest, SumsFollowChess960Castling) {
    pos->castle_notation = CASTLE_AS_ROOK_CAPTURE;
    random_lines(
        {
            "2rkr3/pppppppp/8/8/8/8/PPPPPPPP/2RKR3 w ECec - 0 1",
            "r5kr/pppppppp/8/8/8/8/PPPPPPPP/R5KR w HAha - 0 1",
            "1rk2r2/8/8/8/8/8/8/1RK2R2 w FBfb - 0 1",
            "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9",
            "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1",
        },
        960);
    pos->castle_notation = CASTLE_AS_KING_MOVE;
}

TEST_F(NetworkTest, APositionAndItsMirrorScoreTheSame) {
    for (const char* fen : {
             "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
             "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "6k1/5ppp/8/8/3Q4/8/5PPP/3R2K1 b - - 0 1",
         }) {
        const int score = eval(fen);
        EXPECT_EQ(eval(mirror_fen(fen)), score) << fen;
    }
}

// The board seen in a mirror between the d and e files; for positions without castling or en passant.
std::string files_mirrored(const std::string& fen) {
    const size_t board_end = fen.find(' ');
    std::string out, rank;
    for (size_t i = 0; i <= board_end; ++i)
        if (i == board_end || fen[i] == '/') {
            out += std::string(rank.rbegin(), rank.rend()) + (i == board_end ? "" : "/");
            rank.clear();
        } else {
            rank += fen[i];
        }
    return out + fen.substr(board_end);
}

// A bucketed, mirrored net: a king move that changes its view's bucket or side computes that view
// afresh, the other view still follows the move, and every record stays right.
TEST_F(NetworkTest, BucketedSumsFollowKingMoves) {
    NetWeights w = net_random(64, NET_SQUARED_CLIPPED_RELU, 11, 4);
    for (int sq = 0; sq < 64; ++sq) w.bucket_map[size_t(sq)] = uint8_t(std::min(sq / 8, 3));
    const std::vector<uint8_t> file = net_encode(w);
    char reason[160];
    ASSERT_TRUE(network_load_bytes(file.data(), file.size(), reason, sizeof reason)) << reason;
    const uint64_t king_refreshes = eval_tables->net.king_refreshes;
    random_lines(
        {
            "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
            "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
            "4k3/8/8/3q4/8/8/2Q5/4K3 w - - 0 1",
            "r3k1rr/8/8/8/8/8/8/R3K1RR w GQgq - 0 1",
        },
        44);
    EXPECT_GT(eval_tables->net.king_refreshes, king_refreshes);
    // The map is the same on both wings, so the mirroring keeps a board and its mirror image level.
    for (const char* fen : {
             "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
             "6k1/5ppp/8/8/3Q4/8/5PPP/3R2K1 b - - 0 1",
             "2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - - 0 23",
         }) {
        const int score = eval(fen);
        EXPECT_EQ(eval(mirror_fen(fen)), score) << fen;
        EXPECT_EQ(eval(files_mirrored(fen)), score) << fen;
    }
    ASSERT_TRUE(network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason));
}

}  // namespace

// The net of a file as the format describes it, read and evaluated with plain integers apart
// from the engine's code, so that the engine's vector code, feature order and formula are
// checked against the format itself.
struct PlainNet {
    uint32_t hidden = 0, activation = 0, qa = 0, qb = 0, scale = 0, buckets = 1, mirror = 0, outputs = 1;
    std::vector<uint8_t> bucket_map = std::vector<uint8_t>(64, 0);
    std::vector<int16_t> w, bias, out;
    std::vector<int32_t> out_bias;

    explicit PlainNet(const std::vector<uint8_t>& file) {
        const auto u32 = [&](size_t at) {
            return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 |
                   uint32_t(file[at + 3]) << 24;
        };
        hidden = u32(12), activation = u32(16), qa = u32(20), qb = u32(24), scale = u32(28);
        size_t at = 32;
        if (u32(4) >= 2) {
            buckets = u32(32), mirror = u32(36);
            bucket_map.assign(file.begin() + 40, file.begin() + 104);
            at = 104;
        }
        if (u32(4) == 3) outputs = u32(104), at = 108;
        const auto block = [&](std::vector<int16_t>& v, size_t n) {
            for (size_t i = 0; i < n; ++i, at += 2) v.push_back(int16_t(file[at] | file[at + 1] << 8));
        };
        block(w, 768 * size_t(buckets) * hidden);
        block(bias, hidden);
        for (uint32_t o = 0; o < outputs; ++o) {
            block(out, 2 * size_t(hidden));
            out_bias.push_back(int32_t(u32(at)));
            at += 4;
        }
    }

    // The score for the side to move of a board given as FEN.
    int score(const std::string& fen) const {
        // Kinds in the format's order: pawn, knight, bishop, rook, queen, king.
        const std::string letters = "pnbrqk";
        std::vector<std::pair<int, int>> men;  // {colour (0 White), kind} by square
        std::vector<int> squares;
        int rank = 7, file = 0;
        size_t i = 0;
        for (; fen[i] != ' '; ++i) {
            const char c = fen[i];
            if (c == '/') {
                --rank, file = 0;
            } else if (std::isdigit(static_cast<unsigned char>(c))) {
                file += c - '0';
            } else {
                men.push_back({std::isupper(static_cast<unsigned char>(c)) ? 0 : 1,
                               int(letters.find(char(std::tolower(static_cast<unsigned char>(c)))))});
                squares.push_back(rank * 8 + file++);
            }
        }
        const int us = fen[i + 1] == 'w' ? 0 : 1;
        int64_t x[2][2048];
        for (int v = 0; v < 2; ++v) {
            // The view's own king chooses the bucket, and mirrors the view when on files a-d.
            int king = 0;
            for (size_t m = 0; m < men.size(); ++m)
                if (men[m] == std::pair<int, int>{v, 5}) king = v == 0 ? squares[m] : squares[m] ^ 56;
            const int flip = mirror && king % 8 < 4 ? 7 : 0, bucket = bucket_map[size_t(king ^ flip)];
            for (uint32_t h = 0; h < hidden; ++h) {
                int64_t sum = bias[h];
                for (size_t m = 0; m < men.size(); ++m) {
                    const int f = 768 * bucket + (men[m].first == v ? 0 : 384) + 64 * men[m].second +
                                  ((v == 0 ? squares[m] : squares[m] ^ 56) ^ flip);
                    sum += w[size_t(f) * hidden + h];
                }
                x[v][h] = std::clamp<int64_t>(sum, 0, qa);
            }
        }
        // The men from 2 to 32 in runs of ceil(32 / outputs), one output each.
        const size_t o = std::min<size_t>((men.size() - 2) / ((32 + outputs - 1) / outputs), outputs - 1);
        const int16_t* const ow = out.data() + 2 * hidden * o;
        int64_t sum = 0;
        for (uint32_t h = 0; h < hidden; ++h) {
            const int64_t a = x[us][h], b = x[us ^ 1][h];
            sum += activation == 1 ? a * a * ow[h] + b * b * ow[hidden + h] : a * ow[h] + b * ow[hidden + h];
        }
        if (activation == 1) sum /= qa;
        return int((sum + out_bias[o]) * int64_t(scale) / (int64_t(qa) * qb));
    }
};

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* const SCORED_POSITIONS[] = {
    "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
    "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R b KQkq - 0 1",
    "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
    "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
    "6k1/5ppp/8/8/3Q4/8/5PPP/3R2K1 b - - 0 1",
    "4k3/8/8/8/8/8/8/4K2R w K - 0 1",
    "2r3k1/1q1nbppp/r3p3/3pP3/pPpP4/P1Q2N2/2RN1PPP/2R4K b - b3 0 23",
    // 5 and 13 men, the last counts of two of eight outputs: a rule off by one takes the next output.
    "4k3/8/8/3p4/8/2N5/4K3/7R w - - 0 1",
    "r5k1/4nppp/8/8/3Q4/2N5/5PPP/3R2K1 b - - 0 1",
};

// The engine's score of the position for its side to move: the sums in full, then the output.
int engine_score(Position& pos, const std::string& fen) {
    EXPECT_TRUE(set_position(pos, fen.c_str())) << fen;
    const Network& net = *active_network;
    std::vector<int16_t> sums(2 * net.hidden);
    net_full_sums(net, pos, sums.data());
    const int us = pos.ply[0].side == WHITE ? 0 : 1;
    return net_output(net, sums.data() + us * net.hidden, sums.data() + (us ^ 1) * net.hidden,
                      popcount(pos.bb[BB_OCCUPIED]));
}

// The evaluation cache never hands one evaluation's score to the other, nor one net's to another.
TEST_F(NetworkTest, TheCacheKeepsEachEvaluationsScores) {
    const char* const fen = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
    eval_cache_clear();
    const auto evaluated = [&](int evaluation) {
        pos->sc.evaluation = evaluation;
        return eval(fen);
    };
    const int classic = evaluated(EVALUATION_CLASSIC);
    const int built_in = engine_score(*pos, fen);
    ASSERT_NE(classic, built_in);
    EXPECT_EQ(evaluated(EVALUATION_NETWORK), built_in);
    EXPECT_EQ(evaluated(EVALUATION_CLASSIC), classic);
    const std::vector<uint8_t> other = net_encode(net_random(64, NET_CLIPPED_RELU, 5));
    char reason[160];
    ASSERT_TRUE(network_load_bytes(other.data(), other.size(), reason, sizeof reason)) << reason;
    const int other_score = engine_score(*pos, fen);
    ASSERT_NE(other_score, built_in);
    EXPECT_EQ(evaluated(EVALUATION_NETWORK), std::clamp(other_score, -16000, 16000));
    ASSERT_TRUE(network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason));
}

// The built-in net, and nets of both activations, the extreme sizes, king buckets and outputs by
// the count of men, against the plain reading.
TEST_F(NetworkTest, ScoresFollowTheFormatsFormula) {
    const std::vector<uint8_t> shipped = read_bytes(std::filesystem::path(VELKOR_SOURCE_DIR) / "net/velkor.vknn");
    ASSERT_EQ(shipped,
              std::vector<uint8_t>(embedded_network_data(), embedded_network_data() + embedded_network_size()))
        << "the built-in net is not net/velkor.vknn";
    const std::vector<std::vector<uint8_t>> files = {
        shipped,
        net_encode(net_random(32, NET_CLIPPED_RELU, 7)),
        net_encode(net_random(2048, NET_SQUARED_CLIPPED_RELU, 8)),
        net_encode(net_random(64, NET_SQUARED_CLIPPED_RELU, 9, 16)),
        net_encode(net_random(32, NET_CLIPPED_RELU, 10, 3)),
        net_encode(net_random(64, NET_SQUARED_CLIPPED_RELU, 11, 4, 8)),
        net_encode(net_random(32, NET_CLIPPED_RELU, 12, 1, 3)),
    };
    char reason[160];
    for (const std::vector<uint8_t>& file : files) {
        ASSERT_TRUE(network_load_bytes(file.data(), file.size(), reason, sizeof reason)) << reason;
        const PlainNet plain(file);
        for (const char* fen : SCORED_POSITIONS) EXPECT_EQ(engine_score(*pos, fen), plain.score(fen)) << fen;
    }
    ASSERT_TRUE(network_load_bytes(shipped.data(), shipped.size(), reason, sizeof reason));
}

// The trainer's own scores of its net, when it wrote them beside the net: "FEN | cp".
TEST_F(NetworkTest, TheTrainersReferenceScoresAreReproduced) {
    std::ifstream in(std::filesystem::path(VELKOR_SOURCE_DIR) / "net/velkor.ref");
    if (!in) GTEST_SKIP() << "no net/velkor.ref beside the net";
    char reason[160];
    ASSERT_TRUE(network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason));
    int lines = 0;
    for (std::string line; std::getline(in, line);) {
        const size_t bar = line.find('|');
        if (bar == std::string::npos) continue;
        const std::string fen = line.substr(0, line.find_last_not_of(' ', bar - 1) + 1);
        EXPECT_EQ(engine_score(*pos, fen), std::stoi(line.substr(bar + 1))) << line;
        ++lines;
    }
    EXPECT_GT(lines, 0);
}

// Every field of a file is checked; a refused file leaves the net in use.
TEST_F(NetworkTest, FaultyFilesAreRefusedAndTheNetInUseStays) {
    const NetWeights base = net_random(256, NET_SQUARED_CLIPPED_RELU, 3);
    const auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) f[at + i] = uint8_t(v >> (8 * i));
    };
    // A field set to a value, the checksum made right again, so that the field itself is refused.
    const std::vector<uint8_t> bucketed = net_encode(net_random(64, NET_SQUARED_CLIPPED_RELU, 3, 4));
    const std::vector<uint8_t> outputs = net_encode(net_random(64, NET_SQUARED_CLIPPED_RELU, 3, 1, 8));
    const auto with_field = [&](size_t at, uint32_t v, std::vector<uint8_t> f = {}) {
        if (f.empty()) f = net_encode(base);
        put32(f, at, v);
        put32(f, f.size() - 4, net_checksum(f.data(), f.size() - 4));
        return f;
    };
    const auto with_weights = [&](auto change) {
        NetWeights w = base;
        change(w);
        return net_encode(w);
    };
    std::vector<uint8_t> bad_checksum = net_encode(base);
    bad_checksum[100] ^= 1;
    std::vector<uint8_t> cut = net_encode(base);
    cut.pop_back();
    std::vector<uint8_t> longer = net_encode(base);
    longer.push_back(0);
    const struct {
        const char* what;
        std::vector<uint8_t> file;
        const char* reason;
    } cases[] = {
        {"empty", {}, "too short"},
        {"header cut", std::vector<uint8_t>(cut.begin(), cut.begin() + 20), "too short"},
        {"last byte cut", cut, "bytes, not the"},
        {"a byte too many", longer, "bytes, not the"},
        {"foreign magic", with_field(0, 0x45554E4E), "magic"},
        {"version", with_field(4, 4), "version 4"},
        {"inputs", with_field(8, 769), "769 inputs"},
        {"hidden size not a multiple of 32", with_field(12, 48), "hidden size 48"},
        {"hidden size too large", with_field(12, 4096), "hidden size 4096"},
        {"activation", with_field(16, 2), "activation 2"},
        {"QA", with_field(20, 256), "QA 256"},
        {"QB", with_field(24, 0), "QB 0"},
        {"scale", with_field(28, 4001), "scale 4001"},
        {"bucket header cut", std::vector<uint8_t>(bucketed.begin(), bucketed.begin() + 60), "too short"},
        {"no bucket", with_field(32, 0, bucketed), "0 buckets"},
        {"too many buckets", with_field(32, 17, bucketed), "17 buckets"},
        {"mirror", with_field(36, 2, bucketed), "mirror 2"},
        {"bucket map", with_field(40, 4, bucketed), "bucket 4 of king square 0"},
        {"weights of fewer buckets than named", with_field(32, 5, bucketed), "bytes, not the"},
        {"output header cut", std::vector<uint8_t>(outputs.begin(), outputs.begin() + 106), "too short"},
        {"no output", with_field(104, 0, outputs), "0 output buckets"},
        {"too many outputs", with_field(104, 9, outputs), "9 output buckets"},
        {"weights of fewer outputs than named", with_field(104, 7, outputs), "bytes, not the"},
        {"a version 2 file of outputs", with_field(4, 2, outputs), "bytes, not the"},
        {"checksum", bad_checksum, "checksum"},
        {"output weight", with_weights([](NetWeights& w) { w.output_weights[70] = 128; }), "output weight 70"},
        {"a later output's weight", with_weights([](NetWeights& w) {
             w.output_buckets = 2;
             w.output_weights.resize(4 * 256, 0);
             w.output_bias.push_back(0);
             w.output_weights[600] = -128;
         }),
         "output weight 600"},
        {"first-layer sum", with_weights([](NetWeights& w) { w.input_weights[5 * 256 + 9] = 1100; }),
         "hidden unit 9"},
        {"output sum",
         with_weights([](NetWeights& w) { std::fill(w.output_weights.begin(), w.output_weights.end(), 127); }),
         "output's sum"},
    };
    const Network* const before = active_network;
    const uint64_t generation = before->generation;
    char reason[160];
    for (const auto& c : cases) {
        EXPECT_FALSE(network_load_bytes(c.file.data(), c.file.size(), reason, sizeof reason)) << c.what;
        EXPECT_NE(std::string(reason).find(c.reason), std::string::npos) << c.what << ": " << reason;
        EXPECT_EQ(active_network, before);
        EXPECT_EQ(active_network->generation, generation);
    }
    const std::filesystem::path missing = std::filesystem::temp_directory_path() / "velkor_no_such.vknn";
    EXPECT_FALSE(network_load(missing.c_str()));
    EXPECT_EQ(active_network->generation, generation);
    // An "EvalFile" naming a FIFO is refused at once rather than waiting for a writer.
    const std::filesystem::path fifo = std::filesystem::temp_directory_path() /
                                       ("velkor_fifo_" + std::to_string(getpid()) + ".vknn");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(network_load(fifo.c_str()));
    std::filesystem::remove(fifo);
    EXPECT_EQ(active_network->generation, generation);
    // The untouched file loads, and the plain activation's larger output weights with it.
    const std::vector<uint8_t> good = with_weights([](NetWeights& w) {
        w.activation = NET_CLIPPED_RELU;
        std::fill(w.output_weights.begin(), w.output_weights.end(), 127);
    });
    EXPECT_TRUE(network_load_bytes(good.data(), good.size(), reason, sizeof reason)) << reason;
    ASSERT_TRUE(network_load_bytes(embedded_network_data(), embedded_network_size(), reason, sizeof reason));
}
