#pragma once

#include "core/IMainThreadDispatcher.h"

#include <deque>
#include <functional>
#include <mutex>

namespace testsupport {

/// Queues posted functions until the test runs them, so results can be
/// staged after edits, cancels and gate changes.
class QueuedDispatcher : public IMainThreadDispatcher {
public:
    void post(std::function<void()> function) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(std::move(function));
    }
    /// Runs everything queued, including what the runs post.
    int runAll()
    {
        int ran = 0;
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (queue_.empty())
                    return ran;
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next();
            ++ran;
        }
    }

    /// Runs the oldest queued function only; false when none is queued.
    bool runOne()
    {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (queue_.empty())
                return false;
            next = std::move(queue_.front());
            queue_.pop_front();
        }
        next();
        return true;
    }
    /// How many functions wait to be run.
    std::size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
};

} // namespace testsupport
