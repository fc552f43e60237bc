#pragma once

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <array>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QGridLayout;
class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSlider;
class QTimer;
class QVBoxLayout;
class SliceContourView;

/// The horizontal gradient of the pressure/gap legend as a style-sheet
/// "background:" declaration: orange on the pressure side (left) to blue on
/// the gap side (right), six stops. The zones page uses the same colours.
QByteArray heatmapGradientStyle();

/// The working panel of the helmet design's cranial step: the measured CVAI
/// and cephalic index of the current head, the helmet target (target CVAI,
/// target CI, growth allowance) with a live preview, bump regions the target
/// must not press on, the pressure/gap legend, a height section through head
/// and helmet with its circumference, width and anterior-posterior length,
/// and the confirmation of the target.
///
/// Holds no geometry and publishes nothing: every action leaves as a signal
/// and the helmet connector feeds results back through the setters. Setters
/// never emit. Lengths are millimetres shown in the current unit; percentages
/// are percent. The workspace places the panel below the Toolbox and shows it
/// on the cranial step. Main thread only.
class CrossSectionPanel : public QWidget {
    Q_OBJECT
public:
    /// One curve of a section: `kind` 1 the scan (the last one also gives the
    /// measures), 90 the helmet's inner outline, 0 and -2 not drawn, anything
    /// else a reference outline. Points in mm, x to the patient's right, y to
    /// the front.
    struct SectionCurve {
        int kind = 0;
        std::vector<std::pair<double, double>> points;
    };

    explicit CrossSectionPanel(QWidget* parent = nullptr);

    /// Stores the mode and restyles the panel when it changed.
    void setDarkMode(bool dark);
    bool darkMode() const { return darkMode_; }

    /// Shows the measured values; while no target build runs, moves the target
    /// sliders the user has not dragged to their defaults and caps the target
    /// CVAI at the measured value. Invalid metrics show "—" and hand both
    /// sliders back to the measurement without moving them.
    void setScanMetrics(bool valid, double cvaiPct, double ciPct);
    /// Progress of the step's preparation. `done` with `ok` unlocks the target
    /// controls and the height slider; `done` without `ok` shows the failure.
    void setPrepProgress(int percent, const QString& message, bool done, bool ok);
    /// Ends (or marks) a target build; only this clears the busy state.
    void setTargetBusy(bool busy);
    /// The result line; hidden while empty.
    void setTargetResultText(const QString& text);
    void setCommitTargetEnabled(bool enabled);
    /// Extremes of the pressure/gap map in mm; the legend shows while a map
    /// exists and the map box is checked.
    void setHeatmapRange(bool available, double pressMm, double gapMm);
    /// `count` finished bump regions; `activeIndex` the one being edited (-1 none).
    void setBumpRegions(int count, int activeIndex);
    /// Finish region is enabled only while drawing and when the loop can close.
    void setBumpLoopFinishable(bool canFinish);
    /// Section plane position and the model's extent per axis (x, y, z), mm.
    void setPlaneState(double xPos, double xMin, double xMax, double yPos, double yMin, double yMax,
        double zPos, double zMin, double zMax);
    /// Draws the curves of the height section (axis 2) and measures the last
    /// scan curve; other axes are ignored.
    void setSectionContours(int axis, const QList<SectionCurve>& curves);
    /// The target CVAI slider's value in percent (-1 without a slider).
    double targetCvaiPct() const;
    /// The target CI slider's value in percent (0 without a slider).
    double targetCiPct() const;

    /// Restyles the whole panel for the current mode.
    void applyTheme();
    /// Recolours the measured values, the metrics hint and the preparing line.
    void applyMetricStyles();

