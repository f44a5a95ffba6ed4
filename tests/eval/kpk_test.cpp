// The KPK bitbase: known positions, the file read in place of the built-in table, and the
// table against the Gaviota tablebase everywhere.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "endgame_support.h"
#include "eval/egbb.h"
#include "support/requirements.h"
#include "support/tablebases.h"

#ifdef VELKOR_HAVE_GAVIOTA
#include <gtb-probe.h>
#endif

namespace {

class KpkTest : public EndgameTest {
protected:
    void TearDown() override { ASSERT_TRUE(kpk_load("kpk.bit")); }
};

TEST_F(KpkTest, KnownPositionsForBothSidesToMove) {
    // Won: the pawn side to move gets a lower bound, the defender to move the negated upper bound.
    const Expected cases[] = {
        {"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", EVAL_LOWER, 727, true},  // king on the sixth wins
        {"4k3/8/4K3/4P3/8/8/8/8 b - - 0 1", EVAL_UPPER, -727, true},
        {"4k3/4p3/8/8/4P3/4K3/8/8 w - - 0 1", 0, 0, false},           // not king and pawn against king
        {"8/4k3/8/4K3/4P3/8/8/8 w - - 0 1", EVAL_EXACT, 0, true},     // the defender has the opposition
        {"8/4k3/8/4K3/4P3/8/8/8 b - - 0 1", EVAL_UPPER, -719, true},  // the attacker has it
        {"4k3/8/3KP3/8/8/8/8/8 w - - 0 1", EVAL_LOWER, 737, true},
        {"4k3/8/3KP3/8/8/8/8/8 b - - 0 1", EVAL_EXACT, 0, true},
        {"k7/8/K7/P7/8/8/8/8 w - - 0 1", EVAL_EXACT, 0, true},  // rook pawn, king in the corner
        {"7k/8/6K1/7P/8/8/8/8 b - - 0 1", EVAL_EXACT, 0, true},
        {"8/8/2k5/8/8/2K5/2P5/8 w - - 0 1", EVAL_LOWER, 701, true},
        {"8/8/2k5/8/8/2K5/2P5/8 b - - 0 1", EVAL_EXACT, 0, true},
    };
    for (const Expected& e : cases) expect_recognized(e);
}

TEST_F(KpkTest, UnreadableFileGivesNoResult) {
    const std::string short_file = std::filesystem::temp_directory_path() / "velkor_short_kpk.bit";
    FILE* f = std::fopen(short_file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("too short", f);
    std::fclose(f);
    for (const char* path : {"no-such-dir/kpk.bit", short_file.c_str()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(kpk_load(path));
        EXPECT_FALSE(kpk_loaded());
        expect_recognized({"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", 0, 0, false});
        // The other rows do not need the table.
        expect_recognized({"1k6/8/8/8/P7/P7/8/K7 w - - 0 1", EVAL_EXACT, 0, false});
    }
    std::remove(short_file.c_str());
}

// initEG in a working folder with the file given there (none when empty); returns what it printed.
std::string start_in_folder_with(const std::string& kpk_file) {
    const auto here = std::filesystem::current_path();
    const auto folder = std::filesystem::temp_directory_path() / "velkor_kpk_cwd";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    if (!kpk_file.empty()) std::ofstream(folder / "kpk.bit", std::ios::binary) << kpk_file;
    std::filesystem::current_path(folder);
    testing::internal::CaptureStdout();
    initEG();
    const std::string out = testing::internal::GetCapturedStdout();
    std::filesystem::current_path(here);
    std::filesystem::remove_all(folder);
    return out;
}

// A file in the working folder comes first; without one, or with one cut short, the table is
// the one beside the executable or built in, whole and without a word about it.
TEST_F(KpkTest, AFileInTheWorkingFolderTakesPrecedence) {
    ASSERT_FALSE(kpk_load("no-such-dir/kpk.bit"));
    for (const std::string file : {"", "too short"}) {
        SCOPED_TRACE(file);
        const std::string out = start_in_folder_with(file);
        EXPECT_TRUE(kpk_loaded());
        EXPECT_EQ(out, "# # start of initEG\n# # end of initEG t=" + out.substr(out.rfind('=') + 1)) << out;
        expect_recognized({"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", EVAL_LOWER, 727, true});
    }
    start_in_folder_with(std::string(KPK_BYTES, '\0'));
    EXPECT_TRUE(kpk_loaded());
    expect_recognized({"4k3/8/4K3/4P3/8/8/8/8 w - - 0 1", EVAL_EXACT, 0, true});
}

TEST_F(KpkTest, TheBuiltInTableIsTheFileTheBuildMade) {
    std::ifstream in("kpk.bit", std::ios::binary);
    const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), size_t(KPK_BYTES));
    EXPECT_EQ(std::memcmp(file.data(), kpk_builtin, KPK_BYTES), 0);
}

#ifdef VELKOR_HAVE_GAVIOTA
// Every legal position agrees with the Gaviota tablebase; impossible ones are clear.
TEST_F(KpkTest, AgreesWithTheTablebaseEverywhere) {
    if (!gaviota_tables_installed("kpk.gtb.cp4")) return skip_missing(std::string("no tables in ") + GAVIOTA_DIR);
    ASSERT_TRUE(use_gaviota_tables(true));
    int legal = 0;
    for (int strong = 0; strong < 64; ++strong)
        for (int weak = 0; weak < 64; ++weak)
            for (int pawn = 0; pawn < 64; ++pawn)
                for (int stm = 0; stm < 2; ++stm) {
                    const int index = kpk_index(stm == 1, pawn, weak, strong);
                    const bool impossible = rank_of(pawn) == 0 || rank_of(pawn) == 7 || strong == weak ||
                                            pawn == strong || pawn == weak || dist[strong][weak] <= 1 ||
                                            (stm == 1 && (pawn_attacks[WHITE][pawn] >> weak & 1));
                    if (impossible) {
                        ASSERT_FALSE(kpk_probe(index)) << index;
                        continue;
                    }
                    const unsigned white_sq[] = {unsigned(strong), unsigned(pawn), tb_NOSQUARE};
                    const unsigned black_sq[] = {unsigned(weak), tb_NOSQUARE};
                    const unsigned char white_pc[] = {tb_KING, tb_PAWN, tb_NOPIECE};
                    const unsigned char black_pc[] = {tb_KING, tb_NOPIECE};
                    unsigned info = 0;
                    ASSERT_TRUE(tb_probe_WDL_hard(stm ? tb_WHITE_TO_MOVE : tb_BLACK_TO_MOVE, tb_NOSQUARE, tb_NOCASTLE,
                                                  white_sq, black_sq, white_pc, black_pc, &info));
                    ASSERT_EQ(kpk_probe(index), info == tb_WMATE) << "index " << index;
                    ++legal;
                }
    EXPECT_EQ(legal, 331352);
    use_gaviota_tables(false);
}
#else
// A build without the library leaves it out on purpose: nothing is missing from the machine.
TEST_F(KpkTest, AgreesWithTheTablebaseEverywhere) { GTEST_SKIP() << "built without the Gaviota library"; }
#endif

}  // namespace
