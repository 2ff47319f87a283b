// Fault injection for the test copy of the program: linked with --wrap over rename, linkat and
// open, it fails one of those calls, or sends the process a signal right after one succeeds,
// as KESTRELON_FAULT asks. The program itself is never linked with it.
//
// KESTRELON_FAULT="<call>:<text>:<action>[,<call>:<text>:<action>...]", the first that fits acting
//   call    rename, link or create (an open that creates a file)
//   text    the call acts only on a path containing this text (rename and link: the new
//           name; create: the file's name)
//   action  "fail": the call fails with EIO and does nothing; a signal number: the call is
//           made, then that signal is sent to the process (any thread that does not hold it
//           back may take it) and the caller waits a moment, so a thread that can take it
//           does so before the caller goes on.
#include <fcntl.h>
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
}

namespace {

enum class Call { Rename, Link, Create };

struct Fault {
    Call call = Call::Rename;
    std::string text;
    int signal = 0;  // 0: fail the call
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
    } else {
        return false;
    }
    fault.text = spec.substr(first + 1, last - first - 1);
    fault.signal = action == "fail" ? 0 : std::atoi(action.c_str());
    return action == "fail" || fault.signal > 0;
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
constexpr long kSignalWaitNanoseconds = 300'000'000;

void signalAndWait(int signal) {
    ::kill(::getpid(), signal);
    timespec wait{0, kSignalWaitNanoseconds};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {}
}

// Fails the call (`made` not run) or makes it and then signals, as `fault` says.
template <class Made>
int inject(const Fault& fault, const Made& made) {
    if (fault.signal == 0) {
        errno = EIO;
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
