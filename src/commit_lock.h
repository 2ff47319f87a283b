// The commit lock: an advisory lock on the outputs' directory that runs take in turn, and who holds it.
#pragma once

#include <sys/types.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelon {

// The commit lock on the outputs' directory, as a run takes and holds it.
//
// A lock held by another run is waited for in a blocking flock, so that runs get it in the order
// the kernel queues them, however long the queue, and however long a run holds it (one stopped
// or stalled between its renames included). Beside the wait, a thread reads who holds it: a
// holder that is not a run (another program, a user who may only list the directory, a holder
// this process cannot see or name) is waited for until holders other than runs have kept it for
// 10 s, and the thread then ends the wait. Once one holder has kept this run waiting over a second,
// one line on standard error names it, its process id and whether it is a run.
class CommitLock {
public:
    CommitLock();
    // Lets go of the lock first, then waits for the watching thread, which may be finishing a
    // reading: the run never keeps the lock for its own watch.
    ~CommitLock();
    CommitLock(const CommitLock&) = delete;
    CommitLock& operator=(const CommitLock&) = delete;

    // Takes the exclusive flock on the directory open as `fd` (named `dir` in messages; the object
    // owns the descriptor from here), for the commit of `firstPath` and `secondPath`. Nothing once
    // it is held; otherwise why it is not (the system's reason for a refused lock, or the deadline
    // above), the descriptor closed.
    std::optional<std::string> take(int fd, const std::string& dir, const std::string& firstPath,
                                    const std::string& secondPath);

private:
    class HolderWatch;

    int fd_ = -1;  // the locked directory
    std::unique_ptr<HolderWatch> watch_;
};

// Who holds the lock that this process waits for.
struct LockHolder {
    enum class Kind {
        run,      // another run of this program: a process of the same name
        other,    // a process of another name
        self,     // this process, through a descriptor it was started with
        unnamed,  // a process whose name cannot be read (hidden by hidepid, or gone)
        unseen,   // none shown: a PID namespace hides it, or the lock has just come free
    };
    Kind kind = Kind::unseen;
    pid_t pid = 0;
    std::string name;

    bool operator==(const LockHolder&) const = default;
};

// The process whose lock `waiter`'s blocked flock request waits for, from the text of
// /proc/locks; nothing when that text shows no such request (none is blocked, or the holder's
// whole tree of waiters is hidden, as Linux hides a lock whose holder lies outside the reader's
// PID namespace).
std::optional<pid_t> flockBlockerOf(std::string_view procLocks, pid_t waiter);

// The holder of the lock that this process's blocked flock waits for, classified against
// `ownName`, this process's name.
LockHolder currentLockHolder(const std::string& ownName);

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
