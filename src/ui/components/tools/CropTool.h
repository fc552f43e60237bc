#pragma once

#include "ui/components/tools/TrimLineKind.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <vector>

class LengthSpinBox;
class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

/// The panel of the crop step. It guides drawing a closed cut loop (or a
/// two-point band), applying the cut, choosing the part to keep and following
/// or cancelling a running cut; in the helmet, leg and insole workspaces it
/// also hosts the section that proposes a trim line (TrimLineKind).
///
/// Exactly one of three sections is shown: drawing, choosing the kept part,
/// or the progress of a running (or queued) cut. The panel holds no geometry:
/// requests leave through the signals, states arrive through the setters,
/// which the binders call on the main thread. Setters never emit requests,
/// except setBandCutActive (the current band width) and setTrimLineKind for
/// the insole kind (the insole parameter list).
///
/// Lengths in signals are millimetres; only the shown texts follow the
/// measurement unit. Main thread only.
class CropTool : public QWidget {
    Q_OBJECT
public:
    explicit CropTool(QWidget* parent = nullptr);

    // ---- cutting ----------------------------------------------------------
    /// A cut started (true: processing section, Cancel enabled, blue bar at
    /// 0 %) or ended (false: back to the drawing or selection section).
    void setApplyInProgress(bool running);
    /// The cut waits for another mesh operation: processing section with a
    /// full red bar, `text` as status and Cancel disabled.
    void showApplyBlocked(const QString& text);
    /// Percent clamped to 0..100, shown in the bar and the status line.
    void setApplyProgress(int percent);
    /// Status line of the processing section; an empty text changes nothing.
    void setStatusText(const QString& text);
    void setSelectionControlsVisible(bool visible);
    /// "Region index+1 of count" and the preview legend on the next line.
    void setSelectionStatus(int index, int count);
    void setLoopClosed(bool closed);
    void setOpenLineReady(bool ready);
    void setLineConsumed(bool consumed);
    /// Whether a crop line point (or circle) exists: Start Over is enabled only then.
    void setLineDrawn(bool drawn);
    /// Band cut mode: shows the band box and emits the current width when on;
    /// disables Cut Band when off.
    void setBandCutActive(bool active);
    /// Cut Band is enabled only when ready and band cut mode is on.
    void setBandCutReady(bool ready);
    /// Kept for the binder; changes nothing on screen.
    void setModeFlag(bool on) { m_modeFlag = on; }

    // ---- trim lines -------------------------------------------------------
    /// Chooses the trim-line section (set once per workspace). For Insole the
    /// insole section is refreshed and its parameter list emitted.
    void setTrimLineKind(TrimLineKind kind);
    /// Whether helmet lines exist; the helmet toggle reads "Remove lines" then.
    void setLinesShown(bool shown);
    /// Into the hint of the shown section; empty texts and kind None are ignored.
    void setTrimLineStatus(const QString& text);
    /// Enables the leg Auto-Fetch Line button once a reference point exists,
    /// and Clear Line while a reference point or a fetched line exists.
    void setTrimLineReferenceReady(bool ready);
    /// Running helmet smoothing: busy bar shown, Smooth Helmet and Apply Settings disabled.
    void setHelmetSmoothBusy(bool busy);
    /// Whether the crop logic offers the crown circle cut (helmet kind only).
    void setCircleCutSupported(bool supported);

    // ---- the same setters under the names the connection binders use ------
    void showApplyQueued(const QString& text) { showApplyBlocked(text); }
    void setTrimLinesPresent(bool present) { setLinesShown(present); }
    void setReferencePicked(bool picked) { setTrimLineReferenceReady(picked); }
    /// The kind as an integer: 1 helmet, 2 leg, 3 insole, anything else none.
    void setTrimLineKind(int kind);

    // ---- state, for the binders and tests ---------------------------------
    bool applyInProgress() const { return m_applyInProgress; }
    bool selectionVisible() const { return m_selectionVisible; }
    bool modeFlag() const { return m_modeFlag; }
    bool bandCutActive() const { return m_bandCutActive; }
    bool linesShown() const { return m_linesShown; }
    bool insoleManualMode() const { return m_insoleManualMode; }
    TrimLineKind trimLineKind() const { return m_trimLineKind; }

