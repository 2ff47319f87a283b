// The program's one set of worker threads: made once per process, grown on demand, and handed
// batches of parts by the rotamer-library reader and the rotamer sweeps. Results never depend
// on the thread count: each part writes only its own output, and the caller combines outputs
// in a fixed order.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrelon {

class ThreadPool {
public:
    // `threads` counts the caller, which takes parts too: threads - 1 workers are started.
    explicit ThreadPool(int threads = 1);
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;
    ~ThreadPool();

    int threads() const;
    // Workers neither asleep nor left out: running a batch or spinning for the next one.
    int awakeWorkers() const;

    // Starts workers until the pool has `threads` threads, the caller's included. Call it
    // between batches; while another batch runs it does nothing.
    // A thread that cannot be started leaves the pool as large as it got: the batches
    // then run on fewer threads, with the same results. A forked child, which has none of
    // the workers, starts none either.
    void reserve(int threads);

    // How many CPUs other tasks leave idle, as last read: while a batch has more threads than
    // that, its waits give up the CPU at once instead of spinning, since a thread that has
    // lost its core holds up the batch and spinners would keep it from getting one back.
    void noteIdleCpus(int cpus);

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
        runBatch(parts, threads, &part, [](const void* context, int i) { (*static_cast<const Part*>(context))(i); });
    }

    // Whether this process is a child made by fork after a pool started: it has none of the
    // workers, so its batches run on the caller.
    static bool forkedChild();

private:
    using PartCall = void (*)(const void*, int);

    void runBatch(int parts, int threads, const void* context, PartCall call);
    void takeParts();
    void serve(int index, std::uint64_t seen);
    std::uint64_t awaitBatch(std::uint64_t seen, int index);
    template <class T, class Ready>
    void waitUntil(const std::atomic<T>& word, std::atomic<int>& sleepers, const Ready& ready) const;
    void pause() const;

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
    std::atomic<int> idleCpus_;
    std::atomic<bool> yielding_{false};  // this batch has more threads than idle CPUs
    std::atomic<int> next_{0};
    std::atomic<int> done_{0};
    std::atomic<int> callerAsleep_{0};
    // The batch: written only while no worker is inside (odd generation), read after the
    // even generation that publishes it.
    int parts_ = 0;
    const void* context_ = nullptr;
    PartCall call_ = nullptr;
    std::mutex failureMutex_;
    std::exception_ptr failure_;
    int failedPart_ = 0;
};

// The process's pool, shared by every caller and never torn down: its workers sleep when
// idle and end with the process.
ThreadPool& sharedThreadPool();

}  // namespace kestrelon
