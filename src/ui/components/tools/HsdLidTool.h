#pragma once

#include "core/HsdLidPanelEvents.h"

#include <QMetaType>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QProgressBar;
class QPushButton;

/// The panel of the helmet's lid: a split cut that stops at the hinge and two
/// locks (right and left) on the seam. The user sets the locks' position and
/// the cut's tilt, asks for a preview (Create Locks, computed in the
/// background) and then applies the cut.
///
/// The panel keeps a small state so that the cut is only applied to a preview
/// that matches the current settings and never while something runs: Apply
/// Cut is enabled only with a finished preview, no parameter change since,
/// and nothing computing, cutting or queued. Signals out, setters in; the
/// helmet connector reports the preview and the cut. Positions are always
/// millimetres, the angle degrees. Main thread only.
class HsdLidTool : public QWidget {
    Q_OBJECT
public:
    explicit HsdLidTool(QWidget* parent = nullptr);

    /// The preview computation started: indeterminate progress, computing text.
    void setComputing();
    /// The preview is ready (`ok`) or failed. A failure keeps an earlier
    /// preview usable. The status is `text`, or the settings-changed hint when
    /// a parameter changed while it was computing.
    void setPreviewResult(bool ok, const QString& text);
    /// The cut started (true) or stopped (false); clears the queued state.
    void setBusy(bool busy);
    /// Cut progress, limited to 0..100.
    void setProgress(int percent);
    /// The cut waits for another operation on the mesh: status `text`, red bar.
    void showQueued(const QString& text);
    /// The cut finished (`ok`, which consumes the preview) or failed.
    void setCutFinished(bool ok, const QString& text);
    void setStatusText(const QString& text);

    bool isComputing() const { return computing_; }
    bool isBusy() const { return busy_; }
    bool isQueued() const { return queued_; }
    bool isPreviewReady() const { return previewReady_; }
    bool isDirty() const { return dirty_; }

    QDoubleSpinBox* hPosBox() const { return hPosBox_; }
    QDoubleSpinBox* vPosBox() const { return vPosBox_; }
    QDoubleSpinBox* angleBox() const { return angleBox_; }
    QPushButton* previewButton() const { return previewButton_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }

signals:
    /// Create Locks while nothing runs: {10 mm hinge clearance, angle,
    /// horizontal, vertical, 0.8 mm cut width}.
    void autoGenerateRequested(HsdLidAutoPreviewRequestedEvent params);
    void autoApplyRequested();
    /// Clear, after the panel has reset itself.
    void clearRequested();

private:
    void setupUi();
    void setupConnections();
    /// A parameter changed: an existing or coming preview no longer matches.
    void markDirty();
    void requestPreview();
    void clear();
    void updateButtons();
    bool blocked() const { return computing_ || busy_ || queued_; }

    QDoubleSpinBox* hPosBox_ = nullptr;
    QDoubleSpinBox* vPosBox_ = nullptr;
    QDoubleSpinBox* angleBox_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;

    bool computing_ = false;
    bool busy_ = false;
    bool queued_ = false;
    bool previewReady_ = false;
    bool dirty_ = false;
};

Q_DECLARE_METATYPE(HsdLidAutoPreviewRequestedEvent)
