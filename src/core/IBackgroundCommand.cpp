#include "core/IBackgroundCommand.h"

#include <QtGlobal>

#include <exception>

bool IBackgroundCommand::execute()
{
    if (!prepare())
        return false;
    // The synchronous path treats a throwing run like the pool does: a failed
    // run, so finish never sees a half-computed result.
    try {
        run();
    } catch (const std::exception& e) {
        qWarning("Background command %s failed: %s", typeId().c_str(), e.what());
        return false;
    } catch (...) {
        qWarning("Background command %s failed with an unknown exception", typeId().c_str());
        return false;
    }
    return finish();
}
