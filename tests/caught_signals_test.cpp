// Worker threads never take a caught signal: both ways of starting them leave the signals
// blocked in every new thread and the caller's own mask as it was.
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>
#include <vector>

#include "caught_signals.h"
#include "parallel.h"
#include "thread_pool.h"

namespace kestrelon {
namespace {

// True when every caught signal is blocked in the calling thread.
bool allCaughtBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int s : kCaughtSignals) {
        if (!sigismember(&mask, s)) return false;
    }
    return true;
}

bool noneCaughtBlocked() {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    for (int s : kCaughtSignals) {
        if (sigismember(&mask, s)) return false;
    }
    return true;
}

// Each part waits until all `parts` have begun, so every thread takes exactly one; each
// records whether it ran on the calling thread and what its mask held.
struct MaskProbe {
    explicit MaskProbe(int parts) : parts(parts) {}
    void operator()(int) {
        const bool blocked = allCaughtBlocked();
        const bool onCaller = std::this_thread::get_id() == caller;
        arrived.fetch_add(1);
        while (arrived.load() < parts) std::this_thread::yield();
        const std::lock_guard<std::mutex> lock(mutex);
        (onCaller ? callerBlocked : workerBlocked).push_back(blocked);
    }
    const int parts;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> arrived{0};
    std::mutex mutex;
    std::vector<bool> callerBlocked, workerBlocked;
};

TEST(CaughtSignals, WorkersStartWithThemBlockedAndTheCallerKeepsItsMask) {
    constexpr int kThreads = 4;
    ASSERT_TRUE(noneCaughtBlocked());
    for (const char* how : {"pool", "runParts"}) {
        SCOPED_TRACE(how);
        MaskProbe probe(kThreads);
        if (std::string(how) == "pool") {
            ThreadPool pool(kThreads);
            EXPECT_TRUE(noneCaughtBlocked());
            pool.run(kThreads, [&](int i) { probe(i); });
        } else {
            runParts(kThreads, kThreads, [&](int i) { probe(i); });
        }
        EXPECT_EQ(probe.callerBlocked, std::vector<bool>{false});
        EXPECT_EQ(probe.workerBlocked, std::vector<bool>(kThreads - 1, true));
        EXPECT_TRUE(noneCaughtBlocked());
    }
}

// A hold keeps a signal pending and lets it act when it ends, restoring the mask it found.
TEST(CaughtSignals, HoldDefersTheSignalUntilItEnds) {
    static volatile std::sig_atomic_t taken = 0;
    struct sigaction action {
    }, previous{};
    action.sa_handler = [](int) { taken = 1; };
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    {
        const CaughtSignalHold outer;
        {
            const CaughtSignalHold inner;
            raise(SIGUSR1);
        }
        EXPECT_EQ(taken, 0);  // the inner hold ends inside the outer one
        EXPECT_TRUE(allCaughtBlocked());
    }
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(noneCaughtBlocked());
    sigaction(SIGUSR1, &previous, nullptr);
}

}  // namespace
}  // namespace kestrelon
