// How many threads a run uses: the KESTRELON_THREADS setting, checked and fitted to the CPUs
// the process may use, the plain-run switch, and runParts, which hands parts to the process's
// one thread pool. Results never depend on the thread count.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

// The run's thread count now: threadsUnderLoad for runThreadChoice() and the machine's running
// count (/proc/loadavg), less this process's own workers spinning for a batch, which are not
// others' load. The shared pool learns the idle CPUs too, for its waits. Cheap enough to ask
// a few times a run: side-by-side runs that fill the CPUs then use one thread each, since
// more would only make them wait for one another.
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
