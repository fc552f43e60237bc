#pragma once

#include <cstdint>
#include <functional>

namespace geom {

/// The number of worker threads parallel loops may use (at least 1).
int parallelThreadCount();

/// Runs body(slot, index) for every index in [begin, end) in parallel
/// (oneTBB). Each chunk that runs takes a free slot in 0 … slots − 1 from a
/// pool (slot 0 first), keeps it for its whole chunk and gives it back, so a
/// per-slot resource (a distance function, a scratch buffer) is never used by
/// two threads at once. A chunk waits while no slot is free; there is no
/// time-out. slots < 1 counts as 1. Returns when every index has run.
void parallelForSlots(std::int64_t begin, std::int64_t end, int slots,
    const std::function<void(int slot, std::int64_t index)>& body);

} // namespace geom
