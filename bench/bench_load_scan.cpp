// Times what a thread-count reading costs on this machine: the usual one (loadavg alone, as
// for a run not confined to a CPU set) and the scan of every task's stat file that a confined
// run makes when the machine is busy, per scan and per task.
//
// Usage (from the repository root):
//   bench_load_scan [--scans N]
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "cpu_set_load.h"
#include "parallel.h"

namespace {

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

int machineTasks() {
    std::ifstream in("/proc/loadavg");
    std::string skip;
    int running = 0;
    int tasks = 0;
    char slash = 0;
    in >> skip >> skip >> skip >> running >> slash >> tasks;
    return tasks;
}

}  // namespace

int main(int argc, char** argv) {
    int scans = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--scans" && i + 1 < argc) {
            scans = std::max(1, std::atoi(argv[++i]));
        } else {
            std::cerr << "usage: bench_load_scan [--scans N]\n";
            return 2;
        }
    }
    // The last half of the CPUs as the set, as a confined run would have it.
    std::vector<bool> cpus = kestrelon::affinityCpus();
    const std::size_t half = cpus.size() / 2;
    for (std::size_t cpu = 0; cpu < half; ++cpu) cpus[cpu] = false;
    const kestrelon::CpuSetView view{"/proc", cpus, int(getpid())};

    std::vector<double> usual;
    std::vector<double> scan;
    int tasks = 0;
    int found = 0;
    int unavailable = 0;
    for (int i = 0; i < scans; ++i) {
        const Clock::time_point a = Clock::now();
        tasks = machineTasks();
        const Clock::time_point b = Clock::now();
        const std::optional<int> runnable = kestrelon::runnableOnCpuSet(view, tasks);
        const Clock::time_point c = Clock::now();
        usual.push_back(microseconds(b - a));
        scan.push_back(microseconds(c - b));
        if (runnable) {
            found = *runnable;
        } else {
            ++unavailable;
        }
    }
    const double perScan = median(scan);
    std::cout << std::fixed << std::setprecision(1) << scans << " readings, " << tasks << " tasks on the machine\n"
              << "  loadavg alone (the usual reading): " << median(usual) << " us\n"
              << "  scan of every task's stat file:    " << perScan << " us (" << std::setprecision(2)
              << perScan / std::max(1, tasks) << " us a task)\n"
              << "  readings between scans at most:    one scan every "
              << std::max(double(kestrelon::kScanReuse.count()), kestrelon::kScanCostShare * perScan / 1000.0)
              << " ms\n"
              << "  last count: " << found << " runnable on the last half of the CPUs; " << unavailable
              << " scan(s) fell back (tasks unseen)\n";
    return 0;
}
