// Who holds the commit lock: a run known by its mark, what a look at the lock finds, and the
// holder's process read from the kernel's lock table for the notice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "commit_lock.h"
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

// A mark taken through one descriptor of a directory is seen, token and all, through any other,
// in its own place only, and is gone once dropped or once the descriptor that holds it closes.
// Other locks over a place's first byte are not marks, and a look that meets one cannot tell
// whether a mark lies under it: a process's shared POSIX lock, an exclusive lock.
TEST(RunMark, SeenThroughAnotherDescriptorUntilTheHolderCloses) {
    const std::filesystem::path dir = testing::freshDir("run_mark");
    const auto openDir = [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
    const int looker = openDir();
    ASSERT_GE(looker, 0);
    const MarkSight none{MarkSight::Kind::None};
    for (const MarkPlace place : {MarkPlace::Hold, MarkPlace::Try}) {
        const MarkPlace elsewhere = place == MarkPlace::Hold ? MarkPlace::Try : MarkPlace::Hold;
        SCOPED_TRACE(place == MarkPlace::Hold ? "hold" : "try");
        EXPECT_EQ(runMarkSeen(looker, place), none);
        for (const std::uint64_t token : {std::uint64_t(0), std::uint64_t(4711) << 24 | 0x2a, kMaxRunMarkToken}) {
            SCOPED_TRACE(token);
            const int holder = openDir();
            ASSERT_TRUE(takeRunMark(holder, token, place));
            EXPECT_EQ(runMarkSeen(looker, place), (MarkSight{MarkSight::Kind::Mark, token}));
            EXPECT_EQ(runMarkSeen(looker, elsewhere), none);
            EXPECT_EQ(runMarkSeen(holder, place), none) << "a descriptor does not see its own mark";
            ::close(holder);
            EXPECT_EQ(runMarkSeen(looker, place), none);
        }
        const int holder = openDir();
        ASSERT_TRUE(takeRunMark(holder, 7, place));
        ASSERT_TRUE(takeRunMark(holder, 8, elsewhere));
        dropRunMark(holder, place);
        EXPECT_EQ(runMarkSeen(looker, place), none) << "dropped, the descriptor still open";
        EXPECT_EQ(runMarkSeen(looker, elsewhere), (MarkSight{MarkSight::Kind::Mark, 8})) << "the other kept";
        ::close(holder);
    }

    struct Case {
        const char* name;
        int command;
        short type;
        off_t start;
    };
    const Case others[] = {
        {"posix_read_lock", F_SETLK, F_RDLCK, 0},
        {"exclusive_lock", F_OFD_SETLK, F_WRLCK, 0},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        // A file: a write lock needs a descriptor open for writing.
        const std::filesystem::path file = dir / c.name;
        const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        const int other = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        struct flock range {};
        range.l_type = c.type;
        range.l_whence = SEEK_SET;
        range.l_start = c.start;
        range.l_len = 10;
        ASSERT_EQ(::fcntl(fd, c.command, &range), 0) << std::strerror(errno);
        EXPECT_EQ(runMarkSeen(other), MarkSight{MarkSight::Kind::Covered}) << "it could hide a mark";
        ::close(other);
        ::close(fd);
    }
    ::close(looker);
    EXPECT_EQ(processName(0), "");
}

// A look through a run's descriptor takes the lock where it is free (or already that descriptor's)
// and marks it, so that others see a run; it finds a holder that is not a run only when the lock is
// held through another open file with no run's mark, holding or trying, and nothing over either
// place that could hide one.
TEST(LockLook, AFreeLockIsTakenAndMarkedAndOnlyAnUncoveredHolderIsNotARun) {
    const std::filesystem::path dir = testing::freshDir("lock_look");
    const auto openDir = [&] { return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); };
    const int run = openDir();
    const int other = openDir();
    ASSERT_GE(run, 0);
    ASSERT_GE(other, 0);
    const LockLook taken{LockLook::Kind::Taken};

    EXPECT_EQ(lookAtLock(run, 42), taken);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1) << "the look left the lock free";
    EXPECT_EQ(runMarkSeen(other), (MarkSight{MarkSight::Kind::Mark, 42}));
    EXPECT_EQ(lookAtLock(other, 7), (LockLook{LockLook::Kind::Marked, 42}));
    EXPECT_EQ(lookAtLock(run, 42), taken) << "already held through the run's descriptor";
    EXPECT_EQ(runMarkSeen(other), (MarkSight{MarkSight::Kind::Mark, 42}));
    ::close(run);
    EXPECT_EQ(lookAtLock(other, 7), taken) << "let go when the holder closed";
    ::close(other);

    struct Case {
        const char* name;
        int holderLock;                  // the flock another open file holds
        std::optional<MarkPlace> trier;  // a mark of a run trying for the lock, or holding it
        std::optional<off_t> cover;      // a POSIX read lock from here to the end, beside it
        LockLook::Kind seen;
    };
    const off_t tryStart = off_t(kTryMarkStart);
    const Case cases[] = {
        {"exclusive_holder", LOCK_EX, std::nullopt, std::nullopt, LockLook::Kind::HeldUnmarked},
        {"shared_holder", LOCK_SH, std::nullopt, std::nullopt, LockLook::Kind::HeldUnmarked},
        {"holder_beside_a_run_trying", LOCK_EX, MarkPlace::Try, std::nullopt, LockLook::Kind::Trying},
        // The system reports the older of the two: the mark.
        {"holder_beside_a_run_trying_then_a_posix_read_lock", LOCK_EX, MarkPlace::Try, tryStart,
         LockLook::Kind::Trying},
        {"holder_under_a_posix_read_lock", LOCK_EX, std::nullopt, 0, LockLook::Kind::Covered},
        {"holder_under_a_posix_read_lock_of_the_try_place", LOCK_EX, std::nullopt, tryStart, LockLook::Kind::Covered},
        {"posix_read_lock_past_both_places", LOCK_EX, std::nullopt, tryStart + 1, LockLook::Kind::HeldUnmarked},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int holder = openDir();
        const int cover = openDir();
        const int looker = openDir();
        const int trier = openDir();
        ASSERT_EQ(::flock(holder, c.holderLock | LOCK_NB), 0);
        if (c.trier) {
            ASSERT_TRUE(takeRunMark(trier, 5, *c.trier));
        }
        if (c.cover) {
            struct flock rest {};
            rest.l_type = F_RDLCK;
            rest.l_whence = SEEK_SET;
            rest.l_start = *c.cover;
            ASSERT_EQ(::fcntl(cover, F_SETLK, &rest), 0) << std::strerror(errno);
        }
        EXPECT_EQ(lookAtLock(looker, 9), LockLook{c.seen});
        EXPECT_NE(runMarkSeen(holder).kind, MarkSight::Kind::Mark) << "the look took no mark";
        ::close(trier);
        ::close(looker);
        ::close(cover);
        ::close(holder);
    }
}

}  // namespace
}  // namespace kestrelon
