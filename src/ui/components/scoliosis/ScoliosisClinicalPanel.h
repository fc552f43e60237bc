#pragma once

#include "tools/scoliosis/geometry/BraceDesign.h"
#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/CastingMould.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/DesignValidation.h"
#include "tools/scoliosis/geometry/TrunkCrop.h"
#include "tools/scoliosis/geometry/VisitStore.h"

#include <QPointF>
#include <QStringList>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <vector>

// The crop fields travel in a signal (queued connections and signal spies).
Q_DECLARE_METATYPE(scoliosis::TrunkCropParams)

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QStackedWidget;
class QTableWidget;
class QVBoxLayout;
class SliceContourView;
class QGroupBox;
class QListWidget;

namespace scoliosis::ui {

class ScoliosisBraceMapWidget;
class ScoliosisTorsoGuideWidget;

/// The side panel of the scoliosis workspace: eight pages that lead from the
/// scan and its landmarks through the curve analysis to the brace design, the
/// pads, the trim line, the customisation and the checks and exports.
///
/// Pages (index = workspace step): 0 scan import, 1 landmarks and alignment,
/// 2 analysis and visits, 3 design, 4 pads, 5 trim and opening, 6 perforation
/// and emboss, 7 checks, shell and exports.
///
/// The panel holds no geometry: it emits requests through its signals and
/// shows the workflow's state through its setters; its connection binder does
/// the wiring. Every text is looked up once while the pages are built (no
/// retranslation). Design edits go through one path: discrete controls commit
/// at once, numeric fields send a preview 140 ms and a committed edit 800 ms
/// after the last change. Edits are dropped silently while no valid design
/// has arrived, while the panel writes its own widgets and while a shell
/// build runs. Main thread only.
class ScoliosisClinicalPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageCount = 8;
    static constexpr int kPreviewDelayMs = 140;
    static constexpr int kCommitDelayMs = 800;
    static constexpr int kClinicalDelayMs = 350;
    static constexpr int kBusyDelayMs = 150;

    explicit ScoliosisClinicalPanel(QWidget* parent = nullptr);

    /// Shows `page` when it is 0-7 and stores it in any case (an index outside
    /// the pages keeps the shown page but still decides the landmark warning).
    /// On page 2 with a patient key it asks for that patient's visits.
    void setCurrentPage(int page);
    /// The workspace's name for setCurrentPage: the same operation.
    void setCurrentStep(int index) { setCurrentPage(index); }
    int currentPage() const { return currentPage_; }
    int currentStep() const { return currentPage_; }

    /// Stores the scheme and restyles the panel and its custom widgets (also
    /// when the value did not change).
    void setDarkMode(bool dark);
    bool darkMode() const { return darkMode_; }

    /// Writes the status line of `page` (0-7; other pages are ignored): an empty
    /// text clears it, otherwise it shows "HH:mm:ss · text" in local time; `ok`
    /// false shows it in the error colour.
    void setPageStatus(int page, bool ok, const QString& text);

    /// Busy row for design computations, shown only once a busy period has
    /// lasted 150 ms; false hides it at once.
    void setDesignBusy(bool busy);
    /// While a shell build runs, design edits are dropped and the shell,
    /// export and pad controls are disabled.
    void setShellBusy(bool busy);
    bool shellBusy() const { return shellBusy_; }

    /// Takes over a design from the workflow, unless a preview is still pending
    /// (then the user's newer edit wins). `padHeights` and `strapLevels` are
    /// the heights in mm of each pad and strap, kept for the brace maps. The
    /// remaining figures are shown by the summary and checks of pages 3, 6 and 7.
    void setDesign(const scoliosis::BraceDesign& design, const std::vector<double>& padHeights,
        const std::vector<double>& strapLevels, int holeCount, int strapSlotCount, double deepestPressureMm,
        double widestReliefMm, double openAreaFraction, bool mouldOk, bool shellStale);

