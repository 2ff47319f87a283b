// The thread setting: KESTRELON_THREADS checked and fitted, the CPUs the process may use
// (affinity mask and cgroup CPU limit) as the default, and the load that sets the threads taken.
#include "parallel.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <limits>
#include <mutex>
#include <sstream>
#include <vector>

namespace kestrelon {

namespace {

// The largest affinity mask asked for, in CPUs; a mask is first asked for at the usual size.
constexpr int kLargestCpuMask = 1 << 16;
// How much of an unusable setting a warning shows.
constexpr std::size_t kShownSettingLength = 40;

// The setting as a warning shows it: quoted, cut short, control characters as '?'.
std::string shown(std::string_view setting) {
    // Control characters (below 0x20, and 0x7f) become '?', so the warning stays on one line;
    // bytes from 0x80 up are kept as they are. A 45-character setting shows as its first 40
    // characters, then "...", inside the quotes.
    std::string text = "\"";
    for (std::size_t i = 0; i < setting.size() && i < kShownSettingLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(setting[i]);
        text += c < 0x20 || c == 0x7f ? '?' : char(c);
    }
    if (setting.size() > kShownSettingLength) text += "...";
    return text + "\"";
}

// plural(1, "thread") gives "1 thread" and plural(3, "thread") gives "3 threads".
std::string plural(int n, const char* word) { return std::to_string(n) + " " + word + (n == 1 ? "" : "s"); }

// Returns the whole file's text, or nullopt only when it cannot be opened. A read that fails after
// opening gives whatever text was read.
std::optional<std::string> fileText(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// CPUs allowed by one cgroup directory, if it sets a limit.
std::optional<double> directoryLimit(const std::filesystem::path& dir, bool version2) {
    // In version 2, cpu.max holds "quota period". For example, "150000 100000" gives 1.5 CPUs.
    // "max", a period that is not positive, or an unparsable quota means this directory sets no
    // limit.
    if (version2) {
        const std::optional<std::string> text = fileText(dir / "cpu.max");
        if (!text) return std::nullopt;
        std::istringstream in(*text);
        std::string quota;
        double period = 0.0;
        if (!(in >> quota >> period) || quota == "max" || !(period > 0.0)) return std::nullopt;
        char* end = nullptr;
        const double q = std::strtod(quota.c_str(), &end);
        if (end == quota.c_str() || !(q > 0.0)) return std::nullopt;
        return q / period;
    }
    // In version 1 the quota and period are separate files, and both must be readable and
    // positive.
    const std::optional<std::string> quotaText = fileText(dir / "cpu.cfs_quota_us");
    const std::optional<std::string> periodText = fileText(dir / "cpu.cfs_period_us");
    if (!quotaText || !periodText) return std::nullopt;
    double quota = -1.0;
    double period = 0.0;
    if (!(std::istringstream(*quotaText) >> quota) || !(std::istringstream(*periodText) >> period)) return std::nullopt;
    if (!(quota > 0.0) || !(period > 0.0)) return std::nullopt;  // -1: no limit
    return quota / period;
}

// The tightest limit on a cgroup path and its ancestors below `mount`.
std::optional<double> pathLimit(const std::filesystem::path& mount, std::string_view cgroupPath, bool version2) {
    // Only an absolute path without ".." is followed, so the walk never leaves `mount`.
    if (cgroupPath.empty() || cgroupPath.front() != '/' || cgroupPath.find("..") != std::string_view::npos)
        return std::nullopt;
    std::optional<double> tightest;
    std::string path(cgroupPath);
    // Walks from the cgroup up to the root. "/a/b" visits "/a/b", then "/a", then "/". The lowest
    // limit wins, since any ancestor's quota caps its descendants.
    for (;;) {
        const std::filesystem::path dir = mount / std::filesystem::path(path).relative_path();
        const std::optional<double> limit = directoryLimit(dir, version2);
        if (limit && (!tightest || *limit < *tightest)) tightest = limit;
        if (path == "/") break;
        const std::size_t slash = path.find_last_of('/');
        // A last slash at index 0 means the parent is the root itself, for example "/a" becomes
        // "/".
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return tightest;
}

// The fourth field of loadavg: tasks running or ready to run, over all tasks (0: not read).
struct MachineLoad {
    int running = 0;
    int tasks = 0;
};

std::optional<MachineLoad> readLoadavg(const std::filesystem::path& proc) {
    std::ifstream in(proc / "loadavg");
    std::string skip;
    MachineLoad load;
    char slash = 0;
    // A loadavg line reads like "0.10 0.20 0.30 2/345 6789", which gives running 2 and tasks 345.
    // A count below 1 cannot be right (this thread is running), so the reading is dropped.
    if (!(in >> skip >> skip >> skip >> load.running >> slash) || slash != '/' || load.running < 1) return std::nullopt;
    // Tasks is left at 0 when missing, which threadsNow takes as no scan possible.
    if (!(in >> load.tasks)) load.tasks = 0;
    return load;
}

int onlineCpuCount() {
    const long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    // 0 when sysconf fails or the count does not fit an int; confinedToCpuSet then never sees
    // confinement.
    return cpus > 0 && cpus < std::numeric_limits<int>::max() ? int(cpus) : 0;
}

// Whether the affinity mask leaves out some online CPU (taskset, a cgroup cpuset).
bool confinedToCpuSet(const LoadSources& sources) {
    const long cpus = std::count(sources.view.cpus.begin(), sources.view.cpus.end(), true);
    // An empty mask (unreadable) or an unknown online count reads as not confined.
    return cpus > 0 && cpus < sources.onlineCpus;
}

}  // namespace

ThreadChoice chooseThreadCount(const char* setting, int usableCpus) {
    // Every count below is at least 1, so the bound is at least 4 and a warning never names 0
    // CPUs.
    usableCpus = std::max(1, usableCpus);
    ThreadChoice choice;
    choice.threads = usableCpus;
    if (setting == nullptr) return choice;
    const std::string_view text(setting);
    const long bound = long(kThreadsPerCpuBound) * usableCpus;
    // An empty setting, a sign, a space or any non-digit fails; leading zeros pass ("007" is 7).
    bool digits = !text.empty();
    long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            digits = false;
            break;
        }
        // Saturates past the bound: any larger number gets the same answer.
        if (value <= bound) value = value * 10 + (c - '0');
    }
    // A rejected setting keeps the default (threads = usable CPUs) and leaves fixed false.
    if (!digits || value < 1) {
        choice.warning = "Warning: KESTRELON_THREADS=" + shown(text) +
                         " is not a whole number of at least 1; the default is used instead (up to " +
                         plural(usableCpus, "thread") + ").\n";
        return choice;
    }
    choice.fixed = true;
    if (value > bound) {
        choice.threads = int(bound);
        choice.warning = "Warning: KESTRELON_THREADS=" + shown(text) + " is more than " +
                         std::to_string(kThreadsPerCpuBound) + " times the " + plural(usableCpus, "CPU") +
                         " this process may use; at most " + plural(int(bound), "thread") +
                         (bound == 1 ? " is" : " are") + " used instead.\n";
        return choice;
    }
    choice.threads = int(value);
    return choice;
}

std::optional<int> cgroupCpuLimit(std::string_view procSelfCgroup, const std::filesystem::path& root) {
    std::optional<double> tightest;
    std::istringstream lines{std::string(procSelfCgroup)};
    for (std::string line; std::getline(lines, line);) {
        // hierarchy-id:controller-list:path
        const std::size_t first = line.find(':');
        // Lines without two colons are skipped.
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        const std::string id = line.substr(0, first);
        const std::string controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = std::string_view(line).substr(second + 1);
        std::vector<std::filesystem::path> mounts;
        bool version2 = false;
        // A version 2 line is "0::/path". It is looked up both at the root and under "unified",
        // for hybrid layouts.
        if (id == "0" && controllers.empty()) {
            version2 = true;
            mounts = {root, root / "unified"};
        } else {
            bool cpu = false;
            std::istringstream names(controllers);
            for (std::string name; std::getline(names, name, ',');) cpu = cpu || name == "cpu";
            if (!cpu) continue;
            mounts = {root / controllers, root / "cpu"};
        }
        for (const std::filesystem::path& mount : mounts) {
            const std::optional<double> limit = pathLimit(mount, path, version2);
            if (limit && (!tightest || *limit < *tightest)) tightest = limit;
        }
    }
    if (!tightest) return std::nullopt;
    // Rounds up so a fractional quota still gets a thread: 1.5 gives 2, and 0.2 gives 1. Huge
    // quotas are capped at INT_MAX before the int conversion.
    const double cpus = std::ceil(*tightest);
    return cpus >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : std::max(1, int(cpus));
}

std::vector<bool> affinityCpus() {
    std::vector<bool> cpus;
    bool tooSmall = true;
    // sched_getaffinity fails with EINVAL when the mask is smaller than the kernel's. The size is
    // then multiplied by 4, up to kLargestCpuMask. Any other failure, or a failed allocation, ends
    // the loop with whatever was found, possibly nothing.
    for (int size = CPU_SETSIZE; size <= kLargestCpuMask && tooSmall; size *= 4) {
        cpu_set_t* mask = CPU_ALLOC(size);
        if (mask == nullptr) break;
        const std::size_t bytes = CPU_ALLOC_SIZE(size);
        tooSmall = false;
        if (sched_getaffinity(0, bytes, mask) == 0) {
            for (int cpu = 0; cpu < size; ++cpu) {
                if (!CPU_ISSET_S(cpu, bytes, mask)) continue;
                // The vector grows only to the highest allowed CPU plus one, so its size is not
                // the number of CPUs.
                cpus.resize(std::size_t(cpu) + 1);
                cpus[std::size_t(cpu)] = true;
            }
        } else {
            tooSmall = errno == EINVAL;
        }
        CPU_FREE(mask);
    }
    return cpus;
}

int usableCpuCount() {
    const std::vector<bool> mask = affinityCpus();
    int cpus = int(std::count(mask.begin(), mask.end(), true));
    // With no readable mask, the hardware thread count stands in, at least 1.
    if (cpus == 0) cpus = int(std::max(1u, std::thread::hardware_concurrency()));
    if (const std::optional<std::string> text = fileText("/proc/self/cgroup")) {
        // A cgroup quota can be lower than the mask. For example, 8 CPUs in the mask with cpu.max
        // "150000 100000" gives 2.
        if (const std::optional<int> limit = cgroupCpuLimit(*text, "/sys/fs/cgroup")) cpus = std::min(cpus, *limit);
    }
    return std::max(1, cpus);
}

int threadsForIdleCpus(int maximum, int usableCpus, int runnable) {
    // The 1 removed is the calling thread itself. With 8 usable CPUs and 3 runnable, the other 2
    // leave 6. The result is then kept between 1 and maximum.
    const int others = std::max(0, runnable - 1);
    return std::clamp(usableCpus - others, 1, std::max(1, maximum));
}

int threadsUnderLoad(const ThreadChoice& choice, int usableCpus, std::optional<int> runnable) {
    // An exact choice, or unknown load, takes the ceiling unchanged.
    if (choice.exact || !runnable) return choice.threads;
    return threadsForIdleCpus(choice.threads, usableCpus, *runnable);
}

LoadReading threadsNow(const ThreadChoice& choice, int usableCpus, const LoadSources& sources, CpuSetScan& lastScan,
                       std::chrono::steady_clock::time_point now) {
    const std::optional<MachineLoad> load = readLoadavg(sources.view.proc);
    if (!load) return {threadsUnderLoad(choice, usableCpus, std::nullopt), std::nullopt};
    // Awake pool workers are this run's own load, not others', so they are taken off the machine's
    // running count.
    int runnable = load->running - sources.awakeWorkers;
    // Only idle CPUs fewer than both the ceiling and the usable CPUs change the threads taken
    // or the pool's waits; on an idle machine, or one not confined, nothing more is read.
    if (threadsForIdleCpus(usableCpus, usableCpus, runnable) < std::min(choice.threads, usableCpus) &&
        load->tasks > 0 && confinedToCpuSet(sources)) {
        using std::chrono::steady_clock;
        // The cached count is reused for at least kScanReuse after the call's `now`, or for 50
        // times the last scan's cost if that is longer. A 2 ms scan is reused for 100 ms. A
        // nullopt result is reused the same way.
        if (!lastScan.done ||
            now - lastScan.at >= std::max<steady_clock::duration>(kScanReuse, kScanCostShare * lastScan.cost)) {
            // Tasks counted at one moment, not busy time (/proc/stat) over a window: that moves
            // in 10 ms ticks, and the first reading, at the library read, comes a few
            // milliseconds after the start with nothing before it to measure over.
            const steady_clock::time_point start = steady_clock::now();
            lastScan.runnable = runnableOnCpuSet(sources.view, load->tasks);
            lastScan.cost = steady_clock::now() - start;
            lastScan.at = now;
            lastScan.done = true;
        }
        // The scan counts only other tasks, so 1 is added back for this thread.
        if (lastScan.runnable) runnable = 1 + *lastScan.runnable;
    }
    return {threadsUnderLoad(choice, usableCpus, runnable), threadsForIdleCpus(usableCpus, usableCpus, runnable)};
}

int runThreadsNow() {
    const ThreadChoice& choice = runThreadChoice();
    // A single-thread choice never reads the load or touches the pool.
    if (choice.threads <= 1) return 1;
    // These statics are set up once per process. The mutex below serialises every later use of
    // `sources` and `lastScan` between threads calling at once.
    static const int usable = usableCpuCount();
    static LoadSources sources{CpuSetView{"/proc", affinityCpus(), 0}, onlineCpuCount(), 0};
    static CpuSetScan lastScan;
    static std::mutex readingMutex;
    const std::lock_guard<std::mutex> lock(readingMutex);
    ThreadPool& pool = sharedThreadPool();
    // The id and the awake-worker count are taken on each call, under the lock, before the
    // reading.
    sources.view.pid = int(getpid());
    sources.awakeWorkers = pool.awakeWorkers();
    const LoadReading reading = threadsNow(choice, usable, sources, lastScan, std::chrono::steady_clock::now());
    // The pool is told the idle CPUs only when the load could be read.
    if (reading.idleCpus) pool.noteIdleCpus(*reading.idleCpus);
    return reading.threads;
}

ThreadChoice environmentThreadChoice(int usableCpus) {
    ThreadChoice choice = chooseThreadCount(std::getenv("KESTRELON_THREADS"), usableCpus);
    // Exact is read even when the thread setting was rejected, so it also pins the default count.
    choice.exact = switchedOn("KESTRELON_EXACT_THREADS");
    return choice;
}

const ThreadChoice& runThreadChoice() {
    // The static initialiser runs once, and is thread-safe, so the environment is read and the
    // warning printed at most once.
    static const ThreadChoice choice = [] {
        ThreadChoice c = environmentThreadChoice(usableCpuCount());
        if (!c.warning.empty()) {
            // Standard output is flushed first, so the warning comes after anything already
            // printed there.
            std::cout.flush();
            std::cerr << c.warning << std::flush;
        }
        return c;
    }();
    return choice;
}

}  // namespace kestrelon
