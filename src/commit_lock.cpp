// The commit lock: a blocking flock on the outputs' directory, marked by the run that holds it, with
// a thread beside the wait that looks for the mark.
#include "commit_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <mutex>
#include <sstream>
#include <thread>

#include "caught_signals.h"
#include "file_descriptor.h"

namespace kestrelon {

namespace {

using Clock = std::chrono::steady_clock;

// How often the waiting run looks for the holder's mark. A run takes its mark two system calls
// after its flock and drops it with the lock, so between runs the lock goes unmarked only for a
// handoff, however loaded the machine: looked for this often, a queue of runs is never taken for a
// holder that is not a run.
constexpr auto kCheckPeriod = std::chrono::milliseconds(100);
// Looks further apart than this (the watching thread kept off the CPU) leave a stretch unwatched:
// the count towards the deadline starts again after it.
constexpr auto kLongestWatchedGap = std::chrono::seconds(1);
// One holder that has kept the run waiting this long is named on standard error.
constexpr auto kNoticeAfter = std::chrono::seconds(1);
// Holders other than runs may never let go (a job that runs the program under `flock` on the
// directory, a user who may only list it holding a shared lock): after this long with no run's
// mark seen, the run commits without the lock rather than stall for ever.
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr long kDeadlineSeconds = std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count();
// How often the watching thread repeats the signal that ends the wait, until the waiting thread
// has left it: a signal that comes just before the thread enters flock would otherwise be lost.
constexpr auto kWakeRepeat = std::chrono::milliseconds(10);

// ---- the mark ----

struct flock markRange(short type, std::uint64_t token) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = 0;
    range.l_len = off_t(token + 1);
    return range;
}

// A token for this hold: the process id with the clock's low bits, so that two runs that hold the
// lock one after the other (even with one process id, from two PID namespaces) differ.
std::uint64_t holdToken() {
    const auto ticks = std::uint64_t(Clock::now().time_since_epoch().count());
    return ((std::uint64_t(::getpid()) << 24) | (ticks & 0xffffff)) & kMaxRunMarkToken;
}

// ---- reading /proc/locks, for the notice ----

// One line of /proc/locks: "<id>: [-> ]<kind> <mode> <access> <pid> <device:inode> <start> <end>",
// a request blocked behind the lock of entry <id> marked by "->" (indented one more place for
// each request it queues behind).
struct LockLine {
    long id = 0;
    bool blocked = false;
    std::string kind;
    long pid = 0;
};

bool parseLockLine(std::string_view line, LockLine& parsed) {
    std::istringstream in{std::string(line)};
    std::string id;
    if (!(in >> id) || id.empty() || id.back() != ':') return false;
    char* end = nullptr;
    parsed.id = std::strtol(id.c_str(), &end, 10);
    if (end != id.c_str() + id.size() - 1) return false;
    std::string word;
    if (!(in >> word)) return false;
    parsed.blocked = word == "->";
    if (parsed.blocked && !(in >> word)) return false;
    parsed.kind = word;
    std::string mode, access;
    return static_cast<bool>(in >> mode >> access >> parsed.pid);
}

// The whole of /proc/locks; empty when it cannot be read. Each read gives whole entries, a lock with
// every request queued behind it, so that an entry always comes from one moment of the table.
std::string readLockTable() {
    const Descriptor fd(::open("/proc/locks", O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    std::string text;
    std::string chunk(std::size_t(1) << 16, '\0');
    for (;;) {
        const ssize_t n = readSome(fd.get(), chunk.data(), chunk.size());
        if (n < 0) return {};
        if (n == 0) return text;
        text.append(chunk, 0, std::size_t(n));
    }
}

// The holder as the notice names it: "process 4242 (flock)" when one reading of the lock table
// shows it, empty otherwise.
std::string holderShown() {
    const std::optional<pid_t> pid = flockBlockerOf(readLockTable(), ::getpid());
    if (!pid) return {};
    const std::string name = processName(*pid);
    return "process " + std::to_string(*pid) + (name.empty() ? "" : " (" + name + ")");
}

// ---- ending the wait ----

// The signal that ends the waiting thread's flock once the watch gives up. Its handler does
// nothing: it is there so that the signal interrupts the call (installed without SA_RESTART)
// instead of ending the process. Installed once and kept, so that no signal still on its way
// when a wait ends meets the default action.
int wakeSignal() { return SIGRTMIN; }

sigset_t wakeSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, wakeSignal());
    return set;
}

extern "C" void onWake(int /*signalNumber*/) {}

void installWakeHandlerOnce() {
    static const bool installed = [] {
        struct sigaction action {};
        action.sa_handler = onWake;
        sigemptyset(&action.sa_mask);
        return ::sigaction(wakeSignal(), &action, nullptr) == 0;
    }();
    (void)installed;
}

}  // namespace