    /// Page 0: the loaded scan's status line.
    void setMeshInfo(const QString& text);
    /// Page 1 from the workflow: one placed flag per landmark index (a shorter
    /// list counts the rest as not placed), whether C7 and both ASIS are
    /// placed, whether the pelvic alignment is applied, whether the set is
    /// ready for the analysis and an optional translated message.
    void setLandmarkState(const QList<bool>& placed, bool requiredComplete, bool aligned, bool setReady,
        const QString& message);
    /// The landmark the workflow picks next (0-9; anything else none). Emits nothing.
    void setActiveLandmark(int which);
    /// Shows the two angles measured before a successful alignment, in
    /// degrees; an unsuccessful result changes nothing.
    void setAlignmentResult(bool aligned, double pelvicObliquityDeg, double trunkTiltDeg);
    /// The trunk crop a new user gets, shown in the crop fields (mm in the
    /// aligned frame; a lateral cut of kNoLateralCut shows "no cut"); not
    /// `ready` empties them and disables the crop. Emits nothing.
    void setTrunkCropSuggestion(bool ready, const scoliosis::TrunkCropParams& params, int armsFound);
    /// The crop fields as the user left them, in the aligned frame.
    scoliosis::TrunkCropParams trunkCropParams() const;
    QPushButton* trunkCropButton() const { return cropButton_; }
    /// A new scan was opened: the alignment angles, the analysis, the
    /// clinical inputs and every page's status go back to their empty state.
    /// Emits nothing.
    void clearCase();
    int activeLandmark() const { return activeLandmark_; }

    // Page 2: analysis and visits (ScoliosisClinicalPanelAnalysis.cpp).
    /// The analysis the workflow made: the clinical data it used, the curves of
    /// the surface alone, the curves with the radiograph taken in, and the
    /// indication. Fills the clinical inputs without emitting them.
    void setAnalysis(const scoliosis::ClinicalData& clinical, const scoliosis::CurveSummary& surfaceCurves,
        const scoliosis::CurveSummary& curves, const scoliosis::TreatmentIndication& indication);
    /// The stored visits of `key`, the visit in comparison (empty for none) and
    /// an optional translated message.
    /// No analysis: the tables read as before the first run; the clinical
    /// inputs stay. Emits nothing.
    void clearAnalysis();
    void setVisits(const QString& key, const std::vector<scoliosis::VisitRecord>& visits,
        const QString& compareId, const QString& message);

    // Page 3: design (ScoliosisClinicalPanelDesign.cpp).
    /// The names of the clinic's saved templates.
    void setUserTemplates(const QStringList& names);

    // Page 4: pads (ScoliosisClinicalPanelPads.cpp).
    /// The workflow selected a pad; an index outside the pads selects none. Emits nothing.
    void setSelectedPad(int index);
    /// The maps of the current design, passed on to every brace map.
    void setMapData(std::shared_ptr<const scoliosis::BraceMapData> data);
    /// The pad's name as shown: a name starting "scp_" is a translation key.
    static QString padDisplayName(const scoliosis::BracePad& pad);
    /// The same for a pad name alone: catalogue keys translated, other names as typed.
    static QString padDisplayName(const std::string& name);

    // Page 7: checks, shell and exports (ScoliosisClinicalPanelFinal.cpp).
    /// Metrics of the built shell: area in cm2, weight in g, lengths in mm.
    void setBraceMetrics(
        bool watertight, double areaCm2, double weightG, double heightMm, double maxCircumferenceMm);
    /// The validation findings, worst first (equal severities in the workflow's
    /// order), and the export blocks that enable the STL and mould exports.
    void setValidation(const std::vector<scoliosis::ValidationItem>& items, bool braceExportBlocked,
        bool mouldExportBlocked);
    /// The mould and thermoforming plan; a plan that is not ok shows the
    /// empty-state text and disables the mould export.
    void setManufacturingPlan(const scoliosis::MouldResult& plan);
    /// The section at `level`: outlines in the section plane (mm), its height
    /// and the axial rotation there in degrees. Moves the design page's level
    /// combo without requesting the section again.
    void setSection(int level, const std::vector<QPointF>& scanContour,
        const std::vector<QPointF>& braceContour, double zMm, double atrDeg);

