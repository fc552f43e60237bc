/*
 * Runs an index range in parallel while lending each running chunk a slot number from a
 * mutex-guarded stack. The lock is held only while a slot is taken or returned, not while the body
 * runs.
 */
#include "tools/geom/ParallelSlots.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace geom {

int parallelThreadCount()
{
    return std::max(1, tbb::this_task_arena::max_concurrency());
}

void parallelForSlots(std::int64_t begin, std::int64_t end, int slots,
    const std::function<void(int slot, std::int64_t index)>& body)
{
    if (end <= begin || !body)
        return;
    slots = std::max(1, slots);
    // With one slot nothing could run side by side, so the loop stays on the calling thread, in
    // ascending order and without a lock.
    if (slots == 1) {
        for (std::int64_t i = begin; i < end; ++i)
            body(0, i);
        return;
    }
    std::mutex mutex;
    std::condition_variable freed;
    std::vector<int> free;
    for (int s = slots - 1; s >= 0; --s)
        free.push_back(s); // slot 0 on top, taken first
    // Grain: a few chunks per slot so the load balances without many waits.
    const std::int64_t grain = std::max<std::int64_t>(1, (end - begin) / (8 * static_cast<std::int64_t>(slots)));
    tbb::parallel_for(tbb::blocked_range<std::int64_t>(begin, end, grain),
        [&](const tbb::blocked_range<std::int64_t>& range) {
            int slot = 0;
            {
                std::unique_lock lock(mutex);
                freed.wait(lock, [&] { return !free.empty(); });
                slot = free.back();
                free.pop_back();
            }
            for (std::int64_t i = range.begin(); i < range.end(); ++i)
                body(slot, i);
            {
                std::lock_guard lock(mutex);
                free.push_back(slot);
            }
            freed.notify_one();
        });
}

} // namespace geom
