#pragma once

#include "core/FootMeasurements.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;


/// The insole measurement panel: nine foot and ankle measurements, three
/// suggested values and a status line, all shown as they come from the
/// setters ("—" for an absent value, lengths in the user's unit), plus the
/// measurement-line overlay toggle and Recompute. Main thread only.
class InsolesMeasureTool : public QWidget {
    Q_OBJECT
public:
    explicit InsolesMeasureTool(QWidget* parent = nullptr);

    void setMeasurements(const insoles::FootMeasurements& m);
    void setSuggestions(const insoles::SuggestedInsoleValues& s);
    /// Shown exactly when not empty.
    void setStatusText(const QString& text);

signals:
    void recomputeRequested();
    void overlayToggled(bool visible);

private:
    QLabel* footLength_ = nullptr;
    QLabel* metatarsalWidth_ = nullptr;
    QLabel* heelWidth_ = nullptr;
    QLabel* archHeight_ = nullptr;
    QLabel* medialMalleolusHeight_ = nullptr;
    QLabel* lateralMalleolusHeight_ = nullptr;
    QLabel* medialMalleolusGirth_ = nullptr;
    QLabel* lateralMalleolusGirth_ = nullptr;
    QLabel* ankleGirth_ = nullptr;
    QLabel* metPadPosition_ = nullptr;
    QLabel* heelCupWidth_ = nullptr;
    QLabel* insoleLength_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QPushButton* overlayButton_ = nullptr;
    QPushButton* recomputeButton_ = nullptr;
};
