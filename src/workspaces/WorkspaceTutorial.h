#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class EventBus;
class WorkspaceTemplate;

/// The guided tour of one workspace window, as the window sees it. The tour
/// itself is built by an area above the workspaces; the program installs
/// its factory with WorkspaceTemplate::setTutorialFactory.
///
/// Ownership: a child of the workspace window. Threading: main thread.
class WorkspaceTutorial : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// Set by the workspace before startOrResume: a training run restarts the tour.
    bool trainingMode = false;

    /// Starts the tour, or asks whether to continue an unfinished one. The
    /// window calls it once, on the event-loop turn after it was first shown.
    virtual void startOrResume() = 0;
};

/// Builds the tour of `host` for the flow resource `flowId`, as a child of
/// `host`; may return null (the window then has no tour).
using WorkspaceTutorialFactory = std::function<WorkspaceTutorial*(
    WorkspaceTemplate* host, std::shared_ptr<EventBus> bus, const QString& flowId)>;
