// The installed engine: make install's layout under a staging folder (DESTDIR), started from a
// folder of its own, reads its KPK bitbase from <prefix>/share/velkor; make uninstall removes it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_process.h"
#include "support/text_file.h"

namespace fs = std::filesystem;

namespace {

const std::string PREFIX = "/opt/velkor";

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// What the engine shows of its KPK table: the start-up lines and the score of a depth-4 search
// of a king and pawn ending drawn by the opposition (0 only with the table; the general
// evaluation counts the extra pawn) and of one won (the table's score, 700 and more).
struct KpkSign {
    std::vector<std::string> startup;
    int drawn_score = -1;
    int won_score = -1;
};

int search_score(EngineProcess& engine, const std::string& fen) {
    engine.send("position fen " + fen);
    engine.send("go depth 4");
    std::vector<std::string> seen;
    if (!engine.expect_prefix("bestmove", nullptr, 20000, &seen)) return -100000;
    int score = -100000;
    for (const std::string& line : seen) {
        const size_t at = line.find(" score cp ");
        if (at != std::string::npos) score = std::atoi(line.c_str() + at + 10);
    }
    return score;
}

KpkSign observe(const fs::path& engine_path, const fs::path& work_dir) {
    KpkSign sign;
    EngineProcess engine;
    if (!engine.start(engine_path.string(), {}, work_dir.string())) return sign;
    engine.send("uci");
    engine.expect_line("uciok", EngineProcess::DEFAULT_TIMEOUT_MS, &sign.startup);
    sign.drawn_score = search_score(engine, "8/4k3/8/4K3/4P3/8/8/8 w - - 0 1");
    sign.won_score = search_score(engine, "4k3/8/4K3/4P3/8/8/8/8 w - - 0 1");
    engine.send("quit");
    engine.wait_exit();
    return sign;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& line : lines)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

class InstallTest : public testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/velkor_install_XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root_ = name;
        stage_ = root_ / "stage";
        work_ = root_ / "work";
        fs::create_directories(work_);
        ASSERT_TRUE(run("DESTDIR=" + stage_.string() + " " VELKOR_CMAKE " --install " VELKOR_BUILD_DIR
                        " --prefix " + PREFIX + " >/dev/null"));
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path installed(const std::string& file) const { return stage_ / PREFIX.substr(1) / file; }

    std::set<std::string> staged_files() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(stage_))
            if (!entry.is_directory()) files.insert(fs::relative(entry.path(), installed("")).string());
        return files;
    }

    fs::path root_, stage_, work_;
};

TEST_F(InstallTest, TheInstalledEngineFindsItsBitbaseFromAnotherFolder) {
    EXPECT_EQ(staged_files(), (std::set<std::string>{"bin/velkor", "share/velkor/kpk.bit", "share/man/man6/velkor.6"}));
    EXPECT_EQ(fs::file_size(installed("share/velkor/kpk.bit")), 65536u);

    const KpkSign with_table = observe(installed("bin/velkor"), work_);
    EXPECT_FALSE(mentions(with_table.startup, "could not load")) << testing::PrintToString(with_table.startup);
    EXPECT_EQ(with_table.drawn_score, 0);
    EXPECT_GE(with_table.won_score, 700);

    // The same engine without the file: the signs above are the table's.
    fs::remove(installed("share/velkor/kpk.bit"));
    const KpkSign without = observe(installed("bin/velkor"), work_);
    EXPECT_TRUE(mentions(without.startup, "could not load file kpk.bit"));
    EXPECT_NE(without.drawn_score, 0);
    EXPECT_LT(without.won_score, 700);
}

TEST_F(InstallTest, UninstallRemovesWhatInstallPut) {
    ASSERT_TRUE(run("env -u MAKEFLAGS -u MAKELEVEL make -s -C " VELKOR_SOURCE_DIR " uninstall DESTDIR=" +
                    stage_.string() + " PREFIX=" + PREFIX + " >/dev/null"));
    EXPECT_TRUE(staged_files().empty()) << testing::PrintToString(staged_files());
    EXPECT_FALSE(fs::exists(installed("share/velkor")));
}

// The text of a manual page without its font changes and with plain hyphens.
std::string manual_text(std::string troff) {
    std::string text;
    for (size_t i = 0; i < troff.size(); ++i) {
        if (troff[i] == '\\' && i + 1 < troff.size()) {
            const char next = troff[i + 1];
            if (next == 'f' && i + 2 < troff.size()) {
                i += 2;
                continue;
            }
            if (next == '&') {
                ++i;
                continue;
            }
            if (next == '-') {
                text += '-';
                ++i;
                continue;
            }
        }
        text += troff[i];
    }
    return text;
}

// Every name in the first cell of the README's tables of flags (up to their value, `-bf` of
// `-bf<file>`), options and files.
std::vector<std::string> readme_table_names() {
    const std::set<std::string> sections{"## Command-line flags", "## Options", "## Files"};
    std::vector<std::string> names;
    std::istringstream lines(read_file(VELKOR_SOURCE_DIR "/README.md"));
    bool listed = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) listed = sections.count(line) != 0;
        if (!listed || line.rfind("| `", 0) != 0) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            if (close == std::string::npos) break;
            const std::string name = cell.substr(open + 1, close - open - 1);
            names.push_back(name.substr(0, name.find('<')));
            open = close;
        }
    }
    return names;
}

TEST(Manual, NamesEveryFlagOptionAndFileOfTheReadme) {
    const std::string manual = manual_text(read_file(VELKOR_SOURCE_DIR "/doc/velkor.6"));
    ASSERT_FALSE(manual.empty());
    const std::vector<std::string> names = readme_table_names();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) EXPECT_NE(manual.find(name), std::string::npos) << name;
}

}  // namespace