    /// Scrolls the page so that the first widget whose "tutorialId" equals the
    /// id is visible; nothing for an empty or unknown id.
    void ensureTutorialTargetVisible(const QString& tutorialId);

    /// The spine level's name: C7, T1-T12, L1-L5, S1.
    static QString levelName(int level);
    /// The translated name of a Rigo type 0-8; "Rigo ?" for any other code.
    static QString rigoTypeName(int code);

    /// Read access for the workspace's tests and the tutorial flows.
    QLabel* pageStatusLabel(int page) const;
    QWidget* busyRow() const { return busyRow_; }
    QLabel* needLandmarksLabel() const { return needLandmarksLabel_; }
    QStackedWidget* pages() const { return pages_; }

signals:
    void pickLandmarkRequested(int which);
    void autoLandmarksRequested();
    void autoCameraToggled(bool enabled);
    void clearLandmarksRequested();
    void alignRequested();
    void trunkCropRequested(scoliosis::TrunkCropParams params);
    void analyzeRequested();
    void clinicalDataChanged(scoliosis::ClinicalData clinical);
    void autoDesignRequested(QString templateId);
    void designEdited(scoliosis::BraceDesign design, bool commit);
    void previewOptionsChanged(int colorMode, bool showScan, bool showFeatures);
    void padPlaceRequested(int padIndex);
    void padSelectionChanged(int padIndex);
    void sectionRequested(int level);
    void templateSaveRequested(QString name);
    void templateDeleteRequested(QString name);
    void exportDesignFileRequested();
    void importDesignFileRequested();
    void buildShellRequested();
    void exportStlRequested();
    void exportMouldRequested();
    void visitListRequested(QString key);
    void visitSaveRequested(QString key, QString note);
    void visitCompareRequested(QString key, QString id);
    void visitDeleteRequested(QString key, QString id);
    void exportReportRequested();

protected:
    /// Follows the pointer over the landmark buttons; consumes nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;

    using DesignEdit = std::function<void(scoliosis::BraceDesign&)>;

    // Builders shared by the pages.
    QScrollArea* wrapPageInScroll(QWidget* page);
    QLabel* makeStatusLabel(QWidget* parent);
    QLabel* makeHintLabel(const QString& text, QWidget* parent);
    QPushButton* makeSecondaryButton(const QString& text, QWidget* parent);
    /// Suffix "mm" (trimmed) gives a LengthSpinBox in millimetres that follows
    /// the user's unit; any other suffix a plain spin box. No keyboard tracking.
    QDoubleSpinBox* makeSpin(
        QWidget* parent, int decimals, const QString& suffix, double min, double max, double step);
    QWidget* makeHelpToggle(const QString& html, QWidget* parent);
    /// Appends T1 to L5 (item data: the level 1-17).
    static void fillLevelCombo(QComboBox* box);
    template <typename T> static T* withTutorialId(T* widget, const char* id)
    {
        if (widget)
            widget->setProperty("tutorialId", QString::fromLatin1(id));
        return widget;
    }

    /// Each new value of `spin` becomes an uncommitted edit through `apply`.
    void bindSpin(QDoubleSpinBox* spin, const std::function<void(scoliosis::BraceDesign&, double)>& apply);
    /// The one path by which the pages change the working design; see the class
    /// comment for the timing and the cases in which an edit is dropped.
    void applyDesignEdit(const DesignEdit& edit, bool commit);
    /// Emits a pending commit at once (before a shell build or mould export).
    void flushPendingCommit();

    scoliosis::BraceDesign design_;
    bool hasDesign_ = false;
    bool syncing_ = false;
    std::vector<double> padHeights_;
    std::vector<double> strapLevels_;
    int selectedPad_ = -1;
    QTimer previewTimer_;
    QTimer commitTimer_;
    QTimer clinicalTimer_;
    QTimer busyTimer_;

private:
    void buildUi();
    QWidget* createImportPage();
    QWidget* createLandmarksPage();
    QGroupBox* createTrunkCropBox(QWidget* parent);
    QWidget* createAnalysisPage();
    QWidget* createDesignPage();
    QWidget* createPadsPage();
    QWidget* createTrimPage();
    QWidget* createCustomPage();
    QWidget* createFinalPage();
    /// A new page widget with its vertical layout (margins 4), returned as the layout.
    static QVBoxLayout* newPageLayout();
    /// The frame of a page that holds a titled section and its status line.
    QWidget* createBasicPage(int page, const char* titleKey);

