// The process's one thread pool. A sweep hands it batches only tens of microseconds long, so
// threads that had to be started or woken from sleep for every batch would cost more than
// they save: workers that have just finished a batch spin for a short while waiting for the
// next one, then sleep until woken; the caller waiting for a batch's last parts spins as
// briefly, then sleeps. While a batch has more threads than idle CPUs, the spinning gives up
// the CPU on every round.
#include "thread_pool.h"

#include <pthread.h>

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>

#include "caught_signals.h"

namespace kestrelon {

namespace {

std::atomic<bool> forked{false};

// Once per process, before its first pool has threads: a child made by fork later has none.
void watchForFork() {
    static const bool watching = pthread_atfork(nullptr, nullptr, [] { forked.store(true); }) == 0;
    static_cast<void>(watching);
}

}  // namespace

ThreadPool::ThreadPool(int threads) : idleCpus_(int(std::max(1u, std::thread::hardware_concurrency()))) {
    watchForFork();
    reserve(threads);
}

ThreadPool::~ThreadPool() {
    stopping_.store(true);
    generation_.fetch_add(2);
    generation_.notify_all();
    helpers_.store(std::numeric_limits<int>::max());
    helpers_.notify_all();
    for (std::thread& t : workers_) t.join();
}

int ThreadPool::threads() const { return int(workers_.size()) + 1; }

int ThreadPool::awakeWorkers() const {
    return std::max(
        0, int(workers_.size()) - sleepers_.load(std::memory_order_relaxed) - parked_.load(std::memory_order_relaxed));
}

bool ThreadPool::forkedChild() { return forked.load(std::memory_order_relaxed); }

void ThreadPool::noteIdleCpus(int cpus) { idleCpus_.store(std::max(1, cpus), std::memory_order_relaxed); }

// Spins until ready(), for kSpin at most, then sleeps on `word` (counted in `sleepers`, so that
// whoever changes it knows to wake the sleeper) until ready(). Both the caller waiting for the
// last parts and the workers waiting for a batch wait here: a thread that lost its core must
// not be kept from it by the others' spinning for long.
template <class T, class Ready>
void ThreadPool::waitUntil(const std::atomic<T>& word, std::atomic<int>& sleepers, const Ready& ready) const {
    const auto spinUntil = std::chrono::steady_clock::now() + kSpin;
    for (int round = 0; !ready(); ++round) {
        if (round % 64 != 63 || std::chrono::steady_clock::now() < spinUntil) {
            pause();
            continue;
        }
        sleepers.fetch_add(1);
        const T seen = word.load();
        if (!ready()) word.wait(seen);
        sleepers.fetch_sub(1);
    }
}

void ThreadPool::pause() const {
    if (yielding_.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
        return;
    }
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

void ThreadPool::reserve(int threads) {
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

void ThreadPool::runBatch(int parts, int threads, const void* context, PartCall call) {
    // Workers left out only by the count asked for: a batch of few parts leaves the
    // others idle, not asleep, since waking them for the next batch would cost more.
    const int helpers = std::min(threads, this->threads()) - 1;
    if (helpers <= 0 || parts <= 1 || forkedChild() || busy_.exchange(true)) {
        for (int i = 0; i < parts; ++i) call(context, i);
        return;
    }
    // An odd generation tells workers that come late to the last batch to keep out;
    // once none is inside, the batch is written and published with an even one.
    generation_.fetch_add(1);
    while (active_.load() != 0) pause();
    parts_ = parts;
    context_ = context;
    call_ = call;
    failure_ = nullptr;
    failedPart_ = parts;
    next_.store(0, std::memory_order_relaxed);
    done_.store(0, std::memory_order_relaxed);
    yielding_.store(helpers + 1 > idleCpus_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    if (helpers_.load() != helpers) {
        helpers_.store(helpers);
        helpers_.notify_all();
    }
    generation_.fetch_add(1);
    if (sleepers_.load() > 0) generation_.notify_all();
    takeParts();
    waitUntil(done_, callerAsleep_, [&] { return done_.load(std::memory_order_acquire) == parts; });
    const std::exception_ptr failure = failure_;
    busy_.store(false);
    if (failure) std::rethrow_exception(failure);
}

void ThreadPool::takeParts() {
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
        if (done_.fetch_add(1) + 1 == parts_ && callerAsleep_.load() > 0) done_.notify_one();
    }
}

// Waits for a published batch other than `seen` that worker `index` takes part in, and
// returns its generation.
std::uint64_t ThreadPool::awaitBatch(std::uint64_t seen, int index) {
    const auto fresh = [seen](std::uint64_t g) { return g != seen && g % 2 == 0; };
    for (;;) {
        waitUntil(generation_, sleepers_,
                  [&] { return stopping_.load() || index >= helpers_.load() || fresh(generation_.load()); });
        if (stopping_.load()) return generation_.load();
        // Left out of the batches for now: asleep until the caller asks for more threads.
        if (const int helpers = helpers_.load(); index >= helpers) {
            parked_.fetch_add(1);
            helpers_.wait(helpers);
            parked_.fetch_sub(1);
            continue;
        }
        if (const std::uint64_t g = generation_.load(); fresh(g)) return g;
    }
}

void ThreadPool::serve(int index, std::uint64_t seen) {
    for (;;) {
        const std::uint64_t g = awaitBatch(seen, index);
        if (stopping_.load()) return;
        active_.fetch_add(1);
        if (generation_.load() == g && index < helpers_.load()) takeParts();
        active_.fetch_sub(1);
        seen = g;
    }
}

ThreadPool& sharedThreadPool() {
    // Never torn down, so that no exit path waits for workers.
    alignas(ThreadPool) static unsigned char storage[sizeof(ThreadPool)];
    static ThreadPool* const pool = ::new (static_cast<void*>(storage)) ThreadPool(1);
    return *pool;
}

}  // namespace kestrelon
