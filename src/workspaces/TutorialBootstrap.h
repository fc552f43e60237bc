#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class EventBus;

/// The guided tutorial of one workspace window.
///
/// Stand-in until the tutorial engine exists: it remembers its flow, takes
/// over the window's help button (so the "coming soon" box is not shown for a
/// workspace that has a flow) and records that it was started; no overlay is
/// shown yet.
///
/// Ownership: a child of `parent`, or of the workspace when `parent` is null.
/// Threading: main thread.
class TutorialBootstrap : public QObject {
    Q_OBJECT
public:
    TutorialBootstrap(QObject* workspace, std::shared_ptr<EventBus> bus, QString flowId,
                      QObject* parent = nullptr);

    /// Set by the workspace before start: a training run restarts the flow.
    bool trainingMode = false;

    /// Starts the flow.
    void start();

    QString flowId() const { return m_flowId; }
    bool isStarted() const { return m_started; }
    int helpRequests() const { return m_helpRequests; }

private slots:
    void onHelpRequested();

private:
    QPointer<QObject> m_workspace;
    std::shared_ptr<EventBus> m_bus;
    QString m_flowId;
    bool m_started = false;
    int m_helpRequests = 0;
};
