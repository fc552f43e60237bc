#pragma once

#include <algorithm>
#include <cstddef>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace hsd_detail {

/// Items below this count are processed on the calling thread alone.
inline constexpr std::size_t kMinParallelItems = 8192;

/// Runs `body(begin, end)` over [0, count) with the partition rule shared by
/// the field refinement and the pattern cut: serially when `threads` < 2 or
/// count < 8,192; otherwise chunk = ceil(count / threads), extra std::threads
/// take [chunk, 2 chunk), [2 chunk, 3 chunk), ... (the last cut at count), the
/// calling thread takes [0, chunk), and every thread is joined before the call
/// returns. The ranges are disjoint, so a body that writes only its own slots
/// needs no locking. An exception thrown by a body is rethrown on the calling
/// thread after the join (the first one in range order).
inline void runPartitioned(
    std::size_t count, int threads, const std::function<void(std::size_t, std::size_t)>& body)
{
    if (count == 0)
        return;
    if (threads < 2 || count < kMinParallelItems) {
        body(0, count);
        return;
    }
    const std::size_t parts = static_cast<std::size_t>(threads);
    const std::size_t chunk = (count + parts - 1) / parts;
    std::vector<std::exception_ptr> errors(parts);
    std::vector<std::thread> workers;
    workers.reserve(parts - 1);
    for (std::size_t begin = chunk, slot = 1; begin < count; begin += chunk, ++slot) {
        const std::size_t end = std::min(count, begin + chunk);
        workers.emplace_back([&body, &errors, begin, end, slot] {
            try {
                body(begin, end);
            } catch (...) {
                errors[slot] = std::current_exception();
            }
        });
    }
    try {
        body(0, std::min(chunk, count));
    } catch (...) {
        errors[0] = std::current_exception();
    }
    for (auto& worker : workers)
        worker.join();
    for (const auto& error : errors)
        if (error)
            std::rethrow_exception(error);
}

} // namespace hsd_detail
