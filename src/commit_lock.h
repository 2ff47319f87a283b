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
// A run waits for the lock in a blocking flock, so that runs wait for runs however long one holds
// it (one stopped or stalled between its renames included). A run that holds the lock holds a mark
// beside it on the same open directory (runMarkSeen). Beside the wait, a thread looks at the lock
// every tenth of a second (lookAtLock): a look that finds it free takes it for the run and marks
// it, so that a run whose waiting thread the scheduler keeps off the CPU neither leaves the lock
// idle nor holds it unmarked. The deadline for holders that are not runs (another program, a user
// who may only list the directory, a run of a release without the mark) counts only looks that
// find the lock held through another open file with no mark on it and no other lock that could
// hide one; once they add up to 10 s, and one last look still finds it so, the run commits
// without the lock. A holder that keeps this run waiting long is named once on standard error.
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

    int fd_ = -1;              // the directory
    std::uint64_t token_ = 0;  // this hold's mark
    bool held_ = false;        // its lock and mark held
    std::unique_ptr<HolderWatch> watch_;
};

// ---- the mark ----
//
// A shared open-file-description lock (F_OFD_SETLK, F_RDLCK) on the directory, taken on the
// descriptor that holds the flock: closing it drops both. Another descriptor of the directory sees
// it with one F_OFD_GETLK, in any PID namespace and without /proc. A run that holds the lock marks
// bytes 0 to `token`, so that a change of token between two sightings is a change of holder. A run
// about to try for the lock marks the same way from byte kTryMarkStart: a run that stalls between
// its try and the mark that follows is still seen as a run, and one that stalls after a try that
// failed leaves a mark that names no holder.

enum class MarkPlace { Hold, Try };
// The places lie apart, and neither reaches the file's last offset (a lock that does is reported
// as reaching to the end, its length lost).
inline constexpr std::uint64_t kMaxRunMarkToken = (std::uint64_t(1) << 61) - 1;
inline constexpr std::uint64_t kTryMarkStart = std::uint64_t(1) << 62;

// Marks the directory open as `fd` with `token` (at most kMaxRunMarkToken); taking it again with
// the same token changes nothing. False where the file system refuses such locks.
bool takeRunMark(int fd, std::uint64_t token, MarkPlace place = MarkPlace::Hold);
// Drops the mark taken through `fd` in that place.
void dropRunMark(int fd, MarkPlace place = MarkPlace::Hold);

// What one look for a run's mark in one place, through `fd` (a descriptor of the directory that
// holds no mark), saw. The system reports only one of the locks over the place's first byte, so
// another lock there (a POSIX lock, an open-file-description lock that is not a mark) may hide a
// mark: such a look cannot tell.
struct MarkSight {
    enum class Kind { None, Mark, Covered };
    Kind kind = Kind::None;
    std::uint64_t token = 0;  // with Mark
    friend bool operator==(const MarkSight&, const MarkSight&) = default;
};
MarkSight runMarkSeen(int fd, MarkPlace place = MarkPlace::Hold);

// What one look at the commit lock through a run's own descriptor `fd` found.
struct LockLook {
    enum class Kind {
        Taken,         // free, or already held through `fd`: held and marked with the run's token now
        Marked,        // held through another open file, and the mark of the run that holds it seen
        Trying,        // held through another open file, and the mark of a run trying for it seen
        Covered,       // held through another open file; another lock may hide a mark
        HeldUnmarked,  // held through another open file, with no mark and nothing that could hide one
        Failed,        // the lock could not be asked for
    };
    Kind kind = Kind::Failed;
    std::uint64_t token = 0;  // with Marked: the holder's
    friend bool operator==(const LockLook&, const LockLook&) = default;
};
// Looks, and takes the lock where it finds it free, marking it with `token`.
LockLook lookAtLock(int fd, std::uint64_t token);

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
