// A file descriptor closed on every path out, and a read that retries when interrupted.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <utility>

namespace kestrelon {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to a new owner (fdopendir, say); this one closes nothing then.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// read() that retries when interrupted; -1 on an error.
inline ssize_t readSome(int fd, char* into, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, into, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

}  // namespace kestrelon
