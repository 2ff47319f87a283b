// Worker threads for the steps that split into independent parts. Results never depend on
// the thread count: each part writes only its own output, and outputs are combined in a
// fixed order.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "caught_signals.h"

namespace kestrelon {

// KESTRELON_THREADS (a whole number from 1) fixes the count, so tests can compare thread
// counts; otherwise the machine's cores.
inline int configuredThreadCount() {
    if (const char* setting = std::getenv("KESTRELON_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(setting, &end, 10);
        if (end != setting && *end == '\0' && n >= 1) return int(std::min(n, 256L));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(std::min(cores, 256u));
}

// KESTRELON_PLAIN=1 asks for the plain computation: no cache, no shortcut, one thread. The
// results are the same bits; tests compare the two.
inline bool plainRunRequested() {
    const char* setting = std::getenv("KESTRELON_PLAIN");
    return setting != nullptr && std::string_view(setting) == "1";
}

// Runs part(i) for every i in [0, parts) on at most `threads` threads, the caller's among
// them, and returns when all are done. The first exception a part throws is rethrown here.
template <class Part>
void runParts(int parts, int threads, const Part& part) {
    const int workers = std::max(1, std::min(parts, threads));
    if (workers == 1) {
        for (int i = 0; i < parts; ++i) part(i);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(workers));
    auto work = [&](int w) {
        try {
            for (int i = w; i < parts; i += workers) part(i);
        } catch (...) {
            failures[std::size_t(w)] = std::current_exception();
        }
    };
    {
        std::vector<std::jthread> pool;
        pool.reserve(std::size_t(workers - 1));
        startThreadsWithoutCaughtSignals([&] {
            for (int w = 1; w < workers; ++w) pool.emplace_back(work, w);
        });
        work(0);
    }
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace kestrelon
