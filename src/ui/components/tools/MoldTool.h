#pragma once

#include <QList>
#include <QWidget>

class LengthSpinBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;

/// The mould panel of the AFO and LE workspaces. A closed line splits the scan
/// in two; the raised side (A or B) moves outward by the depth with a soft band
/// at the edge. The line comes from the automatic trimline (reference points
/// picked on the scan) or from a region drawn by hand. The panel shows the pick
/// progress, the computing state and the outcome; it holds no geometry. While a
/// mould is computed only the computing row shows, while the preview is up only
/// Confirm and Back to Drawing. Lengths in millimetres. Main thread only.
class MoldTool : public QWidget {
    Q_OBJECT
public:
    explicit MoldTool(QWidget* parent = nullptr);

    /// Leg kind (one reference point below the knee, trimline shape fields) or
    /// AFO kind (AFO type, anatomical landmarks).
    void setLegMode(bool leg);
    /// The tool's message (also when empty), Create Trimline enabled exactly
    /// when `ready`, and the points badge for `picked` of `required`.
    void setTrimLineState(const QString& message, int picked, int required, bool ready);
    void setApplyEnabled(bool enabled);
    /// Busy: only the computing row shows. Done: the tool's outcome, when not
    /// empty, replaces the status.
    void setBusy(bool busy, const QString& message);
    void setPreviewControlsVisible(bool visible);

signals:
    void activateRequested();
    void paramsChanged(double depthMm, double bandMm, int smoothingPasses);
    void applyRequested();
    /// Only after the user confirmed the question.
    void clearRequested();
    void regionSideToggled(bool otherSide);
    void confirmRequested();
    void backToSplineRequested();
    void trimTypeChanged(int index);
    void trimPickRefRequested();
    /// Kept for the binder's undo and redo of the last reference pick; no
    /// widget of the panel emits them.
    void trimUndoRefRequested();
    void trimRedoRefRequested();
    void trimGenerateRequested();
    /// Upward offset (%), front, side, back, back dip (mm), line smoothing passes.
    void trimParamsChanged(QList<double> values);

private:
    QWidget* buildAdvancedSection();
    void connectSectionHeader(QPushButton* header, QWidget* section, const char* key);
    void updateSectionVisibility();
    void askClear();
    void emitParams();
    void emitTrimParams();

    QPushButton* activateButton_ = nullptr;
    QPushButton* autoHeader_ = nullptr;
    QWidget* autoSection_ = nullptr;
    QPushButton* manualHeader_ = nullptr;
    QWidget* manualSection_ = nullptr;
    QWidget* afoTypeRow_ = nullptr;
    QComboBox* afoTypeCombo_ = nullptr;
    QLabel* trimHint_ = nullptr;
    QPushButton* pickButton_ = nullptr;
    QLabel* pointsLabel_ = nullptr;
    QPushButton* generateButton_ = nullptr;
    QPushButton* advancedHeader_ = nullptr;
    QWidget* advancedSection_ = nullptr;
    QGroupBox* paramsGroup_ = nullptr;
    LengthSpinBox* depth_ = nullptr;
    LengthSpinBox* band_ = nullptr;
    QSpinBox* smoothing_ = nullptr;
    QGroupBox* legShapeGroup_ = nullptr;
    QDoubleSpinBox* legOffset_ = nullptr;
    LengthSpinBox* legFront_ = nullptr;
    LengthSpinBox* legSide_ = nullptr;
    LengthSpinBox* legBack_ = nullptr;
    LengthSpinBox* legBackDip_ = nullptr;
    QSpinBox* legSmooth_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QWidget* sideGroup_ = nullptr;
    QPushButton* sideA_ = nullptr;
    QPushButton* sideB_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QWidget* previewPanel_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QWidget* computingPanel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* computingLabel_ = nullptr;
    bool busy_ = false;
    bool previewVisible_ = false;
};
