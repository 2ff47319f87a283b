// The pool runs every part of every batch exactly once, on any thread count and any limit,
// batch after batch with no pause between them, with CPUs to spare or too few; hands the
// caller the exception of the lowest part; runs a batch started from inside a part on that
// thread, and a forked child's batches on its one thread; and starts its workers with the
// signals a run catches blocked.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel.h"
#include "thread_pool.h"

namespace kestrelon {
namespace {

TEST(ThreadPool, EveryPartOfEveryBatchRunsOnce) {
    for (int threads : {1, 2, 8}) {
        ThreadPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        std::vector<int> runs(50, 0);
        // Batches of every size from none to more parts than threads, back to back, so that
        // workers still leaving one batch meet the next; the limit changes too, so that
        // workers are left out and called back.
        for (int batch = 0; batch < 2000; ++batch) {
            const int parts = batch % 50;
            for (int i = 0; i < parts; ++i) runs[std::size_t(i)] = 0;
            pool.run(parts, 1 + batch % 5, [&](int i) { ++runs[std::size_t(i)]; });
            for (int i = 0; i < parts; ++i)
                ASSERT_EQ(runs[std::size_t(i)], 1) << threads << " threads, batch " << batch;
        }
    }
}

// With fewer idle CPUs than threads the waits yield the CPU instead of spinning: batches still
// meet every part once, back to back, and a part that waits for the others' parts (so needs
// every thread at once) still finds them.
TEST(ThreadPool, BatchesOnMoreThreadsThanIdleCpusRunEveryPartOnce) {
    ThreadPool pool(8);
    pool.noteIdleCpus(1);
    std::vector<int> runs(40, 0);
    for (int batch = 0; batch < 500; ++batch) {
        const int parts = batch % 40;
        for (int i = 0; i < parts; ++i) runs[std::size_t(i)] = 0;
        pool.run(parts, 1 + batch % 8, [&](int i) { ++runs[std::size_t(i)]; });
        for (int i = 0; i < parts; ++i) ASSERT_EQ(runs[std::size_t(i)], 1) << "batch " << batch;
    }
    std::atomic<int> arrived{0};
    pool.run(8, [&](int) {
        arrived.fetch_add(1);
        while (arrived.load() < 8) std::this_thread::yield();
    });
    EXPECT_EQ(arrived.load(), 8);
}

// A child made by fork has none of the parent's workers: it runs its batches on its one
// thread instead of waiting for them, and starts none.
TEST(ThreadPool, AForkedChildRunsItsBatchesAlone) {
    ThreadPool pool(4);
    EXPECT_FALSE(ThreadPool::forkedChild());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(60);  // a child left waiting for workers it lacks ends by the signal, and fails
        const std::thread::id self = std::this_thread::get_id();
        int here = 0;
        pool.run(64, [&](int) { here += std::this_thread::get_id() == self ? 1 : 0; });
        pool.reserve(8);
        _exit(ThreadPool::forkedChild() && here == 64 && pool.threads() == 4 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(ThreadPool::forkedChild());
}

TEST(ThreadPool, NoMoreThreadsThanAskedTakeParts) {
    ThreadPool pool(8);
    for (int limit : {1, 3, 8, 2}) {
        std::mutex m;
        std::set<std::thread::id> seen;
        pool.run(64, limit, [&](int) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(m);
            seen.insert(std::this_thread::get_id());
        });
        EXPECT_LE(int(seen.size()), limit);
        EXPECT_GE(int(seen.size()), 1);
    }
}

TEST(ThreadPool, RethrowsTheLowestFailingPartAndStaysUsable) {
    for (int threads : {1, 4}) {
        ThreadPool pool(threads);
        try {
            pool.run(20, [](int i) {
                if (i == 7 || i == 13) throw std::runtime_error("part " + std::to_string(i));
            });
            FAIL() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "part 7");
        }
        std::vector<int> runs(20, 0);
        pool.run(20, [&](int i) { ++runs[std::size_t(i)]; });
        EXPECT_EQ(runs, std::vector<int>(20, 1));
    }
}

TEST(ThreadPool, ABatchStartedInsideAPartRunsThereInsteadOfWaiting) {
    ThreadPool pool(4);
    std::vector<std::atomic<int>> runs(8 * 8);
    pool.run(8, [&](int outer) {
        const std::thread::id self = std::this_thread::get_id();
        pool.run(8, [&](int inner) {
            EXPECT_EQ(std::this_thread::get_id(), self);
            ++runs[std::size_t(outer * 8 + inner)];
        });
    });
    for (const std::atomic<int>& r : runs) EXPECT_EQ(r.load(), 1);
}

TEST(ThreadPool, WorkersStartWithTheCaughtSignalsBlocked) {
    ThreadPool pool(4);
    std::atomic<int> workerParts{0};
    std::atomic<int> unblocked{0};
    const std::thread::id caller = std::this_thread::get_id();
    pool.run(64, [&](int) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        if (std::this_thread::get_id() == caller) return;
        ++workerParts;
        sigset_t mask;
        pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2})
            if (sigismember(&mask, s) != 1) ++unblocked;
    });
    EXPECT_GT(workerParts.load(), 0);
    EXPECT_EQ(unblocked.load(), 0);
    // The caller's own mask is as it was.
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    EXPECT_EQ(sigismember(&mask, SIGTERM), 0);
}

TEST(ThreadPool, RunPartsGrowsTheSharedPoolAsAsked) {
    std::vector<int> runs(100, 0);
    runParts(100, 3, [&](int i) { ++runs[std::size_t(i)]; });
    EXPECT_EQ(runs, std::vector<int>(100, 1));
    EXPECT_GE(sharedThreadPool().threads(), 3);
}

}  // namespace
}  // namespace kestrelon
