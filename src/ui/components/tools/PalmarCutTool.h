#pragma once

#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QVBoxLayout;

/// The palmar cut panel: starts the tool, sets the depth (shell thickness,
/// 1.0-40.0 mm, a slider in tenths) and the palmar side, previews the cut and
/// confirms it or goes back to the selection. Which controls show follows three
/// flags: busy (only status and progress), preview shown (only Confirm and
/// Back), else Start until the tool is ready and the depth controls after.
///
/// A drag of the depth slider asks for one preview 150 ms after it stops.
/// Signals out, setters in; main thread only.
class PalmarCutTool : public QWidget {
    Q_OBJECT
public:
    explicit PalmarCutTool(QWidget* parent = nullptr);
    ~PalmarCutTool() override;

    /// Millimetres, slider value / 10.
    double depthMm() const;
    bool flipped() const;

    void setBusy(bool busy);
    /// `percent` clamped to 0-100 on the bar; a non-empty text goes to the
    /// status line (whose visibility is left as it is).
    void setProgress(int percent, const QString& text);
    /// An empty text hides the status line; otherwise it shows the text, red
    /// when `ok` is false.
    void setResultText(bool ok, const QString& text);
    void setReady(bool ready);
    void setPreviewControlsVisible(bool visible);
    /// Moves the depth to what the tool found (clamped to 1.0-40.0 mm) without
    /// asking for a preview; nothing when the slider already shows it.
    void setSnappedDepth(double mm);

signals:
    void palmarCutActivateRequested();
    void palmarCutDepthPreview(double depthMm, bool flip);
    void applyPalmarCutRequested(double depthMm, bool flip);
    void palmarCutResetSplineRequested();
    void palmarCutConfirmRequested();
    void palmarCutBackToSelectionRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUi();
    void setupConnections();
    void refreshControls();
    void showDepthValue();

    QVBoxLayout* layout_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QGroupBox* depthGroup_ = nullptr;
    QLabel* depthLabel_ = nullptr;
    QSlider* depthSlider_ = nullptr;
    QLabel* depthValueLabel_ = nullptr;
    QCheckBox* flipCheck_ = nullptr;
    QLabel* splineHint_ = nullptr;
    QPushButton* resetSplineButton_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QWidget* previewControls_ = nullptr;
    QLabel* previewHint_ = nullptr;
    QPushButton* confirmButton_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QTimer* previewTimer_ = nullptr;
    bool busy_ = false;
    bool ready_ = false;
    bool previewControlsVisible_ = false;
};
