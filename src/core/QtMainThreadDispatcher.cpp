/*
 * Turns each posted function into a queued Qt call that runs on this object's thread.
 */
#include "core/QtMainThreadDispatcher.h"

#include <QMetaObject>
#include <QtDebug>

#include <exception>
#include <utility>

QtMainThreadDispatcher::QtMainThreadDispatcher(QObject* parent)
    : QObject(parent)
{
}

QtMainThreadDispatcher::~QtMainThreadDispatcher() = default;

void QtMainThreadDispatcher::post(std::function<void()> function)
{
    // An empty std::function would throw std::bad_function_call when invoked, so it is never
    // queued.
    if (!function)
        return;
    QMetaObject::invokeMethod(
        this,
        [function = std::move(function)]() {
            // post has already returned by now, so its caller could not catch this.
            try {
                function();
            } catch (const std::exception& e) {
                qWarning("Posted main-thread call failed: %s", e.what());
            } catch (...) {
                qWarning("Posted main-thread call failed with an unknown exception");
            }
        },
        Qt::QueuedConnection);
}
