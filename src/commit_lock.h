// The commit lock: an advisory lock on the outputs' directory that runs take in turn, and the mark
// by which a run that holds it is known.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon {

// The commit lock on the outputs' directory, as a run takes and holds it.
//
// A run waits for the lock in a blocking flock, so that runs get it about in the order the kernel
// queues them, however long the queue, and however long a run holds it (one stopped or stalled
// between its renames included). A run that holds the lock holds a mark beside it on the same
// open directory (runMarkSeen), taken at once after the flock and dropped with it. Beside the wait,
// a thread looks for that mark every tenth of a second: once no mark has been seen for 10 s on
// end, the holder is not a run (another program, a user who may only list the directory, a run of
// a release without the mark) and the thread ends the wait. Once one holder has kept this run
// waiting over a second, one line on standard error names it and says whether it is a run.
class CommitLock {
public:
    CommitLock();
    // Lets go of the lock first, then waits for the watching thread: the run never keeps the lock
    // for its own watch.
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

    // Takes the exclusive flock on the directory open as `fd` (named `dir` in messages; the object
    // owns the descriptor from here), for the commit of `firstPath` and `secondPath`. Nothing once
    // it is held, marked; otherwise why it is not (the system's reason for a refused lock, or the
    // deadline above).
    std::optional<std::string> take(int fd, const std::string& dir, const std::string& firstPath,
                                    const std::string& secondPath);

private:
    class HolderWatch;

    // Marks the lock just taken, with the caught signals held.
    void markHeld();

    int fd_ = -1;        // the directory
    bool held_ = false;  // its lock and mark held
    std::unique_ptr<HolderWatch> watch_;
};

// ---- the mark ----
//
// A shared open-file-description lock (F_OFD_SETLK, F_RDLCK) on the directory's bytes from 0 to
// `token`, taken on the descriptor that holds the flock: closing it drops both. Another descriptor
// of the directory sees it with one F_OFD_GETLK, in any PID namespace and without /proc, and a
// change of token between two sightings is a change of holder.

// Marks the directory open as `fd`, whose lock this process has just taken, with `token` (at most
// kMaxRunMarkToken). False where the file system refuses such locks: the holder then goes unmarked.
bool takeRunMark(int fd, std::uint64_t token);
// Drops the mark taken through `fd`.
void dropRunMark(int fd);
// The token of a run's mark on the directory, seen through `fd` (a descriptor of it that holds no
// mark); nothing when none is held. Other locks on the directory are not marks.
std::optional<std::uint64_t> runMarkSeen(int fd);

inline constexpr std::uint64_t kMaxRunMarkToken = (std::uint64_t(1) << 62) - 1;

// ---- who holds it, for the notice ----

// The process whose lock `waiter`'s blocked flock request waits for, from the text of
// /proc/locks; nothing when that text shows no such request (none is blocked at that moment, or
// the holder lies outside the reader's PID namespace, which hides its lock and every request queued
// behind it).
std::optional<pid_t> flockBlockerOf(std::string_view procLocks, pid_t waiter);

// A process's name as the system keeps it (/proc/<pid>/comm); empty when it cannot be read.
std::string processName(pid_t pid);

// One warning line on standard error, made of `parts`, after what standard output holds so far.
template <class... Parts>
void writeWarning(const Parts&... parts) {
    std::cout.flush();
    std::cerr << "Warning: ";
    (std::cerr << ... << parts) << '\n' << std::flush;
}

}  // namespace kestrelon
