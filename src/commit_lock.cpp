// The commit lock: a blocking flock on the outputs' directory, with a thread beside it that reads who holds it.
#include "commit_lock.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/stat.h>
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

// How often the waiting run looks at the lock: the first time one period into the wait, so that
// most waits among runs on local disks end before it. Each reading of the holder takes the
// kernel's lock table for a moment, stalling every flock on the machine meanwhile: 256 runs that
// each read it every period while they waited on a synchronous file system were served out of turn
// and held up their holders (bench/commit_lock_wait.sh). So while no holder has been read, or a
// run was, the waiting run reads only when the directory has not changed for a whole period (runs
// commit into it one after the other, so a queue that moves changes it), and after a run was read
// only once a second has passed; at the latest kRunHolderReadingLimit after the last reading. A
// holder that is not a run is read every period, for the deadline.
constexpr auto kCheckPeriod = std::chrono::milliseconds(250);
constexpr auto kRunHolderReadingLimit = std::chrono::seconds(4);
// One holder that has kept the run waiting this long is named on standard error.
constexpr auto kNoticeAfter = std::chrono::seconds(1);
// Holders other than runs may never let go (a job that runs the program under `flock` on the
// directory, a user who may only list it holding a shared lock): after this long with such
// holders only, the run commits without the lock rather than stall for ever.
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr long kDeadlineSeconds = std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count();
// How often the watching thread repeats the signal that ends the wait, until the waiting thread
// has left it: a signal that comes just before the thread enters flock would otherwise be lost.
constexpr auto kWakeRepeat = std::chrono::milliseconds(10);

// ---- reading /proc/locks ----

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

// ---- the thread that watches the holder ----

// The signal that ends the waiting thread's flock once the watch gives up. Its handler does
// nothing: it is there so that the signal interrupts the call (installed without SA_RESTART)
// instead of ending the process. Installed once and kept, so that no signal still on its way
// when a wait ends meets the default action.
int wakeSignal() { return SIGRTMIN; }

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

// What changes in a directory when anything in it is made, renamed or removed.
struct DirectoryState {
    timespec modified{};
    timespec changed{};
    bool operator==(const DirectoryState& other) const {
        return modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

DirectoryState directoryState(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) return {};
    return {st.st_mtim, st.st_ctim};
}

// "process 4242 (flock), which is not a run," and the like: the holder as the notice names it.
std::string describe(const LockHolder& holder) {
    const std::string pid = std::to_string(holder.pid);
    switch (holder.kind) {
        case LockHolder::Kind::run:
            return "process " + pid + " (" + holder.name + "), another run,";
        case LockHolder::Kind::other:
            return "process " + pid + " (" + holder.name + "), which is not a run,";
        case LockHolder::Kind::self:
            return "this run's own process " + pid + ", through a descriptor it was started with,";
        case LockHolder::Kind::unnamed:
            return "process " + pid + ", whose name this run cannot read (so it is taken for one that is not a run),";
        case LockHolder::Kind::unseen:
            break;
    }
    return "a process that this run cannot see (so it is taken for one that is not a run)";
}

}  // namespace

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

LockHolder currentLockHolder(const std::string& ownName) {
    LockHolder holder;
    const std::optional<pid_t> pid = flockBlockerOf(readLockTable(), ::getpid());
    if (!pid) return holder;
    holder.pid = *pid;
    if (*pid == ::getpid()) {
        holder.kind = LockHolder::Kind::self;
        return holder;
    }
    holder.name = processName(*pid);
    if (holder.name.empty()) {
        holder.kind = LockHolder::Kind::unnamed;
    } else {
        holder.kind = holder.name == ownName && !ownName.empty() ? LockHolder::Kind::run : LockHolder::Kind::other;
    }
    return holder;
}

