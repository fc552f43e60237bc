#pragma once

#include <QApplication>
#include <QDialog>
#include <QObject>
#include <QTimer>

#include <deque>
#include <functional>

namespace testsupport {

/// Answers a modal dialog opened by the code under test: runs each step, in
/// order, on the application's active modal dialog once one is shown, every
/// step 20 ms after the one before (so the events it queued have run).
/// Pending steps are dropped with the script. Main thread only.
class ModalScript {
public:
    using Step = std::function<void(QDialog&)>;

    explicit ModalScript(std::deque<Step> steps)
        : steps_(std::move(steps))
    {
        next();
    }
    ModalScript(const ModalScript&) = delete;
    ModalScript& operator=(const ModalScript&) = delete;

    int stepsRun = 0;

private:
    void next()
    {
        QTimer::singleShot(20, &context_, [this] {
            if (steps_.empty())
                return;
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                Step step = std::move(steps_.front());
                steps_.pop_front();
                ++stepsRun;
                step(*dialog);
            }
            if (!steps_.empty())
                next();
        });
    }

    std::deque<Step> steps_;
    QObject context_; // owns the pending timer
};

} // namespace testsupport
