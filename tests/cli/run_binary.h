// Runs the real kestrelon binary in a directory with given arguments and captures its
// standard output, standard error and exit status (no shell involved).
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Starts a program in a given directory with this process's environment, waits for it, and returns
// its exit status plus the text it wrote to standard output and standard error. The child's two
// streams go to the files .stdout and .stderr in the working directory; they are read back once
// the child ends and then deleted. Because those names are fixed, two runs in one directory must
// not overlap. runBinary starts the child with posix_spawn, while runBinaryWithMemoryLimit forks
// so that the child can cap its own memory before exec.
extern char** environ;

namespace kestrelon::testing {

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the process did not exit normally
};

// A file that cannot be opened gives an empty string rather than an error.
inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// A fresh, empty directory under the test work area, unique to `name`.
inline std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KESTRELON_WORK_DIR) / name;
    // Clearing first keeps files left by an earlier run from passing a later check.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Runs `binary` with `args` (program name excluded) in `workDir`.
inline RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                           const std::filesystem::path& workDir) {
    const std::filesystem::path outPath = workDir / ".stdout";
    const std::filesystem::path errPath = workDir / ".stderr";
    std::vector<std::string> argvStore{binary};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // The pointers refer into argvStore's strings, so argvStore must stay alive until the spawn is
    // done.
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The file actions run in the order added, so the two opens happen before this change of
    // directory; outPath and errPath already include workDir, so they name the same files either
    // way.
    posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    RunResult result;
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // If the spawn fails, status stays -1 and both streams are empty.
    if (rc != 0) return result;
    int wstatus = 0;
    // A wait cut short by a signal is retried; any other failure returns status -1 and leaves the
    // capture files on disk.
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return result;
    }
    // A child killed by a signal keeps status -1.
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

// As runBinary, with the child's address space limited to `bytes`.
inline RunResult runBinaryWithMemoryLimit(const std::string& binary,
                                          const std::vector<std::string>& args,
                                          const std::filesystem::path& workDir,
                                          unsigned long long bytes) {
    const std::filesystem::path outPath = workDir / ".stdout";
    const std::filesystem::path errPath = workDir / ".stderr";
    std::vector<std::string> argvStore{binary};
    argvStore.insert(argvStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argvStore) argv.push_back(a.data());
    argv.push_back(nullptr);
    RunResult result;
    const pid_t pid = fork();
    if (pid < 0) return result;
    // Only the child takes the limit, so the test process keeps its own address space.
    if (pid == 0) {
        const rlimit limit{bytes, bytes};
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Every setup failure exits with 127, which a caller cannot tell apart from a failed
        // execv.
        if (setrlimit(RLIMIT_AS, &limit) != 0 || chdir(workDir.c_str()) != 0 || out < 0 ||
            err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execv(binary.c_str(), argv.data());
        _exit(127);
    }
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
    result.out = slurp(outPath);
    result.err = slurp(errPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return result;
}

// This runs with no memory limit and no other options.
inline RunResult runKestrelon(const std::vector<std::string>& args,
                              const std::filesystem::path& workDir) {
    return runBinary(KESTRELON_BINARY, args, workDir);
}

}  // namespace kestrelon::testing
