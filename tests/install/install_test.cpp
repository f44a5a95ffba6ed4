// make install's layout under a staging folder (DESTDIR), the installed engine keeping its KPK
// bitbase, make uninstall, and the manual page naming every flag, option and file of the manual.
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/engine_copy.h"

namespace fs = std::filesystem;

namespace {

const std::string PREFIX = "/opt/velkor";

class InstallTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        stage_ = root_ / "stage";
        work_ = root_ / "work";
        fs::create_directories(work_);
        ASSERT_TRUE(run("DESTDIR=" + stage_.string() + " " VELKOR_CMAKE " --install " VELKOR_BUILD_DIR " --prefix " +
                        PREFIX + " >/dev/null"));
    }
    fs::path installed(const std::string& file) const { return stage_ / PREFIX.substr(1) / file; }

    std::set<std::string> staged_files() const {
        std::set<std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(stage_))
            if (!entry.is_directory()) files.insert(fs::relative(entry.path(), installed("")).string());
        return files;
    }

    fs::path stage_, work_;
};

TEST_F(InstallTest, TheInstalledEngineKeepsItsBitbaseInAnotherFolder) {
    EXPECT_EQ(staged_files(), (std::set<std::string>{"bin/velkor", "share/man/man6/velkor.6"}));

    const KpkSign built_in = observe_kpk(installed("bin/velkor"), work_);
    EXPECT_FALSE(mentions(built_in.startup, "kpk.bit")) << testing::PrintToString(built_in.startup);
    EXPECT_EQ(built_in.drawn_score, 0);
    EXPECT_GE(built_in.won_score, 700);

    // A bitbase file where the engine looks for one takes precedence: one that calls everything
    // a draw takes the won position's score away.
    fs::create_directories(installed("share/velkor"));
    std::ofstream(installed("share/velkor/kpk.bit"), std::ios::binary) << std::string(65536, '\0');
    const KpkSign from_file = observe_kpk(installed("bin/velkor"), work_);
    EXPECT_EQ(from_file.drawn_score, 0);
    EXPECT_EQ(from_file.won_score, 0);
}

// What make install put, and the KPK bitbase file that older versions installed.
TEST_F(InstallTest, UninstallRemovesWhatInstallPut) {
    fs::create_directories(installed("share/velkor"));
    std::ofstream(installed("share/velkor/kpk.bit")) << "older";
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

// Every name in the first cell of docs/manual.md's tables of flags (up to their value, `-bf` of
// `-bf<file>`), options and files.
std::vector<std::string> manual_table_names() {
    const std::set<std::string> sections{"## Command-line flags", "## Options", "## Files"};
    std::vector<std::string> names;
    std::istringstream lines(read_file(VELKOR_SOURCE_DIR "/docs/manual.md"));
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

TEST(Manual, NamesEveryFlagOptionAndFileOfTheManual) {
    const std::string manual = manual_text(read_file(VELKOR_SOURCE_DIR "/doc/velkor.6"));
    ASSERT_FALSE(manual.empty());
    const std::vector<std::string> names = manual_table_names();
    EXPECT_GT(names.size(), 20u);
    for (const std::string& name : names) EXPECT_NE(manual.find(name), std::string::npos) << name;
}

}  // namespace
