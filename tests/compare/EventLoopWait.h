#pragma once

// Waiting in the comparison tests for what arrives through the event loop:
// queued bus answers and the results of background jobs.

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace testsupport::compare {

/// Runs queued calls until `done` holds or `timeoutMs` passed; returns `done()`.
template <typename Done> bool drainUntil(Done done, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
    return done();
}

} // namespace testsupport::compare
