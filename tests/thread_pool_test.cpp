// The pool runs every part of every batch exactly once, on any thread count, batch after
// batch with no pause between them, and hands the caller the exception of the lowest part.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "thread_pool.h"

namespace kestrelon {
namespace {

TEST(ThreadPool, EveryPartOfEveryBatchRunsOnce) {
    for (int threads : {1, 2, 8}) {
        ThreadPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        std::vector<int> runs(50, 0);
        // Batches of every size from none to more parts than threads, back to back, so that
        // workers still leaving one batch meet the next.
        for (int batch = 0; batch < 2000; ++batch) {
            const int parts = batch % 50;
            for (int i = 0; i < parts; ++i) runs[std::size_t(i)] = 0;
            pool.run(parts, [&](int i) { ++runs[std::size_t(i)]; });
            for (int i = 0; i < parts; ++i) ASSERT_EQ(runs[std::size_t(i)], 1) << threads << " threads, batch " << batch;
        }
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

}  // namespace
}  // namespace kestrelon
