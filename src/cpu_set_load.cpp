// The load on a CPU set, counted task by task from /proc.
#include "cpu_set_load.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>
#include <utility>

#include "file_descriptor.h"

namespace kestrelon {

namespace {

// A stat line is some 300 bytes; the fields read come well within this even for the longest.
using StatBuffer = std::array<char, 1024>;

// Token positions after the command name's ')': the state is field 3 of the line.
constexpr int kStateToken = 0;
constexpr int kThreadsToken = 20 - 3;
constexpr int kProcessorToken = 39 - 3;

struct CloseDirectory {
    void operator()(DIR* dir) const { closedir(dir); }
};
using Directory = std::unique_ptr<DIR, CloseDirectory>;

// The directory `name` below the directory `parent` (AT_FDCWD: the working directory).
Directory openDirectory(int parent, const char* name) {
    Descriptor fd(openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return nullptr;
    Directory dir(fdopendir(fd.get()));
    if (dir) fd.release();
    return dir;
}

bool isNumber(const char* name) {
    if (*name == '\0') return false;
    for (; *name != '\0'; ++name) {
        if (*name < '0' || *name > '9') return false;
    }
    return true;
}

// The start of the file `name` below the directory `parent`, in `buffer`; empty when unreadable.
std::string_view readStart(int parent, const char* name, StatBuffer& buffer) {
    const Descriptor fd(openat(parent, name, O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    std::size_t size = 0;
    while (size < buffer.size()) {
        const ssize_t got = readSome(fd.get(), buffer.data() + size, buffer.size() - size);
        if (got <= 0) break;
        size += std::size_t(got);
    }
    return {buffer.data(), size};
}

struct ScanCounts {
    int seen = 0;
    int runnable = 0;
};

void count(const TaskState& task, const std::vector<bool>& cpus, ScanCounts& counts) {
    ++counts.seen;
    if (task.state == 'R' && task.processor >= 0 && std::size_t(task.processor) < cpus.size() &&
        cpus[std::size_t(task.processor)]) {
        ++counts.runnable;
    }
}

// Each thread of a process with several: its own state and CPU.
void countThreads(int proc, const std::string& pid, const std::vector<bool>& cpus, ScanCounts& counts) {
    const Directory tasks = openDirectory(proc, (pid + "/task").c_str());
    if (!tasks) return;
    StatBuffer buffer;
    std::string path;
    while (const dirent* entry = readdir(tasks.get())) {
        if (!isNumber(entry->d_name)) continue;
        path.assign(entry->d_name).append("/stat");
        if (const std::optional<TaskState> task = parseTaskStat(readStart(dirfd(tasks.get()), path.c_str(), buffer))) {
            count(*task, cpus, counts);
        }
    }
}

// The process's own tasks, which the scan passes over: its threads, or 1 if they cannot be listed.
int ownTasks(int proc, const std::string& pid) {
    const Directory tasks = openDirectory(proc, (pid + "/task").c_str());
    if (!tasks) return 1;
    int n = 0;
    while (const dirent* entry = readdir(tasks.get())) n += isNumber(entry->d_name) ? 1 : 0;
    return std::max(1, n);
}

}  // namespace

std::optional<TaskState> parseTaskStat(std::string_view line) {
    const std::size_t close = line.rfind(')');
    if (close == std::string_view::npos) return std::nullopt;
    TaskState task;
    int token = 0;
    std::size_t pos = close + 1;
    while (token <= kProcessorToken) {
        while (pos < line.size() && line[pos] == ' ') ++pos;
        std::size_t end = pos;
        while (end < line.size() && line[end] != ' ' && line[end] != '\n') ++end;
        if (end == pos) return std::nullopt;
        const char* first = line.data() + pos;
        const char* last = line.data() + end;
        if (token == kStateToken) {
            if (end - pos != 1) return std::nullopt;
            task.state = *first;
        } else if (token == kThreadsToken) {
            if (std::from_chars(first, last, task.threads).ptr != last) return std::nullopt;
        } else if (token == kProcessorToken) {
            if (std::from_chars(first, last, task.processor).ptr != last) return std::nullopt;
        }
        pos = end;
        ++token;
    }
    return task;
}

std::optional<int> runnableOnCpuSet(const CpuSetView& view, int machineTasks) {
    const Directory proc = openDirectory(AT_FDCWD, view.proc.c_str());
    if (!proc) return std::nullopt;
    const int procFd = dirfd(proc.get());
    const std::string own = std::to_string(view.pid);
    ScanCounts counts;
    StatBuffer buffer;
    std::string path;
    while (const dirent* entry = readdir(proc.get())) {
        if (!isNumber(entry->d_name) || own == entry->d_name) continue;
        // A process of one thread: its own stat line is its thread's, so its task folder
        // need not be listed.
        path.assign(entry->d_name).append("/stat");
        const std::optional<TaskState> process = parseTaskStat(readStart(procFd, path.c_str(), buffer));
        if (!process) continue;
        if (process->threads <= 1) {
            count(*process, view.cpus, counts);
        } else {
            countThreads(procFd, entry->d_name, view.cpus, counts);
        }
    }
    const int seen = counts.seen + ownTasks(procFd, own);
    const int slack = std::max(kUnseenTaskSlack, machineTasks / kUnseenTaskShare);
    if (seen + slack < machineTasks) return std::nullopt;
    return counts.runnable;
}

}  // namespace kestrelon
