/*
 * Keeps one process-wide workspace factory behind an accessor that both static methods use.
 */
#include "ui/components/tools/CompareWorkspaceView.h"

#include <utility>

namespace {
CompareWorkspaceView::Factory& installedCompareFactory()
{
    // Built at first use, so a call during static initialisation finds it ready.
    static CompareWorkspaceView::Factory factory;
    return factory;
}
} // namespace

const CompareWorkspaceView::Factory& CompareWorkspaceView::factory()
{
    return installedCompareFactory();
}

CompareWorkspaceView::Factory CompareWorkspaceView::setFactory(Factory factory)
{
    return std::exchange(installedCompareFactory(), std::move(factory));
}
