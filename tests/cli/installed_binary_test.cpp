// The installed program: `cmake --install` puts the one binary under a prefix, and the
// README's many-models line runs it from the PATH as written, to the same files the built
// binary writes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/run_binary.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;
using testing::runBinary;
using testing::runKestrelon;
using testing::RunOptions;
using testing::RunResult;
using testing::slurp;
using testing::writeText;

TEST(InstalledBinary, RunsFromThePathAsTheReadmeShows) {
    const fs::path dir = freshDir("installed_binary");
    const fs::path prefix = dir / "prefix";
    const RunResult install =
        runBinary(KESTRELON_CMAKE, {"--install", KESTRELON_BUILD_DIR, "--prefix", prefix.string()}, dir);
    ASSERT_EQ(install.status, 0) << install.out << install.err;
    ASSERT_TRUE(fs::is_regular_file(prefix / "bin" / "kestrelon"));

    // Two models and a small library under the names the README uses.
    const char* models[] = {"1ubq_A", "1hpv_A"};
    fs::create_directories(dir / "models");
    for (const char* m : models) {
        fs::copy_file(fs::path(KESTRELON_EXAMPLES) / (std::string(m) + ".pxml"),
                      dir / "models" / (std::string(m) + ".pxml"));
    }
    writeText(dir / "rotamers.lib",
              "8 11 14 0 0.5 -64.5 177.75 178.5 -174.25 8.8 10.8 10.5 17.6\n"
              "9 11 14 0 0.5 -60.5 170 0 0 9 9 0 0\n");

    const char* path = std::getenv("PATH");
    RunOptions options;
    options.environment = {"PATH=" + (prefix / "bin").string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")};
    const RunResult r = runBinary(
        "/bin/sh", {"-c", "ls models/*.pxml | xargs -P \"$(nproc)\" -I{} kestrelon {} rotamers.lib"}, dir, options);
    ASSERT_EQ(r.status, 0) << r.err;

    // The same files as the built binary writes for each model.
    for (const char* m : models) {
        SCOPED_TRACE(m);
        const fs::path input = dir / "models" / (std::string(m) + ".pxml");
        const std::string installedEnergies = slurp(input.string() + ".en");
        const std::string installedModel = slurp(input.string() + ".pdb");
        ASSERT_FALSE(installedEnergies.empty());
        ASSERT_FALSE(installedModel.empty());
        const RunResult built = runKestrelon({input.filename().string(), "../rotamers.lib"}, input.parent_path());
        ASSERT_EQ(built.status, 0) << built.err;
        EXPECT_EQ(slurp(input.string() + ".en"), installedEnergies);
        EXPECT_EQ(slurp(input.string() + ".pdb"), installedModel);
    }
}

}  // namespace
}  // namespace kestrelon
