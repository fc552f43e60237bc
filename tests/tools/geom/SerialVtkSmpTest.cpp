#include "tools/geom/SerialVtkSmp.h"

#include <gtest/gtest.h>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

// VTK's sort (the point buckets of a static locator, used by the point merge)
// calls oneTBB directly rather than through the SMP configuration, so a
// oneTBB loop inside the scope must stay on the calling thread as well.
TEST(SerialVtkSmpTest, OneTbbLoopsInsideTheScopeStayOnTheCallingThread)
{
    std::mutex mutex;
    std::set<std::thread::id> seen;
    geom::runWithSerialVtkSmp([&] {
        tbb::parallel_for(tbb::blocked_range<int>(0, 64, 1), [&](const tbb::blocked_range<int>&) {
            // Long enough for idle workers to steal chunks if they may.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            const std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        });
    });
    EXPECT_EQ(seen, std::set<std::thread::id> {std::this_thread::get_id()});
}

} // namespace
