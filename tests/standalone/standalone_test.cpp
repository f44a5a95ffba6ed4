// The engine file alone, as an OpenBench worker or a GUI's engines folder has it: `make EXE=` in
// a copy of the source tree, without network and without a way to install packages, makes an
// executable that keeps its KPK bitbase when nothing else is moved with it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "support/engine_copy.h"

namespace fs = std::filesystem;

namespace {

class StandaloneTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        tree_ = root_ / "tree", bin_ = root_ / "bin", out_ = root_ / "out", engines_ = root_ / "engines";
        calls_ = root_ / "installer-calls", log_ = root_ / "make.log";
        for (const fs::path& dir : {tree_, bin_, out_, engines_}) fs::create_directories(dir);
        ASSERT_TRUE(run("tar -C " VELKOR_SOURCE_DIR " --exclude=./build --exclude=./.git -cf - . | tar -C " +
                        tree_.string() + " -xf -"));
    }

    // An installer stand-in that notes each call and fails, as on a machine where packages
    // cannot be checked or installed.
    void add_failing_tool(const std::string& name) const {
        const fs::path tool = bin_ / name;
        std::ofstream(tool) << "#!/bin/sh\necho \"" << name << " $*\" >>" << calls_.string() << "\nexit 1\n";
        fs::permissions(tool, fs::perms::owner_all);
    }

    fs::path tree_, bin_, out_, engines_, calls_, log_;
};

TEST_F(StandaloneTest, MakeExeGivesAnEngineFileThatKeepsItsBitbaseAlone) {
    for (const char* tool : {"apt-get", "apt", "dpkg", "sudo"}) add_failing_tool(tool);
    // Without a network where this machine lets the test take it away.
    const bool offline = run("unshare -n true >/dev/null 2>&1");
    const std::string make = "cd " + tree_.string() + " && env -u MAKEFLAGS -u MAKELEVEL PATH=" + bin_.string() +
                             ":$PATH " + (offline ? "unshare -n " : "") + "make EXE=" + (out_ / "x").string() +
                             " JOBS=2 >" + log_.string() + " 2>&1";
    ASSERT_TRUE(run(make)) << read_file(log_);
    EXPECT_FALSE(fs::exists(calls_)) << read_file(calls_);
    EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 1);

    fs::copy_file(out_ / "x", engines_ / "x");
    const KpkSign sign = observe_kpk(engines_ / "x", engines_);
    EXPECT_FALSE(mentions(sign.startup, "kpk.bit")) << testing::PrintToString(sign.startup);
    EXPECT_EQ(sign.drawn_score, 0);
    EXPECT_GE(sign.won_score, 700);
}

}  // namespace