bool takeRunMark(int fd, std::uint64_t token) {
    struct flock mark = markRange(F_RDLCK, std::min(token, kMaxRunMarkToken));
    return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

void dropRunMark(int fd) {
    struct flock mark = markRange(F_UNLCK, kMaxRunMarkToken);
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

std::optional<std::uint64_t> runMarkSeen(int fd) {
    // Whatever would keep a write lock off byte 0 is reported; only a shared open-file-description
    // lock from byte 0 is a run's mark (l_pid -1: no process owns it).
    struct flock probe = markRange(F_WRLCK, 0);
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return std::nullopt;
    if (probe.l_type != F_RDLCK || probe.l_pid != -1 || probe.l_start != 0 || probe.l_len <= 0) return std::nullopt;
    return std::uint64_t(probe.l_len) - 1;
}

std::optional<pid_t> flockBlockerOf(std::string_view procLocks, pid_t waiter) {
    // A lock's entry lists the requests queued behind it right after it, under its number: the
    // holder is the last lock listed before the request.
    std::optional<LockLine> root;
    for (std::size_t start = 0; start < procLocks.size();) {
        std::size_t end = procLocks.find('\n', start);
        if (end == std::string_view::npos) end = procLocks.size();
        LockLine line;
        if (parseLockLine(procLocks.substr(start, end - start), line)) {
            if (!line.blocked) {
                root = line;
            } else if (line.kind == "FLOCK" && line.pid == waiter) {
                if (root && root->id == line.id && root->pid > 0) return pid_t(root->pid);
                return std::nullopt;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::string processName(pid_t pid) {
    const Descriptor fd(::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return {};
    char name[64];
    const ssize_t n = readSome(fd.get(), name, sizeof name);
    if (n <= 0) return {};
    std::string text(name, std::size_t(n));
    if (text.back() == '\n') text.pop_back();
    return text;
}

// Started when the lock is found taken; looks for the holder's mark every period while the taking
// thread waits in flock, names a holder that keeps it waiting, and ends the wait at the deadline.
// Its decisions and its line are made under its mutex, so that once stop() has returned it writes
// nothing more and ends no wait. The descriptor it looks through stays open until it is joined.
class CommitLock::HolderWatch {
public:
    HolderWatch(int fd, const std::string& dir, const std::string& firstPath, const std::string& secondPath)
        : fd_(fd), dir_(dir), firstPath_(firstPath), secondPath_(secondPath), waiter_(::pthread_self()) {
        // The caught signals and the wake signal reach only the waiting thread.
        const AllSignalsHold blocked;
        thread_ = std::thread([this] { watch(); });
    }
    ~HolderWatch() {
        stop();
        thread_.join();
    }
    HolderWatch(const HolderWatch&) = delete;
    HolderWatch& operator=(const HolderWatch&) = delete;

    void stop() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        changed_.notify_one();
    }

    // True once no run's mark has been seen for the deadline.
    bool gaveUp() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return gaveUp_;
    }

private:
    void watch() {
        std::optional<std::uint64_t> holder;  // the last run's mark seen
        Clock::time_point holderSince;        // when it was first seen
        Clock::time_point unmarkedSince;      // when no mark was first seen, since the last one
        Clock::time_point last;               // the last look
        bool looked = false;
        bool told = false;
        Clock::time_point next = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (changed_.wait_until(lock, next, [this] { return stop_; })) return;
            lock.unlock();
            const std::optional<std::uint64_t> mark = runMarkSeen(fd_);
            const Clock::time_point now = Clock::now();
            next = std::max(next + kCheckPeriod, now);
            lock.lock();
            if (stop_) return;
            const bool watched = looked && now - last <= kLongestWatchedGap;
            looked = true;
            last = now;
            if (mark) {
                if (mark != holder) holderSince = now;
            } else if (holder || !watched) {
                unmarkedSince = now;
            }
            holder = mark;
            const Clock::time_point since = mark ? holderSince : unmarkedSince;
            if (!told && now - since >= kNoticeAfter) {
                // The lock table is read outside the mutex, so that a run that gets the lock
                // meanwhile never waits for the reading.
                told = true;
                lock.unlock();
                const std::string shown = holderShown();
                lock.lock();
                if (stop_) return;
                notice(mark.has_value(), shown);
            }
            if (!mark && now - unmarkedSince >= kDeadline) break;
        }
        gaveUp_ = true;
        while (!stop_) {
            ::pthread_kill(waiter_, wakeSignal());
            changed_.wait_for(lock, kWakeRepeat, [this] { return stop_; });
        }
    }

    // Written under the mutex, while the waiting thread is in flock: once the wait has ended, no
    // line comes. Whether a run holds the lock comes from its mark alone; `shown` names the
    // process where one reading of the lock table showed it.
    void notice(bool run, const std::string& shown) const {
        if (run) {
            writeWarning(shown.empty() ? "another run" : shown + ", another run,", " holds the lock on the directory ",
                         dir_, "; this run waits until it lets go, however long that takes, then commits ", firstPath_,
                         " and ", secondPath_, ".");
        } else {
            writeWarning(shown.empty() ? "a process that this run cannot see" : shown, ", which is not a run,",
                         " holds the lock on the directory ", dir_, "; this run waits for it, and commits ", firstPath_,
                         " and ", secondPath_, " without it if it is still held by processes other than runs ",
                         kDeadlineSeconds, " s after this run found it so.");
        }
    }

    int fd_;
    std::string dir_;
    std::string firstPath_;
    std::string secondPath_;
    pthread_t waiter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    bool gaveUp_ = false;
    std::thread thread_;
};

CommitLock::CommitLock() = default;

CommitLock::~CommitLock() {
    if (held_) {
        dropRunMark(fd_);
        ::flock(fd_, LOCK_UN);
    }
    watch_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::string> CommitLock::take(int fd, const std::string& dir, const std::string& firstPath,
                                            const std::string& secondPath) {
    fd_ = fd;
    // The mark goes on at once after the flock, with the caught signals held, so that no run holds
    // the lock unmarked for longer than two system calls.
    int error = 0;
    {
        const CaughtSignalHold hold;
        do {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                markHeld();
                return std::nullopt;
            }
            error = errno;
        } while (error == EINTR);
    }
    if (error != EWOULDBLOCK) return std::strerror(error);
    installWakeHandlerOnce();
    watch_ = std::make_unique<HolderWatch>(fd, dir, firstPath, secondPath);
    {
        // The signal that ends the wait gets through, whatever mask the run was started with.
        const SignalLetThrough wake(wakeSignalSet());
        for (;;) {
            // A caught signal meanwhile ends the run at once: its handler removes the temporaries.
            if (::flock(fd, LOCK_EX) == 0) {
                const CaughtSignalHold hold;
                markHeld();
                watch_->stop();
                return std::nullopt;
            }
            error = errno;
            if (error != EINTR || watch_->gaveUp()) break;
        }
        watch_->stop();
    }
    if (error != EINTR) return std::strerror(error);
    return "another process held its lock for " + std::to_string(kDeadlineSeconds) + " s";
}

void CommitLock::markHeld() {
    takeRunMark(fd_, holdToken());
    held_ = true;
}

}  // namespace kestrelon
