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

// How often the waiting run looks at the lock. A run that holds it marks it at its own next look
// at the latest, and a look that finds it free takes it, so a queue of runs shows a mark or a free
// lock at nearly every look, however loaded the machine.
constexpr auto kCheckPeriod = std::chrono::milliseconds(100);
// Looks further apart than this (the watching thread kept off the CPU) leave a stretch unwatched:
// the count towards the deadline starts again after it.
constexpr auto kLongestWatchedGap = std::chrono::seconds(1);
// A run that holds the lock this long under one mark is named on standard error. A queue of runs
// that moves is normal and brings no line, however slowly it moves: on a synchronous disk with
// hundreds of runs committing beside other work, one commit took up to 13 s. A run that holds the
// lock longer has been stopped (Ctrl-Z, SIGSTOP) or has hung, and the user may want to know.
constexpr auto kRunNoticeAfter = std::chrono::seconds(30);
// Looks that found a holder that is not a run over this long bring the notice that names it.
constexpr auto kOtherNoticeAfter = std::chrono::seconds(1);
// Holders other than runs may never let go (a job that runs the program under `flock` on the
// directory, a user who may only list it holding a shared lock): once looks that found such a
// holder add up to this, the run commits without the lock rather than stall for ever.
constexpr auto kDeadline = std::chrono::seconds(10);
constexpr long kDeadlineSeconds = std::chrono::duration_cast<std::chrono::seconds>(kDeadline).count();
// How often the watching thread repeats the signal that ends the wait, until the waiting thread
// has left it: a signal that comes just before the thread enters flock would otherwise be lost.
constexpr auto kWakeRepeat = std::chrono::milliseconds(10);

// ---- the mark ----

struct flock markRange(short type, std::uint64_t token, MarkPlace place) {
    struct flock range {};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    range.l_start = place == MarkPlace::Hold ? 0 : off_t(kTryMarkStart);
    range.l_len = off_t(std::min(token, kMaxRunMarkToken) + 1);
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

bool takeRunMark(int fd, std::uint64_t token, MarkPlace place) {
    struct flock mark = markRange(F_RDLCK, token, place);
    return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
}

void dropRunMark(int fd, MarkPlace place) {
    struct flock mark = markRange(F_UNLCK, kMaxRunMarkToken, place);
    ::fcntl(fd, F_OFD_SETLK, &mark);
}

MarkSight runMarkSeen(int fd, MarkPlace place) {
    // Whatever would keep a write lock off the place's first byte is reported, one lock of them:
    // only a shared open-file-description lock from that byte is a run's mark (l_pid -1: no
    // process owns it). A look the system refuses cannot tell either.
    struct flock probe = markRange(F_WRLCK, 0, place);
    const off_t start = probe.l_start;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return {MarkSight::Kind::Covered};
    if (probe.l_type == F_UNLCK) return {MarkSight::Kind::None};
    if (probe.l_type != F_RDLCK || probe.l_pid != -1 || probe.l_start != start || probe.l_len <= 0) {
        return {MarkSight::Kind::Covered};
    }
    return {MarkSight::Kind::Mark, std::uint64_t(probe.l_len) - 1};
}

LockLook lookAtLock(int fd, std::uint64_t token) {
    // A non-blocking flock through the run's own open file succeeds where the lock is free and
    // where that file already holds it (the waiting thread's flock may have returned a moment ago):
    // either way the run holds it, and marks it at once.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        takeRunMark(fd, token);
        return {LockLook::Kind::Taken};
    }
    if (errno != EWOULDBLOCK) return {LockLook::Kind::Failed};
    const MarkSight held = runMarkSeen(fd, MarkPlace::Hold);
    if (held.kind == MarkSight::Kind::Mark) return {LockLook::Kind::Marked, held.token};
    if (held.kind == MarkSight::Kind::Covered) return {LockLook::Kind::Covered};
    // The holder may be a run between its try and its mark.
    const MarkSight trying = runMarkSeen(fd, MarkPlace::Try);
    if (trying.kind == MarkSight::Kind::Mark) return {LockLook::Kind::Trying};
    if (trying.kind == MarkSight::Kind::Covered) return {LockLook::Kind::Covered};
    return {LockLook::Kind::HeldUnmarked};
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

// Started when the lock is found taken; looks at the lock every period while the taking thread
// waits in flock, takes it where it finds it free, names a holder that keeps the run waiting, and
// ends the wait once the run holds the lock or the deadline has passed. Its looks, decisions and
// lines are made under its mutex, so that once stop() has returned it takes nothing, writes
// nothing more and ends no wait; nor does it use the descriptor it looks through, which the run
// may then close before it joins the thread.
class CommitLock::HolderWatch {
public:
    enum class Outcome { Waiting, Taken, GaveUp };

