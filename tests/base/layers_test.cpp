// The layers of src/ run one way: a file includes headers of its own layer or of lower ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Lowest first; eval and book stand side by side.
const std::map<std::string, int> LAYER = {
    {"base", 0}, {"board", 1}, {"eval", 2}, {"book", 2}, {"search", 3}, {"frame", 4}, {"protocol", 5},
};

// The folder of a path below src/, or "" for a file of src/ itself (the entry, above every layer).
std::string folder_of(const fs::path& relative) {
    return std::distance(relative.begin(), relative.end()) > 1 ? relative.begin()->string() : "";
}

TEST(Layers, NoFileIncludesAHeaderOfAHigherLayer) {
    const fs::path src = fs::path(VELKOR_SOURCE_DIR) / "src";
    ASSERT_TRUE(fs::is_directory(src)) << src;
    int files = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        if (!entry.is_regular_file()) continue;
        const fs::path relative = fs::relative(entry.path(), src);
        const std::string folder = folder_of(relative);
        if (folder.empty()) continue;
        ASSERT_TRUE(LAYER.count(folder)) << "src/" << folder << " has no place in the layer table";
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string directive = "#include \"";
            if (line.rfind(directive, 0) != 0) continue;
            const std::string header = line.substr(directive.size(),
                                                   line.find('"', directive.size()) - directive.size());
            const std::string target = folder_of(header);
            ASSERT_TRUE(LAYER.count(target)) << relative.string() << ":" << number << " includes " << header;
            EXPECT_LE(LAYER.at(target), LAYER.at(folder))
                << relative.string() << ":" << number << " includes " << header << " of a higher layer";
        }
    }
    EXPECT_GT(files, 0);
}

}  // namespace