    void updateLandmarkHint();
    void selectLandmark(int which);
    void refreshLandmarkGuide();
    void onLandmarkButtonClicked(int which, bool checked);
    void onGuideLandmarkClicked(int which);
    void onClearLandmarksClicked();
    void applyStyle(bool dark);
    /// Writes every design widget of pages 3-7 from `design_` with `syncing_`
    /// set (ScoliosisClinicalPanelDesign.cpp); each page writes its own part.
    void refreshDesignWidgets();
    void refreshDesignPageWidgets();
    void refreshPadsPageWidgets();
    void refreshTrimPageWidgets();
    void refreshCustomPageWidgets();
    void refreshFinalPageWidgets();
    void updateShellControls();

    QStackedWidget* pages_ = nullptr;
    bool darkMode_ = true;
    std::array<QLabel*, kPageCount> pageStatusLabels_ {};
    scoliosis::CurveSummary analysis_;
    std::shared_ptr<const scoliosis::BraceMapData> mapData_;
    QWidget* busyRow_ = nullptr;
    QList<ScoliosisTorsoGuideWidget*> torsoGuides_;
    bool braceExportBlocked_ = true;
    bool mouldExportBlocked_ = true;
    bool hasErrorFindings_ = false;
    bool shellBusy_ = false;
    QLabel* needLandmarksLabel_ = nullptr;
    bool landmarksReady_ = false;
    int currentPage_ = 0;

    static constexpr int kLandmarkCount = 10;
    QLabel* meshStatusLabel_ = nullptr;
    std::array<QPushButton*, kLandmarkCount> landmarkButtons_ {};
    QCheckBox* autoCameraCheck_ = nullptr;
    ScoliosisTorsoGuideWidget* landmarkGuide_ = nullptr;
    QLabel* landmarkHelpLabel_ = nullptr;
    QPushButton* autoEstimateButton_ = nullptr;
    QPushButton* clearLandmarksButton_ = nullptr;
    QLabel* landmarkCountLabel_ = nullptr;
    QLabel* alignStatusLabel_ = nullptr;
    QLabel* pelvicObliquityLabel_ = nullptr;
    QLabel* trunkTiltLabel_ = nullptr;
    QPushButton* alignButton_ = nullptr;
    QDoubleSpinBox* cropBottom_ = nullptr;
    QDoubleSpinBox* cropTop_ = nullptr;
    QDoubleSpinBox* cropLeft_ = nullptr; ///< distance of the left arm cut from the midline, 0 no cut
    QDoubleSpinBox* cropRight_ = nullptr;
    QPushButton* cropButton_ = nullptr;
    QLabel* cropStatusLabel_ = nullptr;
    int activeLandmark_ = -1;
    int hoveredLandmark_ = -1;

    // --- Page 2: analysis and visits (ScoliosisClinicalPanelAnalysis.cpp) ---
    /// The trend chart of the visit box (ScoliosisVisitTrendWidget.h).
    class VisitTrendWidget;
    /// The inputs of one radiograph region (0 PT, 1 MT, 2 TL/L).
    struct RadiographRow {
        QCheckBox* check = nullptr;
        QDoubleSpinBox* cobb = nullptr;
        QComboBox* apex = nullptr;
        QComboBox* side = nullptr;
    };
    static constexpr int kRadiographRegions = 3;
    QGroupBox* createMeasureBox(QWidget* parent);
    QGroupBox* createRadiographBox(QWidget* parent);
    QGroupBox* createGrowthBox(QWidget* parent);
    QGroupBox* createClassificationBox(QWidget* parent);
    QGroupBox* createVisitBox(QWidget* parent);
    /// (Re)starts the 350 ms debounce of the clinical inputs, unless the panel writes them itself.
    void scheduleClinicalData();
    /// Emits clinicalDataChanged with what the inputs hold (the clinical timer's slot).
    void emitClinicalData();
    /// Writes `clinical` into the inputs; runs with syncing_ set.
    void showClinicalData(const scoliosis::ClinicalData& clinical);
    /// One row of the curve table: the curve in use and, when it came from the
    /// radiograph, what the surface measured.
    static QString curveRowHtml(
        const char* nameKey, const scoliosis::Curve& curve, const scoliosis::Curve& surfaceCurve);
    /// The correction guide of the design page shows the curves of `analysis_`
    /// and the signed correction of `design_`; nothing while it does not exist.
    void updateCorrectionGuide();
    QString visitKey() const;
    void onVisitKeyEdited();
    void onSaveVisitClicked();
    void onCompareVisitClicked();
    void onDeleteVisitClicked();
    void onVisitRowChanged();

