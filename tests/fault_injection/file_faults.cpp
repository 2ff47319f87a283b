// Fault injection for the test copy of the program: linked with --wrap over rename, linkat,
// open and flock, it fails one of those calls, holds it until a file appears, or sends the
// process a signal right after one succeeds, as KESTRELON_FAULT asks. The program itself is
// never linked with it.
//
// KESTRELON_FAULT="<call>:<text>:<action>[,<call>:<text>:<action>...]", the first that fits acting
//   call    rename, link, create (an open that creates a file) or lock (an flock)
//   text    the call acts only on a path containing this text (rename and link: the new
//           name; create: the file's name; lock: the locked file's or directory's whole
//           path, as /proc shows it)
//   action  "fail": the call fails and does nothing (ENOLCK for lock, as on a file system
//           without locks; EIO for the others); "once<file>": the call is made once that
//           file exists (its path without a colon), so that a test holds the run just before
//           the call for exactly as long as it needs; a signal number: the call is
//           made, then that signal is sent to the process (any thread that does not hold it
//           back may take it) and the caller waits a moment, so a thread that can take it
//           does so before the caller goes on.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern "C" {
int __real_rename(const char* from, const char* to);
int __real_linkat(int fromDir, const char* from, int toDir, const char* to, int flags);
int __real_open(const char* path, int flags, ...);
int __real_flock(int fd, int operation);
}

namespace {

enum class Call { Rename, Link, Create, Lock };

struct Fault {
    Call call = Call::Rename;
    std::string text;
    int signal = 0;       // with nothing awaited, 0: fail the call
    std::string awaited;  // not empty: make the call once this file exists
};

// Reads one "<call>:<text>:<action>"; false when it is not one.
bool parseFault(const std::string& spec, Fault& fault) {
    const std::size_t first = spec.find(':');
    const std::size_t last = spec.rfind(':');
    if (first == std::string::npos || first == last) return false;
    const std::string call = spec.substr(0, first);
    const std::string action = spec.substr(last + 1);
    if (call == "rename") {
        fault.call = Call::Rename;
    } else if (call == "link") {
        fault.call = Call::Link;
    } else if (call == "create") {
        fault.call = Call::Create;
    } else if (call == "lock") {
        fault.call = Call::Lock;
    } else {
        return false;
    }
    fault.text = spec.substr(first + 1, last - first - 1);
    if (action == "fail") return true;
    if (action.rfind("once", 0) == 0) {
        fault.awaited = action.substr(4);
        return !fault.awaited.empty();
    }
    fault.signal = std::atoi(action.c_str());
    return fault.signal > 0;
}

std::vector<Fault> parseFaults() {
    std::vector<Fault> faults;
    const char* setting = std::getenv("KESTRELON_FAULT");
    if (setting == nullptr) return faults;
    const std::string list(setting);
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        Fault fault;
        if (parseFault(list.substr(start, end - start), fault)) faults.push_back(fault);
        start = end + 1;
    }
    return faults;
}

// The fault for this call on this path, or nullptr.
const Fault* faultFor(Call call, const char* path) {
    static const std::vector<Fault> faults = parseFaults();
    if (path == nullptr) return nullptr;
    for (const Fault& fault : faults) {
        if (fault.call == call && std::strstr(path, fault.text.c_str()) != nullptr) return &fault;
    }
    return nullptr;
}

// Long enough for a sleeping worker to be woken and run a handler.
constexpr long kSignalWaitMilliseconds = 300;

void sleepFor(long milliseconds) {
    timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

// A test that never makes the file must not leave the run waiting for ever.
constexpr long kAwaitMilliseconds = 120'000;

void awaitFile(const std::string& path) {
    for (long waited = 0; waited < kAwaitMilliseconds && ::access(path.c_str(), F_OK) != 0; ++waited) sleepFor(1);
}

void signalAndWait(int signal) {
    ::kill(::getpid(), signal);
    sleepFor(kSignalWaitMilliseconds);
}

// Fails the call (`made` not run), holds it, or makes it and then signals, as `fault` says.
template <class Made>
int inject(const Fault& fault, const Made& made) {
    if (!fault.awaited.empty()) {
        awaitFile(fault.awaited);
        return made();
    }
    if (fault.signal == 0) {
        errno = fault.call == Call::Lock ? ENOLCK : EIO;
        return -1;
    }
    const int result = made();
    const int error = errno;
    signalAndWait(fault.signal);
    errno = error;
    return result;
}

}  // namespace

extern "C" int __wrap_rename(const char* from, const char* to) {
    const auto made = [&] { return __real_rename(from, to); };
    const Fault* fault = faultFor(Call::Rename, to);
    return fault ? inject(*fault, made) : made();
}

extern "C" int __wrap_linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    const auto made = [&] { return __real_linkat(fromDir, from, toDir, to, flags); };
    const Fault* fault = faultFor(Call::Link, to);
    return fault ? inject(*fault, made) : made();
}

extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0) {
        va_list rest;
        va_start(rest, flags);
        mode = static_cast<mode_t>(va_arg(rest, int));
        va_end(rest);
    }
    const auto made = [&] { return __real_open(path, flags, mode); };
    const Fault* fault = (flags & O_CREAT) != 0 ? faultFor(Call::Create, path) : nullptr;
    return fault ? inject(*fault, made) : made();
}

extern "C" int __wrap_flock(int fd, int operation) {
    const auto made = [&] { return __real_flock(fd, operation); };
    // The locked file's or directory's path, as the descriptor's entry in /proc shows it.
    char path[4096] = {};
    const std::string entry = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(entry.c_str(), path, sizeof path - 1);
    const Fault* fault = length > 0 ? faultFor(Call::Lock, path) : nullptr;
    return fault ? inject(*fault, made) : made();
}
