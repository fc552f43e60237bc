#pragma once

#include <cstddef>
#include <deque>
#include <functional>

/// Lets one long mesh operation of the crop and helmet-opening tools run at
/// a time; later ones wait their turn in arrival order.
///
/// A tool asks to start with `request`; its start function runs at once when
/// the gate is free (the gate is then busy), otherwise it is queued. The tool
/// calls `release` when its operation has finished; the gate then runs the
/// oldest queued start, or becomes free. Destroying the gate drops the queued
/// starts without running them.
///
/// One per tool container. Main thread only; start functions run inside
/// `request` or `release`.
class MeshOperationGate {
public:
    MeshOperationGate() = default;
    MeshOperationGate(const MeshOperationGate&) = delete;
    MeshOperationGate& operator=(const MeshOperationGate&) = delete;

    /// Runs `start` now when free, else queues it. An empty function is ignored.
    void request(std::function<void()> start);
    /// Ends the running operation: runs the next queued start (still busy) or
    /// frees the gate. Nothing when the gate is free.
    void release();

    bool isBusy() const { return busy_; }
    std::size_t queuedCount() const { return queue_.size(); }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> queue_;
};