// Started when the lock is found taken; reads the holder every period while the taking thread
// waits in flock, names a holder that keeps it waiting, and ends the wait at the deadline. Its
// decisions and its line are made under its mutex, so that once stop() has returned it writes
// nothing more and ends no wait.
class CommitLock::HolderWatch {
public:
    HolderWatch(const std::string& dir, const std::string& firstPath, const std::string& secondPath)
        : dir_(dir), firstPath_(firstPath), secondPath_(secondPath), waiter_(::pthread_self()) {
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

    // True once holders other than runs have kept the lock past the deadline.
    bool gaveUp() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return gaveUp_;
    }

private:
    void watch() {
        const std::string ownName = processName(::getpid());
        std::optional<LockHolder> holder;              // the last holder read
        Clock::time_point holderSince;                 // when a reading of it first ended
        Clock::time_point lastReading = Clock::now();  // when the last reading (or the wait) began
        bool notRuns = false;                          // whether only holders other than runs were read since
        Clock::time_point notRunsSince;
        bool told = false;
        DirectoryState directory = directoryState(dir_);
        Clock::time_point next = Clock::now() + kCheckPeriod;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (changed_.wait_until(lock, next, [this] { return stop_; })) return;
            lock.unlock();
            const Clock::time_point start = Clock::now();
            next = std::max(next + kCheckPeriod, start);
            const DirectoryState now = directoryState(dir_);
            const bool quiet = now == directory;
            directory = now;
            const bool read = (holder && holder->kind != LockHolder::Kind::run) ||
                              (quiet && (!holder || start - lastReading >= kNoticeAfter)) ||
                              start - lastReading >= kRunHolderReadingLimit;
            if (!read) {
                lock.lock();
                continue;
            }
            lastReading = start;
            const LockHolder current = currentLockHolder(ownName);
            const Clock::time_point end = Clock::now();
            lock.lock();
            if (stop_) return;
            // The holder read held the lock at some moment of the reading: a span is measured from
            // the end of the first reading that found it to the start of the last one, so that it
            // is never longer than the holder's.
            if (holder != current) {
                holder = current;
                holderSince = end;
            }
            if (current.kind == LockHolder::Kind::run) {
                notRuns = false;
            } else if (!notRuns) {
                notRuns = true;
                notRunsSince = end;
            }
            if (!told && start - holderSince >= kNoticeAfter) {
                told = true;
                notice(current);
            }
            if (notRuns && start - notRunsSince >= kDeadline) break;
        }
        gaveUp_ = true;
        while (!stop_) {
            ::pthread_kill(waiter_, wakeSignal());
            changed_.wait_for(lock, kWakeRepeat, [this] { return stop_; });
        }
    }

    // Written under the mutex, while the waiting thread is in flock: once the wait has ended, no
    // line comes.
    void notice(const LockHolder& holder) const {
        if (holder.kind == LockHolder::Kind::run) {
            writeWarning(describe(holder), " holds the lock on the directory ", dir_,
                         "; this run waits until it lets go, however long that takes, then commits ", firstPath_,
                         " and ", secondPath_, ".");
        } else {
            writeWarning(describe(holder), " holds the lock on the directory ", dir_,
                         "; this run waits for it, and commits ", firstPath_, " and ", secondPath_,
                         " without it if it is still held by processes other than runs ", kDeadlineSeconds,
                         " s after this run found it so.");
        }
    }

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
    if (fd_ >= 0) ::close(fd_);
    watch_.reset();
}

std::optional<std::string> CommitLock::take(int fd, const std::string& dir, const std::string& firstPath,
                                            const std::string& secondPath) {
    const auto refuse = [&](std::string why) {
        if (watch_) watch_->stop();
        ::close(fd);
        return std::optional<std::string>(std::move(why));
    };
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            fd_ = fd;
            return std::nullopt;
        }
        if (errno != EINTR) break;
    }
    if (errno != EWOULDBLOCK) return refuse(std::strerror(errno));
    installWakeHandlerOnce();
    watch_ = std::make_unique<HolderWatch>(dir, firstPath, secondPath);
    for (;;) {
        // A caught signal meanwhile ends the run at once: its handler removes the temporaries.
        if (::flock(fd, LOCK_EX) == 0) {
            watch_->stop();
            fd_ = fd;
            return std::nullopt;
        }
        if (errno != EINTR) return refuse(std::strerror(errno));
        if (watch_->gaveUp()) {
            return refuse("another process held its lock for " + std::to_string(kDeadlineSeconds) + " s");
        }
    }
}

}  // namespace kestrelon
