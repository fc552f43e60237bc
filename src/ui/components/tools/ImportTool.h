#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class SmoothingComponent;
class UniformRemeshComponent;

/// The panel of the import step: open a scan, fix its unit scale, read its
/// density and densify it, uniform remeshing and smoothing, hole filling with
/// a hole-by-hole preview, manual cleanup and the duplicate-shell analysis.
///
/// Does no geometry: requests leave through the signals, results arrive
/// through the setters (called by the binders on the main thread). Publishes
/// FillHolesPreviewControlsHiddenEvent when the preview controls are hidden.
/// Main thread only.
class ImportTool : public QWidget {
    Q_OBJECT
public:
    explicit ImportTool(QWidget* parent = nullptr);

    /// The muted "Scale / units" toggle in the theme's colours; called after
    /// the common theme pass, which leaves styled buttons alone.
    void setDarkMode(bool dark);

    /// Stores the factors and the longest extent (mm) and refreshes the unit
    /// box; an automatic correction (autoFactor != 1) opens the box.
    void setUnitScaleState(double appliedFactor, double autoFactor, double longestExtentMm);
    /// Level 0 not measured, 1 low, 2 moderate, 3 fine; a count below 1 keeps the stored count.
    void setMeshDensity(int level, qlonglong vertexCount, double spacingMm);
    /// A job ended unapplied with a non-empty `note` shows it under the
    /// button until the next job starts.
    void setDensifyBusy(bool busy, bool applied, const QString& note = {});
    void setFillHolesBusy(bool busy);
    /// Percent clamped to 0..100; an empty message keeps the status text.
    void setFillHolesProgress(int percent, const QString& message);
    void setFillHolesPreviewMode(bool active);
    /// "Hole i/n - message" (a negative index shows 0); the message alone without holes.
    void setFillHolesPreviewStatus(int holeIndex, int holeCount, const QString& message);
    void setFillHolesPreviewControlsVisible(bool visible);
    /// 0 idle, 1 analysing, 2 clean, 3 issues (code 0 recommend A, 1 recommend B, -2 self-intersection).
    void setShellAnalysisState(int state, int code);
    /// Only while analysing; clamped to 0..100.
    void setShellAnalysisProgress(int percent);

    /// The densify target chosen on the slider; 0 means automatic.
    qlonglong targetVertexCount() const { return m_targetVertexCount; }
    /// The densify target for slider value `v` (0..100); 0 means automatic.
    static qlonglong targetForSliderValue(int v);

    /// The embedded smoothing and uniform remesh controls, for the binder.
    SmoothingComponent* smoothingComponent() const { return m_smoothing; }
    UniformRemeshComponent* uniformRemeshComponent() const { return m_remesh; }

signals:
    void openFileRequested();
    void unitScaleRequested(double factor);
    void repairFillHolesSmoothRequested();
    void fillHolesApplyRequested();
    void fillHolesSkipRequested();
    void fillHolesAcceptAllRequested();
    void manualCleanupToggled(bool enabled);
    void densifyRequested(qlonglong targetVertexCount);
    void shellRepairRequested(int strategyIndex);

private:
    void setupUi();
    void setupConnections();
    void refreshUnits();
    void refreshDensity();
    void refreshTargetLabel(int sliderValue);
    void refreshShellButton();
    void applyDensityStyle();
    void placeBadge();
    void onDensifyClicked();
    void endAppliedLook();
    void setFileButtonsEnabled(bool enabled);
    void uncheckManualCleanup();
    QString spacingSuffix(double spacingMm) const;

    double m_appliedFactor = 1.0;
    double m_autoFactor = 1.0;
    double m_longestExtentMm = 0.0;
    int m_densityLevel = 0;
    qlonglong m_vertexCount = 0;
    double m_spacingMm = 0.0;
    qlonglong m_targetVertexCount = 0;
    bool m_densifyAppliedShown = false;
    bool m_densifyBusy = false;
    bool m_densifyClickPending = false;
    int m_shellState = 0;
    int m_shellCode = -1;
    int m_shellPercent = -1;
    QString m_shellErrorStyle;

    QPushButton* m_openButton = nullptr;
    QPushButton* m_unitToggle = nullptr;
    QWidget* m_unitBox = nullptr;
    QLabel* m_unitInfo = nullptr;
    QList<QPushButton*> m_unitButtons;
    QPushButton* m_unitUndo = nullptr;
    QLabel* m_lowWarning = nullptr;
    QLabel* m_densifyNote = nullptr; ///< why the last densify changed nothing
    QLabel* m_currentVertices = nullptr;
    QLabel* m_targetLabel = nullptr;
    QSlider* m_densifySlider = nullptr;
    QPushButton* m_densifyButton = nullptr;
    QLabel* m_badge = nullptr;
    UniformRemeshComponent* m_remesh = nullptr;
    SmoothingComponent* m_smoothing = nullptr;
    QPushButton* m_fillHolesButton = nullptr;
    QLabel* m_holeStatus = nullptr;
    QProgressBar* m_holeProgress = nullptr;
    QWidget* m_previewRow = nullptr;
    QLabel* m_holeLabel = nullptr;
    QPushButton* m_manualCleanup = nullptr;
    QPushButton* m_shellButton = nullptr;
    QTimer* m_appliedTimer = nullptr;
};
