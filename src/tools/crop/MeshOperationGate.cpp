/*
 * Runs start functions one at a time; each started operation must end in one release, or queued
 * ones never run.
 */
#include "tools/crop/MeshOperationGate.h"

void MeshOperationGate::request(std::function<void()> start)
{
    if (!start)
        return;
    if (busy_) {
        queue_.push_back(std::move(start));
        return;
    }
    busy_ = true;
    start();
}

void MeshOperationGate::release()
{
    if (!busy_)
        return;
    if (queue_.empty()) {
        busy_ = false;
        return;
    }
    // Taken off the queue before the call, so a start that calls request or release finds the
    // queue consistent.
    std::function<void()> next = std::move(queue_.front());
    queue_.pop_front();
    next();
}