    QLabel* surfaceTableLabel_ = nullptr;
    std::array<RadiographRow, kRadiographRegions> rxRows_ {};
    QDoubleSpinBox* kyphosisSpin_ = nullptr;
    QDoubleSpinBox* lordosisSpin_ = nullptr;
    QDoubleSpinBox* ageSpin_ = nullptr;
    QComboBox* sexCombo_ = nullptr;
    QComboBox* risserCombo_ = nullptr;
    QComboBox* sandersCombo_ = nullptr;
    QComboBox* menarcheCombo_ = nullptr;
    QSpinBox* monthsSinceMenarcheSpin_ = nullptr;
    QCheckBox* priorTreatmentCheck_ = nullptr;
    QComboBox* rigoOverrideCombo_ = nullptr;
    QLabel* classificationLabel_ = nullptr;
    QLabel* indicationLabel_ = nullptr;
    QLineEdit* visitNoteEdit_ = nullptr;
    QTableWidget* visitTable_ = nullptr;
    VisitTrendWidget* trendWidget_ = nullptr;
    QPushButton* compareVisitButton_ = nullptr;
    QPushButton* deleteVisitButton_ = nullptr;
    QLabel* visitStatusLabel_ = nullptr;
    std::vector<scoliosis::VisitRecord> visits_;
    QString compareVisitId_;

    // --- Page 3: design (ScoliosisClinicalPanelDesign.cpp) ---
    /// A combo box with the texts of `keys`, item index = stored value.
    static QComboBox* makeKeyCombo(QWidget* parent, std::initializer_list<const char*> keys);
    /// Each user choice of `combo` (index >= 0) is a committed edit through `apply`.
    void bindCombo(QComboBox* combo, const std::function<void(scoliosis::BraceDesign&, int)>& apply);
    /// Each toggle of `check` is a committed edit through `apply`.
    void bindCheck(QCheckBox* check, const std::function<void(scoliosis::BraceDesign&, bool)>& apply);
    QWidget* createTemplateBox(QWidget* parent);
    QWidget* createCorrectionBox(QWidget* parent);
    QWidget* createPreviewBox(QWidget* parent);
    QWidget* createSectionBox(QWidget* parent);
    void onTemplateSaveClicked();
    void emitPreviewOptions();
    QComboBox* templateCombo_ = nullptr;
    QLineEdit* templateNameEdit_ = nullptr;
    QPushButton* templateDeleteButton_ = nullptr;
    QPushButton* designExportButton_ = nullptr;
    /// In the order of the correction rows (ScoliosisClinicalPanelDesign.cpp).
    std::vector<QDoubleSpinBox*> correctionSpins_;
    QCheckBox* lockPelvisCheck_ = nullptr;
    QComboBox* wearModeCombo_ = nullptr;
    QComboBox* previewColorCombo_ = nullptr;
    QCheckBox* showScanCheck_ = nullptr;
    QCheckBox* showFeaturesCheck_ = nullptr;
    /// Written by setDesign: rich text.
    QLabel* designSummaryLabel_ = nullptr;
    /// Item data: the level 1-17. setSection moves it with `syncing_` set.
    QComboBox* sectionLevelCombo_ = nullptr;
    /// Written by setSection.
    QLabel* sectionInfoLabel_ = nullptr;

