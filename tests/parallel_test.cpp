// The thread setting: which KESTRELON_THREADS values count and what replaces the others, how
// many threads a count gives under a given load, and the CPU limits read from cgroup file
// systems laid out as version 1 and version 2 mount them.
#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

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
         "Warning: KESTRELON_THREADS=\"33\" is more than 4 times the 8 CPUs this process may use; at most 32 "
         "threads are used instead.\n"},
        // Far too large for a long: still a whole number, so reduced rather than refused.
        {"123456789012345678901234567890123456789012345", 32, true,
         "Warning: KESTRELON_THREADS=\"1234567890123456789012345678901234567890...\" is more than 4 times the 8 "
         "CPUs this process may use; at most 32 threads are used instead.\n"},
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
              "Warning: KESTRELON_THREADS=\"5\" is more than 4 times the 1 CPU this process may use; at most 4 "
              "threads are used instead.\n");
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

// A /proc tree written by the test: a loadavg file and a stat line for every task, laid out as
// the kernel lays them out, so the reading that follows a CPU set's own load runs as on a machine.
class FakeProc : public ::testing::Test {
protected:
    struct Task {
        char state;
        int cpu;
    };
    struct Process {
        int pid;
        std::vector<Task> threads;  // the first is the process's own line
        std::string comm = "job";
    };
    static constexpr int kOwnPid = 100;
    static constexpr int kSleepers = 40;  // processes asleep on every CPU, the machine's usual tasks

    void SetUp() override {
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        root_ = testing::freshDir(std::string("proc_") + test);
    }

    // A stat line with 52 fields: the state third, the thread count 20th, the CPU 39th.
    static std::string statLine(int pid, const std::string& comm, char state, std::size_t threads, int cpu) {
        std::string line = std::to_string(pid) + " (" + comm + ") " + state;
        for (int field = 4; field <= 52; ++field) {
            line += ' ';
            line += field == 20 ? std::to_string(threads) : field == 39 ? std::to_string(cpu) : "0";
        }
        return line + "\n";
    }

    void write(const std::string& relative, const std::string& text) {
        fs::create_directories((root_ / relative).parent_path());
        testing_support::writeText(root_ / relative, text);
    }

    // Writes the processes, this process (kOwnPid, two threads running on `ownCpus`) and the
    // sleepers, then loadavg: the running tasks plus `extraRunning`, the tasks written plus `hidden`.
    void writeTree(const std::vector<Process>& others, const std::vector<int>& ownCpus, int extraRunning = 0,
                   int hidden = 0) {
        std::vector<Process> all = others;
        all.push_back({kOwnPid, {{'R', ownCpus[0]}, {'R', ownCpus[1]}}});
        for (int i = 0; i < kSleepers; ++i) all.push_back({1000 + i, {{'S', i % 8}}});
        int running = extraRunning;
        int tasks = hidden;
        for (const Process& p : all) {
            const std::string dir = std::to_string(p.pid);
            write(dir + "/stat", statLine(p.pid, p.comm, p.threads[0].state, p.threads.size(), p.threads[0].cpu));
            for (std::size_t t = 0; t < p.threads.size(); ++t) {
                const int tid = p.pid + int(t);
                write(dir + "/task/" + std::to_string(tid) + "/stat",
                      statLine(tid, p.comm, p.threads[t].state, p.threads.size(), p.threads[t].cpu));
                running += p.threads[t].state == 'R' ? 1 : 0;
                ++tasks;
            }
        }
        write("loadavg", "1.00 0.50 0.25 " + std::to_string(running) + "/" + std::to_string(tasks) + " 4321\n");
    }

    // An 8-CPU machine; this process's pool has one worker awake (its second running thread).
    LoadSources sources(const std::vector<int>& maskCpus) const {
        LoadSources s{CpuSetView{root_, std::vector<bool>(8, false), kOwnPid}, 8, 1};
        for (const int cpu : maskCpus) s.view.cpus[std::size_t(cpu)] = true;
        return s;
    }

