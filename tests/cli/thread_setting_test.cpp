// KESTRELON_THREADS through the real binary: a value that is not a whole number of at least 1,
// or one far above the CPUs the run may use, gives one warning on standard error and changes
// nothing else - the same standard output, exit status and output files as one thread.
#include <gtest/gtest.h>

#include <sched.h>

#include <filesystem>
#include <string>
#include <vector>

#include "parallel.h"
#include "support/rotamer_library.h"
#include "support/run_binary.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;
using testing::freshDir;
using testing::runKestrelon;
using testing::RunOptions;
using testing::RunResult;
using testing::slurp;

struct Outputs {
    RunResult run;
    std::string energies;
    std::string model;
};

Outputs runWithThreads(const fs::path& dir, const std::string& library, const std::string& setting) {
    fs::remove(dir / "x.pxml.en");
    fs::remove(dir / "x.pxml.pdb");
    RunOptions options;
    // Exact counts, so that the larger ones really run whatever the machine's load.
    options.environment = {"KESTRELON_PLAIN=", "KESTRELON_EXACT_THREADS=1", setting};
    Outputs o{runKestrelon({"x.pxml", library}, dir, options), "", ""};
    o.energies = slurp(dir / "x.pxml.en");
    o.model = slurp(dir / "x.pxml.pdb");
    return o;
}

// Keeps the test process (and so every run it starts) on at most four CPUs, so that the
// bound of four threads a CPU is known; puts the mask back at the end.
class AtMostFourCpus {
public:
    AtMostFourCpus() {
        sched_getaffinity(0, sizeof saved_, &saved_);
        cpu_set_t fewer;
        CPU_ZERO(&fewer);
        for (int cpu = 0, kept = 0; cpu < CPU_SETSIZE && kept < 4; ++cpu) {
            if (CPU_ISSET(cpu, &saved_)) {
                CPU_SET(cpu, &fewer);
                ++kept;
            }
        }
        sched_setaffinity(0, sizeof fewer, &fewer);
    }
    ~AtMostFourCpus() { sched_setaffinity(0, sizeof saved_, &saved_); }

private:
    cpu_set_t saved_;
};

TEST(ThreadSettingRuns, RealLibraryUnusableValuesWarnOnceAndChangeNothing) {
    const AtMostFourCpus fewCpus;
    const int cpus = usableCpuCount();
    ASSERT_LE(cpus, 4);
    const int bound = 4 * cpus;
    std::string library = testing_support::realRotamerLibrary();
    if (library.empty()) library = "none";  // the warnings still show; the threads have less to do
    const fs::path dir = freshDir("thread_setting");
    fs::copy_file(fs::path(KESTRELON_EXAMPLES) / "1ubq_A.pxml", dir / "x.pxml");
    const Outputs one = runWithThreads(dir, library, "KESTRELON_THREADS=1");
    ASSERT_EQ(one.run.status, 0) << one.run.err;
    ASSERT_FALSE(one.energies.empty());

    const std::string unusable = " is not a whole number of at least 1; the default is used instead (up to " +
                                 std::to_string(cpus) + (cpus == 1 ? " thread" : " threads") + ").\n";
    const std::string reduced = " is more than 4 times the " + std::to_string(cpus) + (cpus == 1 ? " CPU" : " CPUs") +
                                " this process may use; at most " + std::to_string(bound) +
                                " threads are used instead.\n";
    struct Case {
        std::string value;
        std::string warning;  // after Warning: KESTRELON_THREADS="value"
    };
    const std::vector<Case> cases = {
        {"2", ""},
        {std::to_string(bound), ""},
        {"abc", unusable},
        {"0", unusable},
        {"-3", unusable},
        {"1e3", unusable},
        {"", unusable},
        {"4 ", unusable},
        {"0x10", unusable},
        {std::to_string(bound + 1), reduced},
        {"257", reduced},
        {"99999999", reduced},
        {"99999999999999999999", reduced},  // beyond a long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("KESTRELON_THREADS=\"" + c.value + "\"");
        const Outputs o = runWithThreads(dir, library, "KESTRELON_THREADS=" + c.value);
        EXPECT_EQ(o.run.status, 0);
        const std::string warning =
            c.warning.empty() ? "" : "Warning: KESTRELON_THREADS=\"" + c.value + "\"" + c.warning;
        EXPECT_EQ(o.run.err, warning + one.run.err);
        EXPECT_EQ(o.run.out, one.run.out);
        EXPECT_EQ(o.energies, one.energies);
        EXPECT_EQ(o.model, one.model);
    }
}

}  // namespace
}  // namespace kestrelon
