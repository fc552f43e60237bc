/*
 * Hands each job to Qt's process-wide thread pool without waiting for it.
 */
#include "tools/common/ToolJobPool.h"

#include <QThreadPool>

#include <utility>

std::function<void(std::function<void()> work)> qtPoolLaunch()
{
    return [](std::function<void()> work) { QThreadPool::globalInstance()->start(std::move(work)); };
}
