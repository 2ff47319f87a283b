// The load on a CPU set: how many tasks of other processes are ready to run on the CPUs a run
// is confined to, counted from the stat file of every task under /proc, for a run whose CPUs
// may be idle while the rest of the machine is busy.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrelon {

// What a task's stat line says about where it runs.
struct TaskState {
    char state = '?';    // 'R' when running or ready to run
    int processor = -1;  // the CPU it runs on or waits for (field 39)
    long threads = 0;    // the threads of its process (field 20)
};

// The fields of one /proc/<pid>/stat line, read after the last ')': the command name before
// it may hold spaces and parentheses of its own. nullopt when the line is cut short.
std::optional<TaskState> parseTaskStat(std::string_view line);

// Where to count and for whom: a /proc tree (the real one, or one a test writes), the CPUs of
// the set by number, and the process whose own tasks are not counted.
struct CpuSetView {
    std::filesystem::path proc = "/proc";
    std::vector<bool> cpus;
    int pid = 0;
};

// The tasks in state R of every process but `view.pid` whose CPU lies in `view.cpus`. The count
// stands only when the scan saw about every task of the machine: those it read, with the
// process's own, are within kUnseenTaskSlack of `machineTasks` (the total in /proc/loadavg).
// Otherwise (/proc hidden in part, as with hidepid or in a PID namespace, or unreadable):
// nullopt. A scan costs a few microseconds a task.
std::optional<int> runnableOnCpuSet(const CpuSetView& view, int machineTasks);

// Tasks that start or end during a scan make its total differ from loadavg's by a few; a hidden
// /proc hides far more (every kernel thread at least). The slack is this many tasks, or one in
// kUnseenTaskShare of the total if more.
constexpr int kUnseenTaskSlack = 8;
constexpr int kUnseenTaskShare = 32;

}  // namespace kestrelon
