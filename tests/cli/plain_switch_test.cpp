// Whole runs on generated inputs write the same standard output and the same two files, byte
// for byte, with every cache, shortcut and extra thread turned off (KESTRELON_PLAIN=1) and
// with the trials scored on exactly 1, 2, 3, 8 or 16 threads, whatever the machine's load.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/generated_chains.h"
#include "support/rotamer_library.h"
#include "support/run_binary.h"

namespace kestrelon {
namespace {

using testing::freshDir;
using testing::runKestrelon;
using testing::RunOptions;
using testing::RunResult;
using testing::slurp;
using testing::writeText;

struct Outputs {
    RunResult run;
    std::string energies;
    std::string model;
};

// The settings replace the test's own; the other of the two switches is left unset.
Outputs runWith(const std::filesystem::path& dir, const std::string& input, const std::string& library,
                const std::vector<std::string>& settings) {
    RunOptions options;
    options.environment = settings;
    Outputs o{runKestrelon({input, library}, dir, options), "", ""};
    // A machine with few CPUs reduces the larger counts, and says so first; the rest must match.
    const std::string reduced = "Warning: KESTRELON_THREADS=";
    if (o.run.err.starts_with(reduced)) o.run.err.erase(0, o.run.err.find('\n') + 1);
    o.energies = slurp(dir / (input + ".en"));
    o.model = slurp(dir / (input + ".pdb"));
    std::filesystem::remove(dir / (input + ".en"));
    std::filesystem::remove(dir / (input + ".pdb"));
    return o;
}

TEST(PlainSwitch, RunsWriteTheSameBytesWithoutShortcutsAndOnAnyThreadCount) {
    const std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) GTEST_SKIP() << testing_support::kRealLibrarySkip;
    using namespace testing_support;
    const auto inputs = generatedChainsWithLong();
    const std::filesystem::path dir = freshDir("plain_switch");
    for (const auto& [name, chain] : inputs) {
        SCOPED_TRACE(name);
        const std::string input = name + ".pxml";
        writeText(dir / input, pxmlText(chain, name));
        const Outputs plain = runWith(dir, input, library, {"KESTRELON_PLAIN=1", "KESTRELON_THREADS=1"});
        ASSERT_EQ(plain.run.status, 0) << plain.run.err;
        ASSERT_FALSE(plain.energies.empty());
        ASSERT_FALSE(plain.model.empty());
        for (const std::string threads : {"1", "2", "3", "8", "16"}) {
            SCOPED_TRACE(threads + " threads");
            const Outputs fast = runWith(
                dir, input, library, {"KESTRELON_PLAIN=", "KESTRELON_THREADS=" + threads, "KESTRELON_EXACT_THREADS=1"});
            ASSERT_EQ(fast.run.status, 0) << fast.run.err;
            EXPECT_EQ(fast.run.out, plain.run.out);
            EXPECT_EQ(fast.run.err, plain.run.err);
            EXPECT_EQ(fast.energies, plain.energies);
            EXPECT_EQ(fast.model, plain.model);
        }
    }
}

}  // namespace
}  // namespace kestrelon
