/*
 * Keeps a tutorial's start flag and counts help requests, which arrive through the window's
 * signal.
 */
#include "workspaces/TutorialBootstrap.h"

TutorialBootstrap::TutorialBootstrap(QObject* workspace, std::shared_ptr<EventBus> bus, QString flowId,
                                     QObject* parent)
    : QObject(parent ? parent : workspace)
    , m_workspace(workspace)
    , m_bus(std::move(bus))
    , m_flowId(std::move(flowId))
{
    // The workspace is only known as a QObject, so its signal is searched by name first; a null
    // workspace or one lacking the signal is left unconnected.
    if (workspace && workspace->metaObject()->indexOfSignal("helpButtonClicked()") >= 0)
        connect(workspace, SIGNAL(helpButtonClicked()), this, SLOT(onHelpRequested()));
}

void TutorialBootstrap::start()
{
    m_started = true;
}

void TutorialBootstrap::onHelpRequested()
{
    ++m_helpRequests;
}