    // --- Page 4: pads (ScoliosisClinicalPanelPads.cpp) ---
    /// One row per pad of `design_` (text in the kind's colour, struck out when
    /// disabled), `selectedPad_` made current; emits nothing.
    void rebuildPadList();
    /// Writes the selected pad into the editor, or disables the editor when
    /// `selectedPad_` names no pad. Callers hold `syncing_`.
    void refreshPadEditor();
    /// Selects `index` (none when it names no pad) in the list, the map and
    /// the editor, under `syncing_`; emits nothing.
    void showPadSelection(int index);
    /// rebuildPadList() and/or refreshPadEditor() under `syncing_`.
    void refreshPadWidgetsSyncing(bool list, bool editor);
    /// Appends `pad` as a committed edit and selects the last pad.
    void appendPad(const scoliosis::BracePad& pad);
    /// The user's selection from the list or the map: shown, then reported.
    void onPadPicked(int index);
    void addPad(scoliosis::PadKind kind);
    void addPadAt(double angleDeg, double zMm);
    void mirrorSelectedPad();
    void deleteSelectedPad();
    /// Applies `edit` to pad `index` through applyDesignEdit; an index that
    /// names no pad leaves the pads as they are.
    void editPadAt(int index, const std::function<void(scoliosis::BracePad&)>& edit, bool commit);
    void bindPadSpin(QDoubleSpinBox* spin, const std::function<void(scoliosis::BracePad&, double)>& apply);
    QComboBox* mapBackgroundCombo_ = nullptr;
    QListWidget* padList_ = nullptr;
    QLineEdit* padNameEdit_ = nullptr;
    QComboBox* padKindCombo_ = nullptr;
    QCheckBox* padEnabledCheck_ = nullptr;
    QDoubleSpinBox* padAngleSpin_ = nullptr;
    QDoubleSpinBox* padOffsetSpin_ = nullptr;
    QDoubleSpinBox* padWidthSpin_ = nullptr;
    QDoubleSpinBox* padHeightSpin_ = nullptr;
    QDoubleSpinBox* padDepthSpin_ = nullptr;
    QDoubleSpinBox* padTiltSpin_ = nullptr;
    QDoubleSpinBox* padPlateauSpin_ = nullptr; ///< shows the plateau fraction in per cent
    QLabel* padAnchorLabel_ = nullptr;

    // --- Page 5: trim and opening (ScoliosisClinicalPanelTrim.cpp) ---
    QWidget* createTrimMapBox(QWidget* parent);
    QWidget* createTrimMarginsBox(QWidget* parent);
    QWidget* createOpeningBox(QWidget* parent);
    /// A length or degree spin of the page's spin table, bound to its field.
    QDoubleSpinBox* makeTrimPageSpin(QWidget* parent, int row);
    /// In the order of the page's spin table (ScoliosisClinicalPanelTrim.cpp).
    std::vector<QDoubleSpinBox*> trimPageSpins_;
    QCheckBox* trochanterLeftCheck_ = nullptr;
    QCheckBox* trochanterRightCheck_ = nullptr;
    QComboBox* openingTypeCombo_ = nullptr;
    QSpinBox* strapCountSpin_ = nullptr;

    // --- Page 6: perforation, emboss, appearance (ScoliosisClinicalPanelCustom.cpp) ---
    /// Opens the colour dialog on the design's colour; a chosen colour is a committed edit.
    void chooseBraceColour();
    QComboBox* perfPatternCombo_ = nullptr;
    QDoubleSpinBox* perfDiameterSpin_ = nullptr;
    QDoubleSpinBox* perfSlotLengthSpin_ = nullptr;
    QDoubleSpinBox* perfSpacingSpin_ = nullptr;
    QDoubleSpinBox* perfEdgeSpin_ = nullptr;
    QDoubleSpinBox* perfPadKeepOutSpin_ = nullptr;
    QCheckBox* perfInExpansionsCheck_ = nullptr;
    /// Hole count, strap slots and open area of the last design; written by setDesign.
    QLabel* perfStatsLabel_ = nullptr;
    QCheckBox* embossEnableCheck_ = nullptr;
    QLineEdit* embossTextEdit_ = nullptr;
    QDoubleSpinBox* embossHeightSpin_ = nullptr;
    QDoubleSpinBox* embossReliefSpin_ = nullptr;
    QDoubleSpinBox* embossAngleSpin_ = nullptr;
    QDoubleSpinBox* embossZSpin_ = nullptr;
    QPushButton* colorButton_ = nullptr;
    QLineEdit* patternEdit_ = nullptr;