    HolderWatch(int fd, std::uint64_t token, const std::string& dir, const std::string& firstPath,
                const std::string& secondPath)
        : fd_(fd), token_(token), dir_(dir), firstPath_(firstPath), secondPath_(secondPath), waiter_(::pthread_self()) {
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

    Outcome outcome() {
        const std::lock_guard<std::mutex> lock(mutex_);
        return outcome_;
    }

    // Once the watch has given up: one last look, under the same rule, just before the run
    // commits without the lock. It takes the lock if it finds it free; where it finds no holder
    // that is not a run, the watch starts counting again and the run waits on.
    Outcome lastLook() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const LockLook look = lookAtLock(fd_, token_);
            if (look.kind == LockLook::Kind::Taken) {
                outcome_ = Outcome::Taken;
            } else if (look.kind != LockLook::Kind::HeldUnmarked) {
                outcome_ = Outcome::Waiting;
            }
            if (outcome_ != Outcome::Waiting) return outcome_;
        }
        changed_.notify_one();
        return Outcome::Waiting;
    }

private:
    void watch() {
        bool marked = false;            // the last look that could tell saw a run's mark
        std::uint64_t holder = 0;       // its token
        Clock::time_point holderSince;  // when it was first seen
        Clock::duration evidence{};     // looks that found a holder that is not a run, added up
        bool counted = false;           // the last look was one of them
        Clock::time_point last;         // the last look
        bool looked = false;
        bool toldRun = false;
        bool toldOther = false;
        Clock::time_point next = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (changed_.wait_until(lock, next, [this] { return stop_; })) return;
            const LockLook look = lookAtLock(fd_, token_);
            const Clock::time_point now = Clock::now();
            next = std::max(next + kCheckPeriod, now);
            const bool late = looked && now - last > kLongestWatchedGap;
            if (late) evidence = {};
            switch (look.kind) {
                case LockLook::Kind::HeldUnmarked:
                    // Only the time between two such looks, the later on time, is counted.
                    if (counted && !late) evidence += now - last;
                    counted = true;
                    marked = false;
                    break;
                case LockLook::Kind::Covered:
                    // Cannot tell: neither counted nor a reason to start again, and the holder
                    // last seen may hold it still.
                    counted = false;
                    break;
                case LockLook::Kind::Failed:
                    counted = false;
                    marked = false;
                    break;
                case LockLook::Kind::Marked:
                    if (!marked || holder != look.token) holderSince = now;
                    marked = true;
                    holder = look.token;
                    evidence = {};
                    counted = false;
                    break;
                case LockLook::Kind::Trying:
                    marked = false;
                    evidence = {};
                    counted = false;
                    break;
                case LockLook::Kind::Taken:
                    outcome_ = Outcome::Taken;
                    break;
            }
            looked = true;
            last = now;
            if (outcome_ == Outcome::Waiting) {
                const bool runLong = marked && !toldRun && now - holderSince >= kRunNoticeAfter;
                const bool otherLong = !toldOther && evidence >= kOtherNoticeAfter;
                if (runLong || otherLong) {
                    // The lock table is read outside the mutex, so that a run that gets the lock
                    // meanwhile never waits for the reading.
                    (runLong ? toldRun : toldOther) = true;
                    lock.unlock();
                    const std::string shown = holderShown();
                    lock.lock();
                    if (stop_) return;
                    notice(runLong, shown);
                }
                if (evidence >= kDeadline) outcome_ = Outcome::GaveUp;
            }
            if (outcome_ == Outcome::Waiting) continue;
            // Ends the waiting thread's flock, until it has taken note: the run goes on, or, where
            // its last look found no holder that is not a run, waits on with the count started again.
            while (!stop_ && outcome_ != Outcome::Waiting) {
                ::pthread_kill(waiter_, wakeSignal());
                changed_.wait_for(lock, kWakeRepeat);
            }
            if (stop_) return;
            evidence = {};
            counted = false;
            next = Clock::now() + kCheckPeriod;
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
    std::uint64_t token_;
    std::string dir_;
    std::string firstPath_;
    std::string secondPath_;
    pthread_t waiter_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool stop_ = false;
    Outcome outcome_ = Outcome::Waiting;
    std::thread thread_;
};

CommitLock::CommitLock() = default;

CommitLock::~CommitLock() {
    // The watch is stopped first: from then on it neither looks through the descriptor nor takes
    // the lock again. Closing lets go of the flock and the mark in one call, so that no run that
    // stalls in between leaves a lock held unmarked, or its mark on a lock another run holds.
    if (watch_) watch_->stop();
    if (fd_ >= 0) ::close(fd_);
    watch_.reset();
}

std::optional<std::string> CommitLock::take(int fd, const std::string& dir, const std::string& firstPath,
                                            const std::string& secondPath) {
    fd_ = fd;
    token_ = holdToken();
    // The try's mark goes on just before the try and comes off after it, the holder's mark going
    // on in between if the try succeeds, with the caught signals held: however long this run is
    // kept off the CPU between two of these calls, it never holds the lock unmarked, and a mark
    // left behind a failed try names no holder.
    int error = 0;
    {
        const CaughtSignalHold hold;
        takeRunMark(fd, token_, MarkPlace::Try);
        do {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                takeRunMark(fd, token_);
                held_ = true;
                break;
            }
            error = errno;
        } while (error == EINTR);
        dropRunMark(fd, MarkPlace::Try);
        if (held_) return std::nullopt;
    }
    if (error != EWOULDBLOCK) return std::strerror(error);
    installWakeHandlerOnce();
    watch_ = std::make_unique<HolderWatch>(fd, token_, dir, firstPath, secondPath);
    {
        // The signal that ends the wait gets through, whatever mask the run was started with.
        const SignalLetThrough wake(wakeSignalSet());
        for (;;) {
            // A caught signal meanwhile ends the run at once: its handler removes the temporaries.
            if (::flock(fd, LOCK_EX) == 0) {
                const CaughtSignalHold hold;
                takeRunMark(fd, token_);
                held_ = true;
                break;
            }
            error = errno;
            if (error != EINTR) break;
            HolderWatch::Outcome outcome = watch_->outcome();
            if (outcome == HolderWatch::Outcome::GaveUp) outcome = watch_->lastLook();
            if (outcome == HolderWatch::Outcome::Taken) {
                held_ = true;
                break;
            }
            if (outcome == HolderWatch::Outcome::GaveUp) break;
        }
        watch_->stop();
    }
    if (held_) return std::nullopt;
    if (error != EINTR) return std::strerror(error);
    return "another process held its lock for " + std::to_string(kDeadlineSeconds) + " s";
}

}  // namespace kestrelon
