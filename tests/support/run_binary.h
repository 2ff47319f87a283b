// Runs the real kestrelon binary in a directory with given arguments and captures its
// standard output, standard error and exit status (no shell involved).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/files.h"

namespace kestrelon::testing {

// The identity an unprivileged child takes (user and group nobody).
inline constexpr uid_t kNobody = 65534;

using testing_support::slurp;
using testing_support::writeText;

struct RunResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when the process did not exit normally
    int signal = 0;   // the signal that ended the process, or 0
};

// A fresh, empty directory under the test work area, unique to `name`.
inline std::filesystem::path freshDir(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(KESTRELON_WORK_DIR) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

struct RunOptions {
    // When > 0 the child may write no file larger than this many bytes. A write beyond
    // fails with EFBIG, or, with fileSizeSignal, raises SIGXFSZ at its default action
    // (as under a shell's `ulimit -f`).
    long fileSizeLimit = 0;
    bool fileSizeSignal = false;
    // When >= 0, standard output is closed for reading once this many bytes have
    // arrived, as `| head -c N` does; 0 closes it before the child starts.
    long closeStdoutAfter = -1;
    // When not empty, standard output (a one-page pipe) is read only until this text
    // has arrived. Once the unread bytes leave less room than stallRoom, or the child
    // is seen waiting in a write to standard output, it is killed with SIGKILL.
    std::string killWhenStdoutFullAfter = {};
    std::size_t stallRoom = 1;
    // When > 0 the child's address space is limited to this many bytes.
    unsigned long long addressSpaceLimit = 0;
    // Run as user nobody when the tests run as root, so that file permissions bind.
    bool unprivileged = false;
    // Start the child with every real-time signal blocked, as a caller's inherited mask may.
    bool blockRealTimeSignals = false;
    // When >= 0, the child's file-creation mask (as a shell's `umask`).
    int fileCreationMask = -1;
    // NAME=VALUE settings added to (or replacing those of) the test's own environment.
    std::vector<std::string> environment = {};
    // Told the child's process id (or -1 when it could not be started) right after the
    // fork, for a test that watches or signals the run while it goes on.
    std::function<void(pid_t)> started = {};
};

// True when the process sits in a write to its standard output (system call 1 on
// descriptor 1): the pipe has no room left for that write. The room depends on how the
// reader's reads fell within the pipe's page, so the byte count alone cannot tell.
inline bool blockedWritingStdout(pid_t pid) {
    std::ifstream syscall("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, descriptor;
    return syscall >> number >> descriptor && number == "1" && descriptor == "0x1";
}

// Runs `binary` with `args` (program name excluded) in `workDir`, its streams captured
// through pipes that are drained together so neither can fill up and stall the child.
inline RunResult runBinary(const std::string& binary, const std::vector<std::string>& args,
                           const std::filesystem::path& workDir, RunOptions options = {}) {
    RunResult result;
    int outPipe[2], errPipe[2];
    // Closed on exec, so that a child that another thread of the test starts meanwhile does not
    // keep this run's pipes open, and its reader waiting for their end, as long as it lives.
    if (pipe2(outPipe, O_CLOEXEC) != 0) return result;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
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
    std::vector<std::string> ownedEnvironment = options.environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string setting(*e);
        const std::string name = setting.substr(0, setting.find('='));
        bool replaced = false;
        for (const std::string& own : options.environment) replaced = replaced || own.rfind(name + "=", 0) == 0;
        if (!replaced) ownedEnvironment.push_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& e : ownedEnvironment) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::size_t pipeCapacity = 0;
    if (!options.killWhenStdoutFullAfter.empty()) {
        const int size = fcntl(outPipe[0], F_SETPIPE_SZ, 4096);
        if (size > 0) pipeCapacity = static_cast<std::size_t>(size);
    }
    // Closed before the fork, so that no write of the child can find a reader.
    if (options.closeStdoutAfter == 0) {
        close(outPipe[0]);
        outPipe[0] = -1;
    }

    const pid_t child = fork();
    if (child != 0 && options.started) options.started(child);
    if (child == 0) {
        if (chdir(workDir.c_str()) != 0) _exit(120);
        if (dup2(outPipe[1], 1) < 0 || dup2(errPipe[1], 2) < 0) _exit(121);
        if (outPipe[0] >= 0) close(outPipe[0]);
        close(errPipe[0]);
        close(outPipe[1]);
        close(errPipe[1]);
        const rlimit noCore{0, 0};  // a child ended by a signal leaves no core file
        setrlimit(RLIMIT_CORE, &noCore);
        if (options.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, options.fileSizeSignal ? SIG_DFL : SIG_IGN);
            const auto bytes = static_cast<rlim_t>(options.fileSizeLimit);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(122);
        }
        if (options.addressSpaceLimit > 0) {
            const auto bytes = static_cast<rlim_t>(options.addressSpaceLimit);
            const rlimit limit{bytes, bytes};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(125);
        }
        if (options.fileCreationMask >= 0) ::umask(static_cast<mode_t>(options.fileCreationMask));
        if (options.blockRealTimeSignals) {
            sigset_t realTime;
            sigemptyset(&realTime);
            for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) sigaddset(&realTime, s);
            sigprocmask(SIG_BLOCK, &realTime, nullptr);
        }
        if (options.unprivileged && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(124);
        execve(argv[0], argv.data(), envp.data());
        _exit(123);
    }
    close(outPipe[1]);
    close(errPipe[1]);
    if (child < 0) {
        if (outPipe[0] >= 0) close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = outPipe[0] >= 0 ? 2 : 1;
    bool stdoutHeld = false;  // left unread until the child is killed
    bool held = false;        // the hold happens once
    int status = 0;
    bool reaped = false;
    char buffer[65536];
    while (open > 0) {
        if (stdoutHeld && !reaped) {
            int queued = 0;
            const bool full = ioctl(outPipe[0], FIONREAD, &queued) == 0 &&
                              static_cast<std::size_t>(queued) + options.stallRoom > pipeCapacity;
            if (full || blockedWritingStdout(child)) {
                kill(child, SIGKILL);
                stdoutHeld = false;
                fds[0].fd = outPipe[0];
            } else if (waitpid(child, &status, WNOHANG) == child) {
                reaped = true;
                stdoutHeld = false;
                fds[0].fd = outPipe[0];
            }
        }
        if (poll(fds, 2, stdoutHeld ? 1 : -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int k = 0; k < 2; ++k) {
            if (fds[k].fd < 0 || fds[k].revents == 0) continue;
            // Until the hold, standard output is read a byte at a time, so that reading
            // stops exactly after the awaited text and the room left in the pipe (where
            // the child stalls) does not depend on how the reads happened to fall.
            const bool awaiting = k == 0 && !held && !options.killWhenStdoutFullAfter.empty();
            const ssize_t n = read(fds[k].fd, buffer, awaiting ? 1 : sizeof buffer);
            if (n > 0) {
                sinks[k]->append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && errno == EINTR) {
                continue;
            } else {
                close(fds[k].fd);
                fds[k].fd = -1;
                --open;
                continue;
            }
            if (k == 0 && options.closeStdoutAfter > 0 &&
                result.out.size() >= static_cast<std::size_t>(options.closeStdoutAfter)) {
                close(fds[0].fd);
                fds[0].fd = -1;
                --open;
            } else if (k == 0 && !held && !options.killWhenStdoutFullAfter.empty() && pipeCapacity > 0 &&
                       result.out.ends_with(options.killWhenStdoutFullAfter)) {
                stdoutHeld = held = true;
                fds[0].fd = -1;  // poll skips it while it fills
            }
        }
    }
    for (const pollfd& p : fds) {
        if (p.fd >= 0) close(p.fd);
    }
    if (stdoutHeld) close(outPipe[0]);
    while (!reaped && waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return result;
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

// As runBinary, with the child's address space limited to `bytes`.
inline RunResult runBinaryWithMemoryLimit(const std::string& binary, const std::vector<std::string>& args,
                                          const std::filesystem::path& workDir, unsigned long long bytes) {
    RunOptions options;
    options.addressSpaceLimit = bytes;
    return runBinary(binary, args, workDir, options);
}

inline RunResult runKestrelon(const std::vector<std::string>& args, const std::filesystem::path& workDir,
                              RunOptions options = {}) {
    return runBinary(KESTRELON_BINARY, args, workDir, options);
}

// As runKestrelon, with the test copy of the program that injects the fault
// KESTRELON_FAULT describes (tests/fault_injection/file_faults.cpp).
inline RunResult runKestrelonWithFault(const std::string& fault, const std::vector<std::string>& args,
                                       const std::filesystem::path& workDir, RunOptions options = {}) {
    options.environment.push_back("KESTRELON_FAULT=" + fault);
    return runBinary(KESTRELON_BINARY_WITH_FAULTS, args, workDir, options);
}

}  // namespace kestrelon::testing
