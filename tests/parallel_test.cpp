// The thread setting: which KESTRELON_THREADS values count and what replaces the others, how
// many threads a count gives under a given load, and the CPU limits read from cgroup file
// systems laid out as version 1 and version 2 mount them.
#include <gtest/gtest.h>

#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "parallel.h"
#include "support/files.h"
#include "support/run_binary.h"

namespace kestrelon {
namespace {

namespace fs = std::filesystem;

const std::string kInvalidOn8 =
    " is not a whole number of at least 1; the default is used instead (up to 8 threads).\n";

TEST(ThreadSetting, ValuesAreWholeDecimalNumbersFromOneToFourTimesTheCpus) {
    struct Case {
        const char* setting;
        int threads;
        bool fixed;
        std::string warning;
    };
    const Case cases[] = {
        {nullptr, 8, false, ""},
        {"1", 1, true, ""},
        {"007", 7, true, ""},
        {"32", 32, true, ""},  // four times the CPUs is still taken
        {"", 8, false, "Warning: KESTRELON_THREADS=\"\"" + kInvalidOn8},
        {"0", 8, false, "Warning: KESTRELON_THREADS=\"0\"" + kInvalidOn8},
        {"-3", 8, false, "Warning: KESTRELON_THREADS=\"-3\"" + kInvalidOn8},
        {"+2", 8, false, "Warning: KESTRELON_THREADS=\"+2\"" + kInvalidOn8},
        {"abc", 8, false, "Warning: KESTRELON_THREADS=\"abc\"" + kInvalidOn8},
        {"1e3", 8, false, "Warning: KESTRELON_THREADS=\"1e3\"" + kInvalidOn8},
        {"4 ", 8, false, "Warning: KESTRELON_THREADS=\"4 \"" + kInvalidOn8},
        {" 4", 8, false, "Warning: KESTRELON_THREADS=\" 4\"" + kInvalidOn8},
        {"0x10", 8, false, "Warning: KESTRELON_THREADS=\"0x10\"" + kInvalidOn8},
        {"2.5", 8, false, "Warning: KESTRELON_THREADS=\"2.5\"" + kInvalidOn8},
        {"4\n5", 8, false, "Warning: KESTRELON_THREADS=\"4?5\"" + kInvalidOn8},
        {"33", 32, true,
         "Warning: KESTRELON_THREADS=\"33\" is more than 4 times the 8 CPUs this process may use; 32 threads are "
         "used instead.\n"},
        // Far too large for a long: still a whole number, so reduced rather than refused.
        {"123456789012345678901234567890123456789012345", 32, true,
         "Warning: KESTRELON_THREADS=\"1234567890123456789012345678901234567890...\" is more than 4 times the 8 "
         "CPUs this process may use; 32 threads are used instead.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "(unset)");
        const ThreadChoice choice = chooseThreadCount(c.setting, 8);
        EXPECT_EQ(choice.threads, c.threads);
        EXPECT_EQ(choice.fixed, c.fixed);
        EXPECT_EQ(choice.warning, c.warning);
    }
    // One CPU: singular words, and four threads at most.
    EXPECT_EQ(chooseThreadCount("x", 1).warning,
              "Warning: KESTRELON_THREADS=\"x\" is not a whole number of at least 1; the default is used instead "
              "(up to 1 thread).\n");
    EXPECT_EQ(chooseThreadCount("5", 1).threads, 4);
    EXPECT_EQ(chooseThreadCount("5", 1).warning,
              "Warning: KESTRELON_THREADS=\"5\" is more than 4 times the 1 CPU this process may use; 4 threads are "
              "used instead.\n");
}

TEST(ThreadSetting, DefaultTakesOneThreadForEachCpuTheOtherTasksLeaveIdle) {
    struct Case {
        int maximum;
        int cpus;
        int runnable;  // this thread included
        int threads;
    };
    const Case cases[] = {
        {8, 8, 1, 8},   // alone: every CPU
        {8, 8, 4, 5},   // three others: the rest
        {8, 8, 8, 1},   // seven others: one left, the caller's
        {8, 8, 9, 1},   // full: one thread, never none
        {8, 8, 40, 1},  // far more than the CPUs
        {4, 8, 1, 4},   // never above the maximum
        {8, 8, 0, 8},   // a count that left this thread out reads as alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.runnable) + " runnable");
        EXPECT_EQ(threadsForIdleCpus(c.maximum, c.cpus, c.runnable), c.threads);
    }
    const int now = runThreadsNow();
    EXPECT_GE(now, 1);
    EXPECT_LE(now, runThreadChoice().threads);
}

// Sets or unsets an environment variable for its lifetime, then puts the old value back.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedVariable() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A set count is a ceiling, as the default is: the run takes no more threads than the other
// runnable tasks leave CPUs idle. KESTRELON_EXACT_THREADS=1 makes the count exact, as the
// tests that compare counts need. The environment is read as the run reads it; the load is
// given, so the machine's own does not count.
TEST(ThreadSetting, ASetCountIsACeilingUnlessTheTestingAidMakesItExact) {
    struct Case {
        const char* threads;
        const char* exact;
        int runnable;  // this thread included; 0: the load cannot be read
        int taken;
    };
    const Case cases[] = {
        {"8", nullptr, 1, 8},      // alone: every CPU
        {"8", nullptr, 4, 5},      // three others: five idle
        {"8", nullptr, 9, 1},      // full: the caller's thread alone
        {"32", nullptr, 1, 8},     // above the CPUs: never more than are idle
        {"32", nullptr, 6, 3},     // others running: fewer still
        {"3", nullptr, 1, 3},      // below the idle CPUs: the count itself
        {"3", nullptr, 0, 3},      // load unknown: the count
        {nullptr, nullptr, 4, 5},  // the default alike
        {"8", "1", 9, 8},          // exact: the count whatever the load
        {"32", "1", 1, 32},        // exact above the CPUs, up to the bound
        {"33", "1", 1, 32},        // the bound still holds
        {nullptr, "1", 40, 8},     // exact default: the usable CPUs
        {"abc", "1", 40, 8},       // an unusable setting falls back to that default
        {"8", "0", 9, 1},          // only 1 switches it on
        {"8", "", 9, 1},          {"8", "yes", 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.threads ? c.threads : "(unset)") + ", exact " + (c.exact ? c.exact : "(unset)") +
                     ", " + std::to_string(c.runnable) + " runnable");
        const ScopedVariable threads("KESTRELON_THREADS", c.threads);
        const ScopedVariable exact("KESTRELON_EXACT_THREADS", c.exact);
        const ThreadChoice choice = environmentThreadChoice(8);
        const std::optional<int> runnable = c.runnable > 0 ? std::optional<int>(c.runnable) : std::nullopt;
        EXPECT_EQ(threadsUnderLoad(choice, 8, runnable), c.taken);
    }
}

class CgroupLimit : public ::testing::Test {
protected:
    // A folder of each test's own: tests run side by side.
    void SetUp() override {
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = testing::freshDir(std::string("cgroup_") + test);
    }
    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        testing_support::writeText(root_ / relative, text);
    }
    fs::path root_;
};

TEST_F(CgroupLimit, VersionTwoTakesTheTightestQuotaOnThePathAndRoundsUp) {
    write("cpu.max", "max 100000\n");
    write("batch/cpu.max", "250000 100000\n");   // 2.5 CPUs
    write("batch/job/cpu.max", "max 100000\n");  // no limit of its own
    write("other/cpu.max", "50000 100000\n");    // not on the path
    EXPECT_EQ(cgroupCpuLimit("0::/batch/job\n", root_), 3);
    EXPECT_EQ(cgroupCpuLimit("0::/\n", root_), std::nullopt);
    EXPECT_EQ(cgroupCpuLimit("0::/other\n", root_), 1);  // half a CPU still runs one thread
    EXPECT_EQ(cgroupCpuLimit("0::/missing/dir\n", root_), std::nullopt);
}

TEST_F(CgroupLimit, VersionOneReadsTheCpuControllerAndIgnoresNoQuota) {
    write("cpu,cpuacct/job/cpu.cfs_quota_us", "400000\n");
    write("cpu,cpuacct/job/cpu.cfs_period_us", "100000\n");
    write("cpu,cpuacct/cpu.cfs_quota_us", "-1\n");
    write("cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    const std::string lines = "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n";
    EXPECT_EQ(cgroupCpuLimit(lines, root_), 4);
    EXPECT_EQ(cgroupCpuLimit("3:cpu,cpuacct:/\n", root_), std::nullopt);
    // Only the cpu controller's line counts, and a malformed line is passed over.
    EXPECT_EQ(cgroupCpuLimit("3:cpuacct:/job\ngarbage\n", root_), std::nullopt);
}

TEST(UsableCpus, FollowTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int pinned = usableCpuCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_LE(usableCpuCount(), CPU_COUNT(&saved));
}

}  // namespace
}  // namespace kestrelon
