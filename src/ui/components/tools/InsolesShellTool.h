#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

/// The insole shell panel: a hint, Apply Shell and the outcome line. Main
/// thread only.
class InsolesShellTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesShellTool(QWidget* parent = nullptr);

    /// Shows the tool's translated outcome: hint style on success, dark red on
    /// failure; an empty message hides the line.
    void setResult(bool success, const QString& message);

signals:
    void applyShellRequested();

private:
    void setupUi();
    void setupConnections();

    QPushButton* applyButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
};
