// The program's one set of worker threads: made once per process, grown on demand, and handed
// batches of parts by the rotamer-library reader and the rotamer sweeps. A sweep hands it
// batches only tens of microseconds long, so threads that had to be started or woken from
// sleep for every batch would cost more than they save: workers that have just finished a
// batch spin for a short while waiting for the next one, then sleep until woken; the caller
// waiting for a batch's last parts spins as briefly, then sleeps. Results never depend on the
// thread count: each part writes only its own output, and the caller combines outputs in a
// fixed order.
#pragma once

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "caught_signals.h"

namespace kestrelon {

class ThreadPool {
public:
    // `threads` counts the caller, which takes parts too: threads - 1 workers are started.
    explicit ThreadPool(int threads = 1) { reserve(threads); }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool() {
        stopping_.store(true);
        generation_.fetch_add(2);
        generation_.notify_all();
        helpers_.store(std::numeric_limits<int>::max());
        helpers_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    int threads() const { return int(workers_.size()) + 1; }
    // Workers neither asleep nor left out: running a batch or spinning for the next one.
    int awakeWorkers() const {
        return std::max(0, int(workers_.size()) - sleepers_.load(std::memory_order_relaxed) -
                               parked_.load(std::memory_order_relaxed));
    }

    // Starts workers until the pool has `threads` threads, the caller's included. Call it
    // between batches; while another batch runs it does nothing.
    // A thread that cannot be started leaves the pool as large as it got: the batches
    // then run on fewer threads, with the same results. A forked child, which has none of
    // the workers, starts none either.
    void reserve(int threads) {
        if (int(workers_.size()) + 1 >= threads || forkedChild() || busy_.exchange(true)) return;
        struct Release {
            std::atomic<bool>& busy;
            ~Release() { busy.store(false); }
        } release{busy_};
        try {
            startThreadsWithoutCaughtSignals([&] {
                while (int(workers_.size()) + 1 < threads) {
                    const int index = int(workers_.size());
                    workers_.emplace_back([this, index, seen = generation_.load()] { serve(index, seen); });
                }
            });
        } catch (const std::system_error&) {}
    }

    // Runs part(i) for every i in [0, parts) on the workers and the caller and returns when
    // all are done; if parts throw, the exception of the lowest part is rethrown. Runs them
    // on the caller alone when the pool is already running a batch (a part that runs a batch
    // itself, or another caller), so it never waits for itself.
    template <class Part>
    void run(int parts, const Part& part) {
        run(parts, threads(), part);
    }
    // The same on at most `threads` threads, the caller's included; the other workers sleep.
    template <class Part>
    void run(int parts, int threads, const Part& part) {
        // Workers left out only by the count asked for: a batch of few parts leaves the
        // others idle, not asleep, since waking them for the next batch would cost more.
        const int helpers = std::min(threads, this->threads()) - 1;
        if (helpers <= 0 || parts <= 1 || forkedChild() || busy_.exchange(true)) {
            for (int i = 0; i < parts; ++i) part(i);
            return;
        }
        // An odd generation tells workers that come late to the last batch to keep out;
        // once none is inside, the batch is written and published with an even one.
        generation_.fetch_add(1);
        while (active_.load() != 0) relax();
        parts_ = parts;
        context_ = &part;
        call_ = [](const void* context, int i) { (*static_cast<const Part*>(context))(i); };
        failure_ = nullptr;
        failedPart_ = parts;
        next_.store(0, std::memory_order_relaxed);
        done_.store(0, std::memory_order_relaxed);
        if (helpers_.load() != helpers) {
            helpers_.store(helpers);
            helpers_.notify_all();
        }
        generation_.fetch_add(1);
        if (sleepers_.load() > 0) generation_.notify_all();
        takeParts();
        awaitDone(parts);
        const std::exception_ptr failure = failure_;
        busy_.store(false);
        if (failure) std::rethrow_exception(failure);
    }

    // Set in a child made by fork, which has none of the workers: its batches run on the caller.
    static bool& forkedChild() {
        static bool forked = false;
        return forked;
    }

private:
    static void relax() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#else
        std::this_thread::yield();
#endif
    }

    void takeParts() {
        for (;;) {
            const int i = next_.fetch_add(1, std::memory_order_relaxed);
            if (i >= parts_) return;
            try {
                call_(context_, i);
            } catch (...) {
                const std::lock_guard<std::mutex> lock(failureMutex_);
                if (i < failedPart_) {
                    failedPart_ = i;
                    failure_ = std::current_exception();
                }
            }
            if (done_.fetch_add(1) + 1 == parts_ && callerAsleep_.load()) done_.notify_one();
        }
    }

    // The caller spins for the last parts as long as a worker does for a batch, then sleeps:
    // a worker that lost its core must not be kept from it by the caller's spinning.
    void awaitDone(int parts) {
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        for (int round = 0; done_.load(std::memory_order_acquire) != parts; ++round) {
            if (round % 64 != 63 || std::chrono::steady_clock::now() < spinUntil) {
                relax();
                continue;
            }
            callerAsleep_.store(true);
            for (int d = done_.load(); d != parts; d = done_.load()) done_.wait(d);
            callerAsleep_.store(false);
        }
    }

    // Waits for a published batch other than `seen` that worker `index` takes part in
    // (spinning first, then asleep), and returns its generation.
    std::uint64_t awaitBatch(std::uint64_t seen, int index) {
        auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        for (int round = 0;; ++round) {
            if (stopping_.load()) return generation_.load();
            // Left out of the batches for now: asleep until the caller asks for more threads.
            if (const int helpers = helpers_.load(); index >= helpers) {
                parked_.fetch_add(1);
                helpers_.wait(helpers);
                parked_.fetch_sub(1);
                spinUntil = std::chrono::steady_clock::now() + kSpin;
                continue;
            }
            const std::uint64_t g = generation_.load();
            if (g != seen && g % 2 == 0) return g;
            if (round % 64 != 63 || std::chrono::steady_clock::now() < spinUntil) {
                relax();
                continue;
            }
            sleepers_.fetch_add(1);
            const std::uint64_t now = generation_.load();
            if (now == g && !stopping_.load()) generation_.wait(g);
            sleepers_.fetch_sub(1);
        }
    }

    void serve(int index, std::uint64_t seen) {
        for (;;) {
            const std::uint64_t g = awaitBatch(seen, index);
            if (stopping_.load()) return;
            active_.fetch_add(1);
            if (generation_.load() == g && index < helpers_.load()) takeParts();
            active_.fetch_sub(1);
            seen = g;
        }
    }

    // How long a worker spins for the next batch before it sleeps (and the caller for the
    // last parts): longer than the serial work between the batches of a sweep, short enough
    // to leave the cores alone soon after.
    static constexpr std::chrono::microseconds kSpin{200};

    std::vector<std::thread> workers_;
    std::atomic<bool> busy_{false};  // a batch (or a growth) is under way
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> helpers_{0};  // workers taking part in the batches, the first ones by index
    std::atomic<int> active_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<int> parked_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    std::atomic<bool> callerAsleep_{false};
    // The batch: written only while no worker is inside (odd generation), read after the
    // even generation that publishes it.
    int parts_ = 0;
    const void* context_ = nullptr;
    void (*call_)(const void*, int) = nullptr;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    int failedPart_ = 0;
};

// The process's pool, shared by every caller and never torn down: its workers sleep when
// idle and end with the process.
ThreadPool& sharedThreadPool();

}  // namespace kestrelon
