#pragma once

#include <functional>

/// Hands work from any thread to the main thread.
///
/// `post` queues the function to run once on the main thread, after the
/// functions posted before it, and returns at once. It may be called from any
/// thread, the main thread included (the function then runs in a later turn of
/// the event loop, never inside `post`). Functions still queued when the
/// dispatcher is destroyed are dropped unrun.
class IMainThreadDispatcher {
public:
    virtual ~IMainThreadDispatcher() = default;
    virtual void post(std::function<void()> function) = 0;
};
