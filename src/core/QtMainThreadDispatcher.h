#pragma once

#include "core/IMainThreadDispatcher.h"

#include <QObject>

/// IMainThreadDispatcher over Qt's event loop: each posted function becomes
/// one queued invocation on this object, so the object must be created on
/// the main thread (and not moved to another thread).
///
/// An exception escaping a posted function is caught and logged with
/// qWarning; it never unwinds through the event loop.
class QtMainThreadDispatcher : public QObject, public IMainThreadDispatcher {
    Q_OBJECT
public:
    explicit QtMainThreadDispatcher(QObject* parent = nullptr);
    ~QtMainThreadDispatcher() override;

    void post(std::function<void()> function) override;
};
