// Who holds the commit lock: the holder read from the kernel's lock table, and told a run from
// other processes by its name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "commit_lock.h"
#include "support/locking_child.h"
#include "support/run_binary.h"

namespace kestrelon {
namespace {

// Lines as Linux writes them: a request queued behind another is indented one place more.
TEST(FlockBlocker, TheHolderIsTheRootOfTheWaitersQueue) {
    const std::string table =
        "1: POSIX  ADVISORY  WRITE 700 fe:00:55 0 EOF\n"
        "1: -> POSIX  ADVISORY  WRITE 4242 fe:00:55 0 EOF\n"
        "2: OFDLCK ADVISORY  READ  -1 fe:00:56 0 EOF\n"
        "3: FLOCK  ADVISORY  READ  801 fe:00:77 0 EOF\n"
        "4: FLOCK  ADVISORY  READ  802 fe:00:77 0 EOF\n"
        "4: -> FLOCK  ADVISORY  WRITE 4244 fe:00:77 0 EOF\n"
        "5: FLOCK  ADVISORY  WRITE 900 fe:00:99 0 EOF\n"
        "5: -> FLOCK  ADVISORY  WRITE 901 fe:00:99 0 EOF\n"
        "5:  -> FLOCK  ADVISORY  WRITE 902 fe:00:99 0 EOF\n"
        "5:   -> FLOCK  ADVISORY  WRITE 4243 fe:00:99 0 EOF\n"
        "6: FLOCK  ADVISORY  WRITE 950 fe:00:98 0 EOF\n";
    struct Case {
        const char* name;
        pid_t waiter;
        std::optional<pid_t> holder;
    };
    const Case cases[] = {
        {"third_in_a_queue_of_runs", 4243, 900},
        {"first_in_the_queue", 901, 900},
        {"behind_the_second_of_two_shared_holders", 4244, 802},
        {"a_blocked_posix_lock_is_no_flock_wait", 4242, std::nullopt},
        {"a_holder_that_waits_for_nothing", 900, std::nullopt},
        {"absent", 12345, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(flockBlockerOf(table, c.waiter), c.holder);
    }
    // A holder outside this PID namespace is not listed, nor is anything queued behind it.
    EXPECT_EQ(flockBlockerOf("", 901), std::nullopt);
    // A request whose lock is not listed right before it (a table cut short) names no holder.
    EXPECT_EQ(flockBlockerOf("5: -> FLOCK  ADVISORY  WRITE 901 fe:00:99 0 EOF", 901), std::nullopt);
    EXPECT_EQ(flockBlockerOf("4: FLOCK  ADVISORY  READ  802 fe:00:77 0 EOF\n"
                             "5: -> FLOCK  ADVISORY  WRITE 901 fe:00:99 0 EOF\n",
                             901),
              std::nullopt);
    EXPECT_EQ(flockBlockerOf("garbage\n: -> FLOCK\n5: ->\n", 901), std::nullopt);
}

std::string ownName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// A thread of this process waiting in flock on `dir` until the lock comes free.
class WaitingThread {
public:
    explicit WaitingThread(const std::filesystem::path& dir)
        : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
          thread_([this] { EXPECT_EQ(::flock(fd_, LOCK_EX), 0); }) {}
    ~WaitingThread() {
        thread_.join();
        ::close(fd_);
    }
    WaitingThread(const WaitingThread&) = delete;
    WaitingThread& operator=(const WaitingThread&) = delete;

private:
    int fd_;
    std::thread thread_;
};

// The holder as this process reads it, once the waiting thread's request is listed.
LockHolder readHolder() {
    LockHolder holder;
    for (int tries = 0; tries < 5000 && holder.kind == LockHolder::Kind::unseen; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        holder = currentLockHolder(ownName());
    }
    return holder;
}

// Locks on `count` files of their own in `dir`, held by this process: other entries of the lock
// table, so that it spans many reads.
class ManyLocks {
public:
    ManyLocks(const std::filesystem::path& dir, int count) {
        std::filesystem::create_directories(dir);
        for (int k = 0; k < count; ++k) {
            const int fd = ::open((dir / std::to_string(k)).c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
            EXPECT_EQ(::flock(fd, LOCK_SH), 0);
            fds_.push_back(fd);
        }
    }
    ~ManyLocks() {
        for (const int fd : fds_) ::close(fd);
    }
    ManyLocks(const ManyLocks&) = delete;
    ManyLocks& operator=(const ManyLocks&) = delete;

private:
    std::vector<int> fds_;
};

// A process of the same name is a run; one of another name is not; this process itself,
// holding the lock through a second descriptor, is told apart from a run of the same name. The
// holder is found among hundreds of other locks listed before and after it.
TEST(LockHolderOf, TellsARunFromOtherProcesses) {
    const ManyLocks before(testing::freshDir("lock_holder_others_before"), 300);
    EXPECT_EQ(processName(::getpid()), ownName());
    EXPECT_EQ(processName(0), "");

    struct Case {
        const char* name;
        const char* childName;  // "" keeps the test's own name: a run
        LockHolder::Kind kind;
    };
    const Case cases[] = {
        {"same_name", "", LockHolder::Kind::run},
        {"other_name", "flock", LockHolder::Kind::other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path dir = testing::freshDir(std::string("lock_holder_") + c.name);
        std::optional<testing::LockingChild> child(std::in_place, dir,
                                                   testing::LockingChildOptions{.name = c.childName});
        ASSERT_TRUE(child->held());
        const pid_t pid = child->pid();
        const ManyLocks after(testing::freshDir("lock_holder_others_after"), 300);
        LockHolder holder;
        {
            const WaitingThread waiter(dir);
            holder = readHolder();
            child.reset();  // its death lets the waiter go
        }
        EXPECT_EQ(holder.kind, c.kind);
        EXPECT_EQ(holder.pid, pid);
        EXPECT_EQ(holder.name, *c.childName ? std::string(c.childName) : ownName());
    }

    const std::filesystem::path dir = testing::freshDir("lock_holder_self");
    const int held = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    LockHolder holder;
    {
        const WaitingThread waiter(dir);
        holder = readHolder();
        ::close(held);
    }
    EXPECT_EQ(holder.kind, LockHolder::Kind::self);
    EXPECT_EQ(holder.pid, ::getpid());
}

}  // namespace
}  // namespace kestrelon