    // State and controls, for the connector's tests and the tutorial.
    bool isPrepReady() const { return prepReady_; }
    bool isTargetBusy() const { return targetBusy_; }
    bool metricsSuspect() const { return metricsSuspect_; }
    int cvaiLevel() const { return cvaiLevel_; }
    int ciLevel() const { return ciLevel_; }
    double circumferenceMm() const { return circumferenceMm_; }
    double widthMm() const { return widthMm_; }
    double apMm() const { return apMm_; }
    QLabel* cvaiValueLabel() const { return cvaiValue_; }
    QLabel* ciValueLabel() const { return ciValue_; }
    QLabel* metricsHintLabel() const { return metricsHint_; }
    QLabel* preparingLabel() const { return preparingLabel_; }
    QProgressBar* progressBar() const { return progressBar_; }
    QSlider* targetCvaiSlider() const { return cvaiSlider_; }
    QSlider* targetCiSlider() const { return ciSlider_; }
    QSlider* growthSlider() const { return growthSlider_; }
    QLabel* targetCvaiValueLabel() const { return cvaiSliderValue_; }
    QLabel* targetCiValueLabel() const { return ciSliderValue_; }
    QLabel* growthValueLabel() const { return growthValue_; }
    QPushButton* bumpDrawButton() const { return bumpDrawButton_; }
    QPushButton* bumpClearButton() const { return bumpClearButton_; }
    QPushButton* bumpFinishButton() const { return bumpFinishButton_; }
    QPushButton* bumpEditButton() const { return bumpEditButton_; }
    QPushButton* bumpDeleteButton() const { return bumpDeleteButton_; }
    QListWidget* bumpList() const { return bumpList_; }
    QWidget* bumpSubPanel() const { return bumpSubPanel_; }
    QPushButton* applyButton() const { return applyButton_; }
    QPushButton* commitButton() const { return commitButton_; }
    QCheckBox* heatmapCheck() const { return heatmapCheck_; }
    QWidget* heatmapLegend() const { return legend_; }
    QLabel* pressureLabel() const { return pressLabel_; }
    QLabel* gapLabel() const { return gapLabel_; }
    QFrame* legendGradientBar() const { return gradientBar_; }
    QLabel* resultLabel() const { return resultLabel_; }
    SliceContourView* sectionView() const { return sectionView_; }
    QSlider* planeSlider() const { return planeSlider_; }
    QLabel* circumferenceLabel() const { return circValue_; }
    QLabel* widthLabel() const { return widthValue_; }
    QLabel* apLabel() const { return apValue_; }

signals:
    void commitTargetRequested();
    // The next eight have no control here; the helmet connector connects them.
    void addCuttingPlaneRequested();
    void removeCuttingPlaneRequested(int index);
    void cuttingAngleChanged(int index, double tilt, double azimuth);
    void symmetryToggled(bool on);
    void symmetryCommitRequested();
    void symmetryResetRequested();
    void symmetryAutoFillRequested();
    void recaptureSymmetryRequested();
    void shapeParamsChanged(double sym, double ratio, double local);
    /// Build the future head and helmet target; `live` for the slider preview.
    void applyTargetRequested(double sym, double ratio, double local, double targetCiPct,
        double targetCvaiPct, double shellOffsetMm, bool live = false);
    void bumpRegionModeToggled(bool on);
    void bumpRegionFinishRequested();
    void bumpRegionEditRequested(int index);
    void bumpRegionDeleteRequested(int index);
    void bumpRegionsClearRequested();
    void clearanceMapToggled(bool on);
    /// The height slider moved: `axis` is 2, `pos` the plane height in mm.
    void planePositionChanged(int axis, double pos);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void setupUi();
    QWidget* buildMetricsBlock(QWidget* parent);
    void buildTargetBlock(QGridLayout* grid, QWidget* parent);
    void buildSectionBlock(QVBoxLayout* content, QWidget* parent);
    void setupConnections();
    void refreshApplyTargetState();
    void syncPlaneSlider();
    void setSectionMeasures(double circumferenceMm, double widthMm, double apMm);
    void onApplyClicked();
    void onCommitClicked();
    void onBumpDrawToggled(bool checked);
    void onHeatmapToggled(bool checked);
    void onPlaneSliderMoved(int value);
    void onSliderValueChanged();
    void firePreview();
    void refreshUnitTexts();
    void writeSliderLabels();
    void showResultText(const QString& text);

    bool darkMode_ = false;
    int cvaiLevel_ = 0;
    int ciLevel_ = 0;
    bool metricsSuspect_ = false;
    bool prepFailed_ = false;
    bool prepReady_ = false;
    bool targetBusy_ = false;
    bool cvaiTargetTouched_ = false;
    bool ciTargetTouched_ = false;
    bool resultShowsLockReason_ = false;
    bool heatmapAvailable_ = false;
    double pressMm_ = 0.0;
    double gapMm_ = 0.0;
    bool measuresValid_ = false;
    double circumferenceMm_ = 0.0;
    double widthMm_ = 0.0;
    double apMm_ = 0.0;
    std::array<double, 3> planePos_ {};
    std::array<double, 3> planeMin_ {};
    std::array<double, 3> planeMax_ {};
    bool planeBoundsValid_ = false;
    QTimer* previewTimer_ = nullptr;

    QLabel* titleLabel_ = nullptr;
    QLabel* preparingLabel_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QLabel* cvaiValue_ = nullptr;
    QLabel* ciValue_ = nullptr;
    QLabel* metricsHint_ = nullptr;
    QSlider* cvaiSlider_ = nullptr;
    QSlider* ciSlider_ = nullptr;
    QSlider* growthSlider_ = nullptr;
    QLabel* cvaiSliderValue_ = nullptr;
    QLabel* ciSliderValue_ = nullptr;
    QLabel* growthValue_ = nullptr;
    QPushButton* bumpDrawButton_ = nullptr;
    QPushButton* bumpClearButton_ = nullptr;
    QWidget* bumpSubPanel_ = nullptr;
    QPushButton* bumpFinishButton_ = nullptr;
    QListWidget* bumpList_ = nullptr;
    QPushButton* bumpEditButton_ = nullptr;
    QPushButton* bumpDeleteButton_ = nullptr;
    QPushButton* applyButton_ = nullptr;
    QPushButton* commitButton_ = nullptr;
    QCheckBox* heatmapCheck_ = nullptr;
    QWidget* legend_ = nullptr;
    QFrame* gradientBar_ = nullptr;
    QLabel* pressLabel_ = nullptr;
    QLabel* gapLabel_ = nullptr;
    QLabel* resultLabel_ = nullptr;
    SliceContourView* sectionView_ = nullptr;
    QSlider* planeSlider_ = nullptr;
    QFrame* appliedSwatch_ = nullptr;
    QFrame* helmetSwatch_ = nullptr;
    QLabel* circValue_ = nullptr;
    QLabel* widthValue_ = nullptr;
    QLabel* apValue_ = nullptr;
};
