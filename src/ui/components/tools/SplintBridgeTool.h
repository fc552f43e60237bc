#pragma once

#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

/// The splint bridge panel: the user clicks three points on an open edge ring
/// (1-2 bound segment A, 2-3 segment B), then previews and applies a strip
/// joining the two segments. The panel shows which segments the tool has
/// reported and holds the bridge's resolution (0 = automatic) and tangent
/// strength (0-1).
///
/// Signals out, slots in; main thread only.
class SplintBridgeTool : public QWidget {
    Q_OBJECT
public:
    explicit SplintBridgeTool(QWidget* parent = nullptr);
    ~SplintBridgeTool() override;

    bool segmentAReady() const { return segmentAReady_; }
    bool segmentBReady() const { return segmentBReady_; }

public slots:
    /// A negative slot resets both segments; 0 marks A; any positive slot marks
    /// B. Resetting or marking B unchecks Select Edge without a signal.
    /// `bothReady` is not consulted: readiness follows from the slots reported.
    void onSegmentSelected(int slot, bool bothReady);
    /// The tool's translated outcome, green on success and red otherwise.
    void onCompleted(bool success, QString statusText);

signals:
    void pickEdgesRequested();
    void previewRequested(int resolutionN, double leanStrength);
    void applyRequested(int resolutionN, double leanStrength);
    void clearRequested();

private:
    void setupUi();
    void setupConnections();
    void updateSelectionState();

    bool segmentAReady_ = false;
    bool segmentBReady_ = false;
    QPushButton* pickButton_ = nullptr;
    QLabel* selectionLabel_ = nullptr;
    QSpinBox* resolutionBox_ = nullptr;
    QDoubleSpinBox* leanBox_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* resultLabel_ = nullptr;
};
