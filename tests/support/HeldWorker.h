#pragma once

#include <functional>
#include <future>
#include <utility>

namespace testsupport {

/// A worker launcher for the test seams that take one returning a future: it
/// keeps the job instead of running it, so a test can cancel or close a tool
/// first and let the worker's result arrive late.
class HeldWorker {
public:
    std::function<std::future<void>(std::function<void()>)> launcher()
    {
        return [this](std::function<void()> job) {
            job_ = std::move(job);
            std::promise<void> done;
            done.set_value();
            return done.get_future();
        };
    }
    bool holding() const { return static_cast<bool>(job_); }
    /// Runs the kept job on the calling thread, once.
    void run()
    {
        std::function<void()> job = std::move(job_);
        job_ = nullptr;
        if (job)
            job();
    }

private:
    std::function<void()> job_;
};

} // namespace testsupport
