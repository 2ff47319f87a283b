// Runs the real kestrelon binary in a directory with given arguments and captures its
// standard output, standard error and exit status (no shell involved).
#pragma once

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/files.h"

namespace kestrelon::testing {

using testing_support::slurp;
using testing_support::writeText;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the process did not exit normally
};

// A fresh, empty directory under the test work area, unique to `name`.
inline std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KESTRELON_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct RunOptions {
    // When > 0 the child may write no file larger than this many bytes (a write
    // beyond fails with EFBIG instead of raising SIGXFSZ).
    long fileSizeLimit = 0;
    // When > 0 the child's address space is limited to this many bytes.
    unsigned long long addressSpaceLimit = 0;
    // Run as user nobody when the tests run as root, so that file permissions bind.
    bool unprivileged = false;
};

// Runs `binary` with `args` (program name excluded) in `workDir`, its streams captured
// through pipes that are drained together so neither can fill up and stall the child.
inline RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                           const std::filesystem::path& workDir, RunOptions options = {}) {
    RunResult result;
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0) return result;
    if (pipe(errPipe) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return result;
    }
    // Everything the child needs is prepared before the fork.
    std::vector<std::string> owned{binary};
    owned.insert(owned.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : owned) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(120);
        if (dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(121);
        close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        if (options.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const auto bytes = static_cast<rlim_t>(options.fileSizeLimit);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        }
        if (options.addressSpaceLimit > 0) {
            const auto bytes = static_cast<rlim_t>(options.addressSpaceLimit);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        constexpr uid_t nobody = 65534;
        if (options.unprivileged && geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) _exit(124);
        execv(argv[0], argv.data());
        _exit(123);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            const ssize_t n = read(fds[k].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    return result;
}

// As runBinary, with the child's address space limited to `bytes`.
inline RunResult runBinaryWithMemoryLimit(const std::string& binary,
                                          const std::vector<std::string>& args,
                                          const std::filesystem::path& workDir,
                                          unsigned long long bytes) {
    RunOptions options;
    options.addressSpaceLimit = bytes;
    return runBinary(binary, args, workDir, options);
}

inline RunResult runKestrelon(const std::vector<std::string>& args,
                              const std::filesystem::path& workDir, RunOptions options = {}) {
    return runBinary(KESTRELON_BINARY, args, workDir, options);
}

}  // namespace kestrelon::testing
