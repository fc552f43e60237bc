#pragma once

#include "core/ToeCapBoxMetrics.h"
#include "core/ToeCapShapeParams.h"

#include <QWidget>

#include <array>

class LengthSpinBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class QToolButton;

/// The toe cap panel of the AFO and Insoles workspaces: the three landmark
/// picks (0 first metatarsal, 1 fifth metatarsal, 2 heel), the box shape with
/// four dimensions that follow the tool's automatic values until the user
/// locks one, the join to the foot, the box metrics with warnings, Apply and
/// Clear. Shape and join edits reach the tool 150 ms after the last change (a
/// pending change is sent before Apply). Lengths in millimetres. Main thread
/// only.
class ToeCapTool : public QWidget {
    Q_OBJECT
public:
    explicit ToeCapTool(QWidget* parent = nullptr);

    void uncheckPickButtons();
    /// Apply enabled exactly when `required` is positive and `picked` reaches it.
    void setPointsState(int picked, int required);
    /// Says where taken-over points came from (hidden when none) and checks
    /// the pick button of `pendingIndex` (none for any other index).
    void setPrefillState(int prefilledCount, bool fromInsoles, int pendingIndex);
    /// Writes the computed values into the automatic dimensions (locked ones
    /// stay) and rebuilds the metrics text with its warnings.
    void setBoxMetrics(const ToeCapBoxMetricsEvent& metrics);
    /// The tool's translated outcome, red on failure.
    void setApplyResult(bool success, const QString& message);

signals:
    void pickFirstMetatarsalRequested();
    void pickFifthMetatarsalRequested();
    void pickHeelRequested();
    /// Automatic dimensions travel as 0.
    void paramsChanged(toecap::ToeCapShapeParams shape, double cutOffsetMm, double bandMm);
    void applyRequested();
    void clearRequested();

private:
    struct AutoDimension {
        LengthSpinBox* field = nullptr;
        QToolButton* autoButton = nullptr;
        bool manual = false;
    };

    void setActivePick(int index);
    void setDimensionManual(int index, bool manual);
    void restartParamTimer();
    void emitParams();
    void resetToDefaults();

    QPushButton* pickFirst_ = nullptr;
    QPushButton* pickFifth_ = nullptr;
    QPushButton* pickHeel_ = nullptr;
    LengthSpinBox* clearance_ = nullptr;
    LengthSpinBox* mtpAllowance_ = nullptr;
    std::array<AutoDimension, 4> dimensions_ {}; ///< mouth height, tip height, length, width
    QComboBox* toeShape_ = nullptr;
    LengthSpinBox* edgeRadius_ = nullptr;
    QLabel* metricsLabel_ = nullptr;
    QLabel* prefillLabel_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    LengthSpinBox* cutOffset_ = nullptr;
    LengthSpinBox* band_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    QTimer* paramTimer_ = nullptr;
    bool pointsReady_ = false;
    bool resetting_ = false;
};