    fs::path root_;
};

// The threads taken and the idle CPUs told to the pool, for settings read as the run reads them
// and loads given as /proc trees. Busy loops on CPUs 0-2, a run confined to 5-7: the machine's
// running count would leave it one thread; its own CPUs are idle.
TEST_F(FakeProc, AConfinedRunCountsTheTasksReadyToRunOnItsOwnCpus) {
    const std::vector<Process> busyOutside = {{200, {{'R', 0}}}, {201, {{'R', 1}}}, {202, {{'R', 2}}}};
    auto with = [&](std::vector<Process> more) {
        std::vector<Process> all = busyOutside;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const std::vector<int> lastThree = {5, 6, 7};
    const std::vector<int> lastFour = {4, 5, 6, 7};
    const std::vector<int> all = {0, 1, 2, 3, 4, 5, 6, 7};
    // Three other runs in the set of four, each with its main thread and a spinning worker.
    const std::vector<Process> sideBySide = {
        {300, {{'R', 4}, {'R', 5}}}, {310, {{'R', 6}, {'R', 4}}}, {320, {{'R', 5}, {'R', 6}}}};
    struct Case {
        const char* name;
        const char* threads;  // KESTRELON_THREADS
        const char* exact;    // KESTRELON_EXACT_THREADS
        std::vector<int> mask;
        std::vector<Process> others;
        int extraRunning;
        int hidden;
        int taken;
        int idle;
    };
    const Case cases[] = {
        {"load only outside the set: every CPU of it", "3", nullptr, lastThree, busyOutside, 0, 0, 3, 3},
        {"the default alike", nullptr, nullptr, lastThree, busyOutside, 0, 0, 3, 3},
        {"a ceiling above the set", "8", nullptr, lastThree, busyOutside, 0, 0, 3, 3},
        {"a ceiling below it", "2", nullptr, lastThree, busyOutside, 0, 0, 2, 3},
        {"exact: the count, and the pool told the set's idle CPUs", "3", "1", lastThree, busyOutside, 0, 0, 3, 3},
        {"one task ready on the set", "3", nullptr, lastThree, with({{400, {{'R', 6}}}}), 0, 0, 2, 2},
        {"tasks asleep on the set do not count", "3", nullptr, lastThree, with({{400, {{'S', 6}}}}), 0, 0, 3, 3},
        {"threads of a process with several: each its own state and CPU", "3", nullptr, lastThree,
         with({{500, {{'S', 5}, {'R', 5}, {'R', 7}, {'R', 1}}}}), 0, 0, 1, 1},
        {"a command name with spaces and parentheses", "3", nullptr, lastThree,
         with({{600, {{'R', 7}}, "a) (b c) 9 R"}}), 0, 0, 2, 2},
        {"side-by-side runs filling the set: one thread each", "4", nullptr, lastFour, sideBySide, 0, 0, 1, 1},
        {"the default alike", nullptr, nullptr, lastFour, sideBySide, 0, 0, 1, 1},
        {"tasks hidden: the machine's running count", "3", nullptr, lastThree, busyOutside, 0, 100, 1, 1},
        {"a few tasks come and gone are within the slack", "3", nullptr, lastThree, busyOutside, 0, 8, 3, 3},
        {"not confined: the machine's running count alone", "8", nullptr, all, busyOutside, 2, 0, 3, 3},
        {"nothing running elsewhere: every CPU of the set", "3", nullptr, lastThree, {}, 0, 0, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root_);
        writeTree(c.others, {c.mask[0], c.mask[1]}, c.extraRunning, c.hidden);
        const ScopedVariable threads("KESTRELON_THREADS", c.threads);
        const ScopedVariable exact("KESTRELON_EXACT_THREADS", c.exact);
        const int usable = int(c.mask.size());
        CpuSetScan lastScan;
        const LoadReading reading = threadsNow(environmentThreadChoice(usable), usable, sources(c.mask), lastScan,
                                               std::chrono::steady_clock::now());
        EXPECT_EQ(reading.threads, c.taken);
        EXPECT_EQ(reading.idleCpus, c.idle);
    }
}

TEST_F(FakeProc, WithoutAReadableTreeTheRunningCountOrTheCeilingStands) {
    const ScopedVariable threads("KESTRELON_THREADS", "3");
    const ThreadChoice choice = environmentThreadChoice(3);
    // loadavg alone, as an unreadable /proc lists no task: the machine's count, one thread.
    write("loadavg", "1.00 0.50 0.25 6/188 4321\n");
    CpuSetScan lastScan;
    LoadReading reading = threadsNow(choice, 3, sources({5, 6, 7}), lastScan, std::chrono::steady_clock::now());
    EXPECT_EQ(reading.threads, 1);
    EXPECT_EQ(reading.idleCpus, 1);
    // No tree at all: the load is not known, so the ceiling, and nothing told to the pool.
    LoadSources missing = sources({5, 6, 7});
    missing.view.proc = root_ / "missing";
    lastScan = CpuSetScan();
    reading = threadsNow(choice, 3, missing, lastScan, std::chrono::steady_clock::now());
    EXPECT_EQ(reading.threads, 3);
    EXPECT_EQ(reading.idleCpus, std::nullopt);
}

// Readings within kScanReuse of a scan take its count; a later one scans again.
TEST_F(FakeProc, ReadingsSoonAfterAScanReuseItsCount) {
    const ScopedVariable threads("KESTRELON_THREADS", "3");
    const ThreadChoice choice = environmentThreadChoice(3);
    const std::vector<Process> busyOutside = {{200, {{'R', 0}}}, {201, {{'R', 1}}}, {202, {{'R', 2}}}};
    writeTree(busyOutside, {5, 6});
    CpuSetScan lastScan;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(threadsNow(choice, 3, sources({5, 6, 7}), lastScan, start).threads, 3);
    std::vector<Process> busyInside = busyOutside;
    busyInside.push_back({400, {{'R', 5}}});
    busyInside.push_back({401, {{'R', 6}}});
    writeTree(busyInside, {5, 6});
    EXPECT_EQ(threadsNow(choice, 3, sources({5, 6, 7}), lastScan, start + kScanReuse / 2).threads, 3);
    EXPECT_EQ(threadsNow(choice, 3, sources({5, 6, 7}), lastScan, start + std::chrono::seconds(10)).threads, 1);
}

TEST(TaskStat, FieldsAreReadAfterTheLastParenthesis) {
    // Fields 4 to 52, each its own number but the thread count (20) and the CPU (39).
    auto fields = [](const std::string& cpu) {
        std::string text;
        for (int field = 4; field <= 52; ++field) {
            text += ' ' + (field == 20 ? std::string("3") : field == 39 ? cpu : std::to_string(field));
        }
        return text;
    };
    const std::optional<TaskState> plain = parseTaskStat("42 (job) R" + fields("6") + "\n");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->state, 'R');
    EXPECT_EQ(plain->threads, 3);
    EXPECT_EQ(plain->processor, 6);
    // Spaces, parentheses and a state-like letter in the name: still the fields after it.
    const std::optional<TaskState> odd = parseTaskStat("42 (a) S 1 (b c)) D" + fields("6"));
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->state, 'D');
    EXPECT_EQ(odd->processor, 6);
    // Cut short before the CPU, no name, or a CPU that is not a number: not read.
    EXPECT_EQ(parseTaskStat("42 (job) R 1 2 3\n"), std::nullopt);
    EXPECT_EQ(parseTaskStat("42 job R" + fields("6")), std::nullopt);
    EXPECT_EQ(parseTaskStat("42 (job) R" + fields("6x")), std::nullopt);
    EXPECT_EQ(parseTaskStat(""), std::nullopt);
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
