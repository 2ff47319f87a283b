// How many threads a run uses: the KESTRELON_THREADS setting, checked and fitted to the CPUs
// the process may use, the plain-run switch, and runParts, which hands parts to the process's
// one thread pool. Results never depend on the thread count.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu_set_load.h"
#include "thread_pool.h"

namespace kestrelon {

// A setting above this many times the usable CPUs only adds threads that wait for a core.
constexpr int kThreadsPerCpuBound = 4;

struct ThreadChoice {
    int threads = 1;      // the most threads the run takes
    bool fixed = false;   // the setting gave the count (else the default: the usable CPUs)
    bool exact = false;   // taken whatever the load (KESTRELON_EXACT_THREADS=1, a testing aid)
    std::string warning;  // one line for standard error when the setting was not taken as given
};

// The choice a KESTRELON_THREADS value makes (`setting` null when unset) for `usableCpus`: a
// whole number of at least 1 in decimal digits, at most kThreadsPerCpuBound * usableCpus.
ThreadChoice chooseThreadCount(const char* setting, int usableCpus);

// The tightest CPU limit (quota over period, rounded up) that a cgroup file system below
// `root` sets on the cgroup paths listed in `procSelfCgroup` (the text of /proc/self/cgroup)
// or their ancestors: cpu.max (version 2) or cpu.cfs_quota_us and cpu.cfs_period_us (version 1).
std::optional<int> cgroupCpuLimit(std::string_view procSelfCgroup, const std::filesystem::path& root);

// The CPUs of this process's affinity mask, by number; empty if it cannot be read.
std::vector<bool> affinityCpus();

// The CPUs this process may use: its affinity mask, within any cgroup CPU limit; at least 1.
int usableCpuCount();

// Whether the environment variable `name` is set to 1.
inline bool switchedOn(const char* name) {
    const char* setting = std::getenv(name);
    return setting != nullptr && std::string_view(setting) == "1";
}

// The choice the environment makes now for `usableCpus`: KESTRELON_THREADS as chooseThreadCount
// takes it, exact when KESTRELON_EXACT_THREADS=1. That second switch is a testing aid, read
// only when set: tests that compare thread counts need the counts they name, whatever else
// the machine is running.
ThreadChoice environmentThreadChoice(int usableCpus);

// The run's thread choice: the environment is read here alone, once per process, and the
// warning, if any, written to standard error then.
const ThreadChoice& runThreadChoice();
inline int configuredThreadCount() { return runThreadChoice().threads; }

// How many of `maximum` threads to use while `runnable` tasks (this thread among them) are
// ready to run on `usableCpus` CPUs: one for each CPU the others leave idle, at least one.
int threadsForIdleCpus(int maximum, int usableCpus, int runnable);

// How many threads a run with `choice` takes while `runnable` tasks are ready to run (not
// known: nullopt): the choice's count is a ceiling, as above, unless it is exact.
int threadsUnderLoad(const ThreadChoice& choice, int usableCpus, std::optional<int> runnable);

// Where a reading of the load looks and for whom: the /proc tree (its loadavg and task stat
// files), the CPUs of the affinity mask by number, how many CPUs are online, this process's id
// and how many of its pool workers are awake (their running is not others' load).
struct LoadSources {
    CpuSetView view;
    int onlineCpus = 0;
    int awakeWorkers = 0;
};

// The last count of the load on the run's CPU set, reused by readings soon after it.
struct CpuSetScan {
    bool done = false;
    std::optional<int> runnable;  // others' runnable tasks on the set; nullopt: not every task seen
    std::chrono::steady_clock::time_point at;
    std::chrono::steady_clock::duration cost{};
};

// A scan's count serves the readings within this long of it, or within kScanCostShare times
// what it cost if longer: on a machine of thousands of tasks the scans then still take at
// most about 2% of the run's time.
constexpr std::chrono::milliseconds kScanReuse{30};
constexpr int kScanCostShare = 50;

struct LoadReading {
    int threads = 1;              // the threads to take now
    std::optional<int> idleCpus;  // the CPUs others leave idle, for the pool; nullopt: load unknown
};

// threadsUnderLoad for `choice` and the load that `sources` show at `now`. The machine's running
// count (loadavg) less the process's awake workers is exact when the affinity mask holds every
// online CPU. For a run confined to a CPU set it counts the load outside the set too, so when
// it would keep the run below its ceiling, only the other tasks ready to run on the set's own
// CPUs count (runnableOnCpuSet, a scan of every task's stat file, reused as kScanReuse says in
// `lastScan`); when that count is not to be had, the running count stands.
LoadReading threadsNow(const ThreadChoice& choice, int usableCpus, const LoadSources& sources, CpuSetScan& lastScan,
                       std::chrono::steady_clock::time_point now);

// The run's thread count now: threadsNow for runThreadChoice() and this process, the shared
// pool told the idle CPUs, for its waits. Cheap enough to ask a few times a run: side-by-side
// runs that fill their CPUs then use one thread each, since more would only make them wait
// for one another.
int runThreadsNow();

// KESTRELON_PLAIN=1 asks for the plain computation: no cache, no shortcut, one thread. The
// results are the same bits; tests compare the two.
inline bool plainRunRequested() { return switchedOn("KESTRELON_PLAIN"); }

// Runs part(i) for every i in [0, parts) on at most `threads` threads of the process's pool,
// the caller's among them, and returns when all are done. If parts throw, the exception of
// the lowest part is rethrown here.
template <class Part>
void runParts(int parts, int threads, const Part& part) {
    ThreadPool& pool = sharedThreadPool();
    pool.reserve(threads);
    pool.run(parts, threads, part);
}

}  // namespace kestrelon
