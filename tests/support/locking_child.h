// A child process that holds a flock on a directory until the object goes: a holder of the
// commit lock that is not the process under test.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "support/run_binary.h"

namespace kestrelon::testing {

struct LockingChildOptions {
    bool shared = false;  // a shared lock instead of an exclusive one
    // As user nobody, who may read the directory but not write in it (the child fails otherwise);
    // root only.
    bool asReader = false;
};

class LockingChild {
public:
    LockingChild(const std::filesystem::path& dir, const LockingChildOptions& options) {
        int ready[2], release[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        if (::pipe2(release, O_CLOEXEC) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        child_ = ::fork();
        if (child_ == 0) {
            // The child keeps only its own pipes: any other descriptor of the test (another run's
            // pipes, made by another thread) would stay open as long as it holds the lock.
            const int low = std::min(ready[1], release[0]);
            const int high = std::max(ready[1], release[0]);
            ::close_range(3, low - 1, 0);
            ::close_range(low + 1, high - 1, 0);
            ::close_range(high + 1, ~0U, 0);
            if (options.asReader) {
                if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(1);
                if (::access(dir.c_str(), W_OK) == 0) _exit(2);  // a writer, not a reader
            }
            const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
            if (fd < 0 || ::flock(fd, options.shared ? LOCK_SH : LOCK_EX) != 0) _exit(3);
            const char held = 'x';
            if (::write(ready[1], &held, 1) != 1) _exit(4);
            char ignored;
            while (::read(release[0], &ignored, 1) != 0 && errno == EINTR) {}
            _exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 0;
        while (::read(ready[0], &held, 1) < 0 && errno == EINTR) {}
        ::close(ready[0]);
        held_ = held == 'x';
    }
    // Lets the child go and waits for it to end, and with it the lock.
    ~LockingChild() {
        if (release_ >= 0) ::close(release_);
        if (child_ > 0) {
            while (::waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {}
        }
    }
    LockingChild(const LockingChild&) = delete;
    LockingChild& operator=(const LockingChild&) = delete;

    bool held() const { return held_; }
    pid_t pid() const { return child_; }

private:
    pid_t child_ = -1;
    int release_ = -1;
    bool held_ = false;
};

}  // namespace kestrelon::testing
