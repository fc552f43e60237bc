#pragma once

#include <QWidget>

class QLabel;
class QPushButton;
class WorkspaceModel;

/// The full page of a step whose tool does not exist yet: the step's title,
/// the translated "not available yet" text and a close button that asks to
/// leave the workspace (WorkspaceModel::exitRequested). The workspace's
/// full-page card keeps Back and Next beside it. Follows the interface
/// language when retranslate() is called. Main thread only.
class UnavailableStepPage : public QWidget {
    Q_OBJECT
public:
    UnavailableStepPage(const QString& toolId, WorkspaceModel* model, QWidget* parent = nullptr);

    void retranslate();

private:
    QString m_toolId;
    QLabel* m_title = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_close = nullptr;
};