    // --- Page 7: checks, shell, exports (ScoliosisClinicalPanelFinal.cpp) ---
    QWidget* createFinalCheckBox(QWidget* parent);
    QWidget* createFinalShellBox(QWidget* parent);
    QWidget* createFinalMfgBox(QWidget* parent);
    /// `designFileButton` receives the design-file button, which has no member.
    QWidget* createFinalExportBox(QWidget* parent, QPushButton*& designFileButton);
    /// Connects the page's widgets once all of them hold their start values.
    void connectFinalPage(QPushButton* designFileButton);
    /// Shows the mould-block form for thermoforming (or without a method
    /// combo), the 3D-printing hint otherwise, and names the STL export after
    /// the method.
    void updateMethodWidgets();
    /// Says why the brace and mould exports are off and sets the export
    /// buttons' tooltips; changes no enabled state.
    void updateExportReasons();
    /// "x × y × z" in the user's length unit, whole millimetres (or inches
    /// with two decimals), no suffix.
    static QString formatDimensions(double x, double y, double z);
    /// The design page's summary of the latest design (rich text).
    QString designSummaryText() const;
    /// Page 6's ventilation statistics of the latest design.
    QString perfStatsText() const;

    /// The figures that came with the latest design, for the summaries of pages 3 and 6.
    struct DesignFigures {
        int holeCount = 0;
        int strapSlotCount = 0;
        double deepestPressureMm = 0.0;
        double widestReliefMm = 0.0;
        double openAreaFraction = 0.0; ///< perforated area / shell area, 0-1
        bool mouldOk = false;
        bool shellStale = false;
    };
    DesignFigures designFigures_;
    QListWidget* checkList_ = nullptr;
    QComboBox* materialCombo_ = nullptr;
    QComboBox* methodCombo_ = nullptr;
    QDoubleSpinBox* wallSpin_ = nullptr;
    QDoubleSpinBox* edgeWallSpin_ = nullptr;
    QDoubleSpinBox* edgeFalloffSpin_ = nullptr;
    QLabel* metricsLabel_ = nullptr;
    QGroupBox* mfgBox_ = nullptr;
    QLabel* printHintLabel_ = nullptr;
    QWidget* mouldBlockWidget_ = nullptr;
    QDoubleSpinBox* blockWidthSpin_ = nullptr;
    QDoubleSpinBox* blockDepthSpin_ = nullptr;
    QDoubleSpinBox* blockHeightSpin_ = nullptr;
    QDoubleSpinBox* blockMarginSpin_ = nullptr;
    QDoubleSpinBox* blockAllowanceSpin_ = nullptr;
    QComboBox* foamCombo_ = nullptr;
    QLabel* mfgPlanLabel_ = nullptr;
    QPushButton* exportMouldButton_ = nullptr;
    QLabel* exportReasonLabel_ = nullptr;

    // Widgets of the later pages; null until their page builders create them.
    QLineEdit* visitKeyEdit_ = nullptr;
    ScoliosisBraceMapWidget* padMap_ = nullptr;
    ScoliosisBraceMapWidget* trimMap_ = nullptr;
    ScoliosisBraceMapWidget* featuresMap_ = nullptr;
    ScoliosisTorsoGuideWidget* correctionGuide_ = nullptr;
    SliceContourView* sectionView_ = nullptr;
    QPushButton* buildShellButton_ = nullptr;
    QPushButton* exportStlButton_ = nullptr;
    QPushButton* exportReportButton_ = nullptr;
    QWidget* padEditor_ = nullptr;
};

} // namespace scoliosis::ui
