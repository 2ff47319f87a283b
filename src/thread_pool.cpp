// The process's one thread pool.
#include "thread_pool.h"

#include <new>

namespace kestrelon {

ThreadPool& sharedThreadPool() {
    // Never torn down, so that no exit path waits for workers, and a child made by fork,
    // which has none of them, runs its batches alone.
    alignas(ThreadPool) static unsigned char storage[sizeof(ThreadPool)];
    static ThreadPool* const pool = [] {
        pthread_atfork(nullptr, nullptr, [] { ThreadPool::forkedChild() = true; });
        return ::new (static_cast<void*>(storage)) ThreadPool(1);
    }();
    return *pool;
}

}  // namespace kestrelon
