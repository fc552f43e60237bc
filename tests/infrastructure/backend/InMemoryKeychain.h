#pragma once

#include "infrastructure/backend/SecureTokenStore.h"

#include <QPointer>
#include <QTimer>

#include <deque>
#include <optional>
#include <vector>

namespace testsupport {

/// A keychain in memory whose jobs finish later, in the order they were
/// started: by themselves on the next turn of the event loop, or, with
/// `holdJobs`, only when the test calls finishNext(). `failing` makes every
/// job fail as a keychain without a secret service does.
class InMemoryKeychain : public KeychainAccess {
public:
    using Operation = KeychainAccess::Operation;

    std::optional<QString> entry; ///< the stored refresh token, if any
    bool failing = false;
    bool holdJobs = false;
    std::vector<Operation> started; ///< operations in the order they were started
    std::vector<Operation> finished; ///< operations in the order they finished

    void start(Operation operation, const QString&, const QString&, const QString& text, QObject* context,
        Done done) override
    {
        started.push_back(operation);
        pending_.push_back({operation, text, context, std::move(done)});
        if (!holdJobs)
            QTimer::singleShot(0, context, [this] { finishNext(); });
    }

    std::size_t pendingJobs() const { return pending_.size(); }

    /// Finishes the oldest job; false when none is waiting.
    bool finishNext()
    {
        if (pending_.empty())
            return false;
        Job job = std::move(pending_.front());
        pending_.pop_front();
        if (!job.context)
            return true;
        Outcome outcome = Outcome::Ok;
        QString text;
        if (failing) {
            outcome = Outcome::Failed;
        } else if (job.operation == Operation::Write) {
            entry = job.text;
        } else if (!entry) {
            outcome = Outcome::EntryNotFound;
        } else if (job.operation == Operation::Read) {
            text = *entry;
        } else {
            entry.reset();
        }
        finished.push_back(job.operation);
        job.done(outcome, text);
        return true;
    }

private:
    struct Job {
        Operation operation;
        QString text;
        QPointer<QObject> context;
        Done done;
    };
    std::deque<Job> pending_;
};

} // namespace testsupport
