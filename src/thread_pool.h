// A pool of worker threads made once and handed many small batches: a rotamer sweep gives
// it one batch per residue, each only tens of microseconds of work, so threads that had to
// be started or woken from sleep for every batch would cost more than they save. Workers
// that have just finished a batch spin for a short while waiting for the next one, then
// sleep until woken. Results never depend on the thread count: each part writes only its
// own output, and the caller combines outputs in a fixed order.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "caught_signals.h"

namespace kestrelon {

class ThreadPool {
public:
    // `threads` counts the caller, which takes parts too: threads - 1 workers are started.
    explicit ThreadPool(int threads) {
        const int workers = std::max(0, threads - 1);
        workers_.reserve(std::size_t(workers));
        startThreadsWithoutCaughtSignals([&] {
            for (int w = 0; w < workers; ++w) workers_.emplace_back([this] { serve(); });
        });
    }
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool() {
        stopping_.store(true);
        generation_.fetch_add(2);
        generation_.notify_all();
        for (std::thread& t : workers_) t.join();
    }

    int threads() const { return int(workers_.size()) + 1; }

    // Runs part(i) for every i in [0, parts), on the workers and the caller, and returns
    // when all are done. If parts throw, the exception of the lowest part is rethrown.
    // Not reentrant: one caller at a time, and a part must not run a batch itself.
    template <class Part>
    void run(int parts, const Part& part) {
        if (workers_.empty() || parts <= 1) {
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
        generation_.fetch_add(1);
        if (sleepers_.load() > 0) generation_.notify_all();
        takeParts();
        while (done_.load(std::memory_order_acquire) != parts) relax();
        if (failure_) std::rethrow_exception(failure_);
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
            done_.fetch_add(1, std::memory_order_release);
        }
    }

    // Waits for a published batch other than `seen` (spinning first, then asleep), and
    // returns its generation.
    std::uint64_t awaitBatch(std::uint64_t seen) {
        const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
        for (int round = 0;; ++round) {
            const std::uint64_t g = generation_.load();
            if (g != seen && g % 2 == 0) return g;
            if (stopping_.load()) return g;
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

    void serve() {
        std::uint64_t seen = 0;
        for (;;) {
            const std::uint64_t g = awaitBatch(seen);
            if (stopping_.load()) return;
            active_.fetch_add(1);
            if (generation_.load() == g) takeParts();
            active_.fetch_sub(1);
            seen = g;
        }
    }

    // How long a worker spins for the next batch before it sleeps: longer than the serial
    // work between the batches of a sweep, short enough to leave the cores alone soon after.
    static constexpr std::chrono::microseconds kSpin{200};

    std::vector<std::thread> workers_;
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<int> active_{0};
    std::atomic<int> sleepers_{0};
    std::atomic<bool> stopping_{false};
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    // The batch: written only while no worker is inside (odd generation), read after the
    // even generation that publishes it.
    int parts_ = 0;
    const void* context_ = nullptr;
    void (*call_)(const void*, int) = nullptr;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    int failedPart_ = 0;
};

}  // namespace kestrelon