    /// How a trim-line slider's integer is shown: a length in millimetres (in
    /// the current unit), degrees, percent, a plain count, or value / 100.
    enum class SliderRowFormat { Length, Degrees, Percent, Count, Fraction };
    /// One parameter row of a trim-line section: its slider and shown value.
    struct SliderRow {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
        SliderRowFormat format = SliderRowFormat::Count;
        int listIndex = -1; ///< position in the emitted list; -1 for none
    };

signals:
    void cropActivateRequested();
    /// Declared for the binder; no control of the panel emits it.
    void circleClearRequested();
    void circleHeightOffsetChanged(double deltaMm);
    void circleAutoEnabledChanged(bool enabled);
    void bandCutActivateRequested();
    void bandCutWidthChanged(double widthMm);
    void bandCutConfirmRequested();
    void bandCutCancelRequested();
    void applyCropRequested();
    void cancelCropRequested();
    void toggleCropSelectionRequested();
    void confirmCropRequested();
    void backToSplineRequested();
    void newCropRequested();
    void trimLineToggleRequested();
    void trimLineGenerateRequested();
    void trimLinePickRefRequested(int slot);
    void trimLineClearRequested();
    /// The panel was hidden while a trim-line kind is set.
    void trimLineAutoClearRequested();
    /// Helmet (10), leg (6) or insole (6) parameters; lengths in millimetres.
    void trimLineParamsChanged(QList<double> values);
    void helmetSmoothRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setupUi();
    void setupTrimLineUi(QVBoxLayout* drawLayout);
    void setupConnections();
    void setupTrimLineConnections();
    void updateSectionVisibility();
    void updateApplyCropEnabled();
    void cancelClicked();

    QWidget* buildHelmetBox();
    QWidget* buildLegBox();
    QWidget* buildInsoleBox();
    static void refreshLabels(const std::vector<SliderRow>& rows);
    static QList<double> listOf(const std::vector<SliderRow>& rows, int size);
    void refreshAllLengthLabels();

    void emitHelmetLineParams();
    void emitLegLineParams();
    void emitInsoleOutlineParams();
    void resetCrownHeight();
    void refreshTrimLineVisibility();
    void updateLegClearEnabled();

    bool m_applyInProgress = false;
    bool m_selectionVisible = false;
    bool m_modeFlag = false;
    bool m_loopClosed = false;
    bool m_openLineReady = false;
    bool m_lineConsumed = false;
    bool m_referenceReady = false;
    bool m_circleCutSupported = false;
    TrimLineKind m_trimLineKind = TrimLineKind::None;
    bool m_linesShown = false;
    bool m_insoleManualMode = false;
    bool m_bandCutActive = false;

    // Drawing section.
    QWidget* m_drawSection = nullptr;
    QLabel* m_drawHint = nullptr;
    QPushButton* m_bandCutButton = nullptr;
    QWidget* m_bandBox = nullptr;
    LengthSpinBox* m_bandWidth = nullptr;
    QPushButton* m_bandApplyButton = nullptr;
    QPushButton* m_bandCancelButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    QPushButton* m_restartButton = nullptr;
    // Selection section.
    QWidget* m_selectionSection = nullptr;
    QLabel* m_selectionHint = nullptr;
    QPushButton* m_toggleButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
    QPushButton* m_backButton = nullptr;
    // Processing section.
    QWidget* m_processingSection = nullptr;
    QLabel* m_progressLabel = nullptr;
    QProgressBar* m_progressBar = nullptr;
    QPushButton* m_cancelButton = nullptr;

    // Helmet lines.
    QPushButton* m_linesToggle = nullptr;
    QCheckBox* m_crownCircle = nullptr;
    QWidget* m_helmetBox = nullptr;
    QPushButton* m_smoothHelmetButton = nullptr;
    QProgressBar* m_helmetBusyBar = nullptr;
    QPushButton* m_applySettingsButton = nullptr;
    std::vector<SliderRow> m_helmetRows;
    std::vector<SliderRow> m_crownRow;
    // Leg trim line.
    QWidget* m_legBox = nullptr;
    QLabel* m_legHint = nullptr;
    QPushButton* m_legPickButton = nullptr;
    QPushButton* m_legGenerateButton = nullptr;
    QPushButton* m_legClearButton = nullptr;
    std::vector<SliderRow> m_legRows;
    // Insole outline.
    QWidget* m_insoleBox = nullptr;
    QLabel* m_insoleHint = nullptr;
    QComboBox* m_insoleLength = nullptr;
    QPushButton* m_insoleGenerateButton = nullptr;
    QPushButton* m_insoleManualButton = nullptr;
    QPushButton* m_insoleClearButton = nullptr;
    std::vector<SliderRow> m_insoleRows;
    QSlider* m_insoleSetback = nullptr;
    QSlider* m_insoleSulcusForward = nullptr;
};
