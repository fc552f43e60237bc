#pragma once

// The comparison workspace: up to five head scans of one patient side by
// side, each in its own 3D panel, two of them picked for A/B, kept as a dated
// series with a baseline and a per-scan cache. Scans come from files, from
// the patient's cloud scans (over the bus only) or from the cranial workflow;
// stored alignment histories put each scan into its measured pose.

#include "compare/ComparePairRules.h"
#include "compare/FollowUpReportExport.h"
#include "compare/LongitudinalAnalysisCoordinator.h"
#include "compare/ScanSeries.h"
#include "ui/components/tools/CompareWorkspaceView.h"
#include "ui/dialogs/CranialReportPreflightDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h" // completes the runner's dialog pointer
#include "ui/dialogs/CranialReportRunner.h"
#include "ui/dialogs/ReportPreflightIssue.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CompareScanView;
class EventBus;
class QtMainThreadDispatcher;
class TimelineStrip;
class ToolJobRunner;
class QComboBox;
class QTemporaryDir;
struct CranialImagesDownloadedEvent;
struct HeadAlignmentHistoryLoadedEvent;
struct MeshDownloadedEvent;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class vtkActor;
class vtkPolyData;

/// What a report export is given: the scans (for a comparison the previous
/// one first, then the current one) as the workspace prepared them, the
/// window to put its dialogs over and, from the workspace, the patient record
/// and file already asked for, the progress of the run and the pre-check's
/// scan records and fixes.
struct CompareReportRequest {
    enum class Kind { Single, Compare };
    struct Scan {
        QString key; ///< scan key; empty for a panel without a record
        vtkSmartPointer<vtkPolyData> mesh; ///< loaded, with points
        QString name; ///< file or display name
        QString label; ///< "Previous scan" / "Current scan" / "Scan"
        QDate scanDate; ///< the series entry's date, else its upload date; null when neither
        bool dateFromUpload = false; ///< scanDate is the upload date (the follow-up report's fallback too)
        EarLandmarks ears; ///< placedEars of the scan; not valid when it has none
        QList<HeadSlicerSliceRow> sliceRows; ///< the rows the workspace keeps (or measured) for it
        QMap<QString, QImage> views; ///< "front", "back", "right", "left", "top"; may be empty
        QMap<QString, QImage> manualImages; ///< the photos (the session's for the workspace's own scan)
    };
    using ScanRecords = std::function<QList<cranialreport::preflight::ScanInfo>()>;
    Kind kind = Kind::Single;
    QList<Scan> scans;
    QWidget* parent = nullptr;
    /// The patient record and the PDF path; the export asks for them when absent.
    std::optional<CranialReportTarget> target;
    /// The run's progress, owned by the caller; the export makes its own when null.
    CranialReportRunner* runner = nullptr;
    /// The pre-check records of `scans`, taken afresh on every check (a fix
    /// may change them); when empty the export derives them from `scans`.
    ScanRecords scanRecords;
    /// The date and alignment fixes of the pre-check; empty: none offered.
    CranialReportPreflightDialog::FixFunction fix;
    /// `scans` taken again after a fix; empty: they stay.
    std::function<QList<Scan>()> regather;
};

/// A cloud scan the user picked: the upload record's fields.
struct CloudScanChoice {
    QString cloudUrl;
    QString meshUuid; ///< upload record id; the scan's key
    QString storagePath; ///< object path in the storage bucket
    QString fileName; ///< the record's file name, as the network gave it
    QDate scanDate; ///< null when the record has none
    QDateTime uploadedAt;
};

/// The history file key of a scan's file name or URL: cut at the first "?",
/// the base name without its last suffix (else the file name), Turkish and
/// common accented letters folded, spaces to "_", anything but letters,
/// digits, "-", "_" and "." dropped; "mesh" when nothing is left; ".vtp"
/// appended. Histories are requested and matched under this key.
QString historyFileKey(const QString& name);

/// Up to five head scans side by side for comparison and reports.
/// Main thread only; bus answers may come on any thread and are handled in a
/// later turn of the event loop (dropped once the workspace is gone).
class ModelCompareWorkspace : public QWidget, public CompareWorkspaceView {
    Q_OBJECT
public:
    using ReportExporter = std::function<void(const CompareReportRequest&)>;
    /// The cloud scan picker; nullopt when the user cancelled.
    using CloudScanPicker = std::function<std::optional<CloudScanChoice>(
        QWidget* parent, EventBus* bus, const std::string& patientId)>;
    /// The scan-date dialog for series entry `index`: nullopt when cancelled,
    /// else the chosen day (null: "date unknown").
    using ScanDateDialog = std::function<std::optional<QDate>(
        QWidget* parent, const ScanSeriesEntry& entry, int index, bool dark)>;

    /// The report's rules the summary caption follows, installed by the
    /// program (the reports are not reachable from here). `summaryLevels`
    /// gives the summary slice level of each series entry from its rows (0:
    /// none); `verdictText` the report text of a verdict key. Without them
    /// every level is 0 and the verdict is the interface text of its key.
    struct SummaryRules {
        /// Each scan's summary level; `preferredLevel` is the newest head's
        /// widest slice (0 when unknown), the plane its panel measures.
        std::function<QList<int>(
            const QList<QList<HeadSlicerSliceRow>>& rows, int newest, int baseline, int preferredLevel)>
            summaryLevels;
        std::function<QString(const char* verdictKey)> verdictText;
        /// The report's scan check in the report language (the timeline's
        /// badge, the review and the follow-up's pre-check); without it no
        /// issue is found.
        std::function<QList<cranialreport::preflight::Issue>(
            const QList<cranialreport::preflight::ScanInfo>& scans, bool comparison)>
            checkScans;
    };
    /// The pre-check dialog (CranialReportPreflightDialog::run with the
    /// workspace's dark mode); replaced in tests.
    using PreflightDialog = std::function<bool(QWidget* parent, CranialReportPreflightDialog::Mode mode,
        const CranialReportPreflightDialog::Collect& collect,
        const CranialReportPreflightDialog::FixFunction& fix)>;

    /// The patient record, then the PDF path of a report; nullopt when cancelled.
    using ReportTargetDialog = std::function<std::optional<CranialReportTarget>(
        QWidget* parent, const QString& title, const QString& suggestedPath)>;

    static constexpr int kMaxPanels = 5;
    /// Longest wait of the follow-up export for the head analyses of its scans.
    static constexpr int kAnalysisWaitMs = 20000;
    /// Longest wait of a report for the cloud's images of one scan.
    static constexpr int kCloudImagesWaitMs = 15000;
    /// Longest wait of a report for a running maximum-circumference scan.
    static constexpr int kMaxScanWaitMs = 20000;
    /// A slice level is measured only with this much head above it (mm).
    static constexpr double kSliceLevelMarginMm = 4.0;
    static const QString kLocalScanPrefix; ///< "local:"
    static const QString kPendingMainFlowScanId; ///< "mainflow:pending"
    /// The requester of the workspace's own history fetches and scan downloads.
    static constexpr const char* kHistoryRequester = "compare_workspace";

    /// `bus` may be null (nothing is subscribed or published); `patientId` is
    /// the workspace key.
    ModelCompareWorkspace(EventBus* bus, const std::string& patientId, QWidget* parent = nullptr);
    ~ModelCompareWorkspace() override;

    /// Installs the program's report export (empty removes it); returns the previous one.
    static ReportExporter setReportExporter(ReportExporter exporter);
    /// Installs the summary rules (empty members remove them); returns the previous ones.
    static SummaryRules setSummaryRules(SummaryRules rules);

    // CompareWorkspaceView
    QWidget* widget() override { return this; }
    void setDarkMode(bool dark) override;
    void setHeaderVisible(bool visible) override;
    /// Panels with a loaded scan.
    int loadedScanCount() const override;
    void adoptMainFlowScan(
        vtkSmartPointer<vtkPolyData> mesh, const QString& displayName, const QString& path) override;
    void loadScanFile(int slot, const QString& path) override;
    bool hasFirstScan() const override;
    void setCranialImagesProvider(CranialImagesProvider provider) override;
    void setCapturedViewsProvider(CranialImagesProvider provider) override
    {
        capturedViewsProvider_ = std::move(provider);
    }
    /// The report views of scan `key`: those it has, with the capture step's
    /// pictures in place of rendered ones when it is the workflow's scan, and
    /// a standard view it has no picture of drawn from its panel when the
    /// panel is on screen. Main thread.
    QMap<QString, QImage> reportViewsOf(const QString& key, const ScanDerivedData* data) const;
    void setEarLandmarksProvider(EarLandmarksProvider provider) override
    {
        earLandmarksProvider_ = std::move(provider);
    }
    /// The ears of scan `key`: for the workflow's scan those placed on it (both
    /// or none), for any other the ones its stored alignment history placed.
    EarLandmarks placedEars(const QString& key) const;
    void setMeshAdoptionHook(MeshAdoptionHook adopter) override;
    void setToolSessionHandler(ToolSessionHandler handler) override;
    bool hasWaitingSlot() const override { return !mainFlowCloudKey_.isEmpty(); }
    /// The tools' model for the scan they worked on (mainFlowCloudKey), which
    /// stops waiting; its alignment origin becomes "main flow".
    void attachMainFlowMesh(vtkSmartPointer<vtkPolyData> mesh) override;
    bool isShowingMesh(vtkPolyData* mesh) const override;

    /// Loads a mesh file (PLY, STL, OBJ, VTP; by suffix, else by content)
    /// into panel `slot`, replays a known alignment history (else asks for
    /// one) and enters the scan into the series. Refuses a scan another panel
    /// already holds and says why; a file that cannot be read leaves the
    /// panel empty and says why. Always a fresh load: a cloud download
    /// completes through its own path.
    void loadLocalScan(int slot, const QString& path);
    /// The cloud scan picker for panel `slot`, then the download, history and
    /// measurement requests over the bus.
    void chooseCloudScan(int slot);
    /// " (Cloud)" in the interface language.
    static QString cloudSourceSuffix();
    /// Completion of a download (main thread): applied only while the panel
    /// still waits for that very scan.
    void onMeshDownloaded(const MeshDownloadedEvent& event);
    /// Bus handler (any thread): posts the history's application.
    void onHeadAlignmentHistoryLoaded(const HeadAlignmentHistoryLoadedEvent& event);
    /// The scan-date dialog of series entry `index`; a changed date re-sorts
    /// the series and, for a cloud scan, is written to the cloud.
    void editScanDate(int index);
    /// Asks the cloud for the slice metrics of scan B (needs a cloud key).
    void onRefreshSliceMetrics();
    /// Local slice measurement and view images of a panel's scan; results
    /// are taken by the comparison summary. Nothing while better data exists.
    void startSliceMeasurement(int slot, bool force);
    void renderPanelViews(int slot, bool force);
    /// The standard views of panel `index`'s loaded scan from its 3D view;
    /// empty when the panel has no loaded mesh or its view cannot draw yet.
    QMap<QString, QImage> captureReportViews(int index) const;

    /// The slice levels a local measurement of scan `key` uses: the default
    /// levels together with those of every other series scan whose rows came
    /// from the cloud or the main flow, ascending, each once (mm).
    QList<int> reportSliceLevels(const QString& key) const;
    /// Level of the newest series scan's widest row; 0 while it has none.
    int newestWidestLevel() const;
    /// Measures again the scans measured here that have no row at the newest
    /// scan's widest level though their surface reaches it.
    void measureAtNewestWidestLevel();
    /// Whether a local slice measurement of scan `key` runs.
    bool sliceMeasurementRunning(const QString& key) const { return slicesInFlight_.contains(key); }
    TimelineStrip* timelineStrip() const { return timelineStrip_; }

    void setCloudScanPicker(CloudScanPicker picker) { cloudScanPicker_ = std::move(picker); }
    void setScanDateDialog(ScanDateDialog dialog) { scanDateDialog_ = std::move(dialog); }
    void setReportTargetDialog(ReportTargetDialog dialog) { reportTargetDialog_ = std::move(dialog); }
    void setPreflightDialog(PreflightDialog dialog) { preflightDialog_ = std::move(dialog); }

    /// Makes scan `key` as complete as it can be for a report, within the
    /// run of `runner` (`label` names it in the progress texts): the cloud's
    /// images of a cloud scan (a failure or no answer within
    /// kCloudImagesWaitMs offers retry, local data or close), missing or
    /// stale local slice rows measured on the spot at reportSliceLevels, the
    /// panel's views, and a running maximum-circumference scan of its mesh
    /// awaited (kMaxScanWaitMs). False when the run was cancelled or the
    /// failure choice closed; true otherwise, also when no panel holds the
    /// key (any more): the caller then finds no mesh. The waits run event
    /// loops; nothing is held across them but the key.
    bool prepareScanForReport(const QString& key, const QString& label, CranialReportRunner& runner);
    /// Scan `key` as a report gets it from its first panel, the series and
    /// the cache (`labelKey` translated as its label); no mesh when no loaded
    /// panel holds it.
    CompareReportRequest::Scan gatherScanReportInput(const QString& key, const char* labelKey) const;
    /// The pre-check records of `keys`, in order (label, date, principal
    /// axes only, measurements present).
    QList<cranialreport::preflight::ScanInfo> preflightScanRecords(const QStringList& keys) const;
    /// The date fix (the scan-date dialog) and the alignment fix (a tool
    /// session) of a pre-check issue over `keys`; Leave when the scan went
    /// to the main flow, else Recheck.
    CranialReportPreflightDialog::FixResult applyPreflightFix(
        const cranialreport::preflight::Issue& issue, const QStringList& keys);
    /// The pre-check issues of `keys` (the installed scan check; none without it).
    QList<cranialreport::preflight::Issue> preflightIssues(const QStringList& keys, bool comparison) const;
    /// Keys of the loaded series entries with a key, in series order.
    QStringList loadedSeriesKeys() const;

    /// Series entry `index` as the follow-up report gets it (the writer works
    /// the ages out from the patient's birth date); an index outside the
    /// series gives an empty scan.
    FollowUpReportScan buildLongitudinalScan(int index) const;
    /// Whether a scan of `keys` still lacks its asymmetry or its anthropometry.
    bool analysisPending(const QStringList& keys) const;

    const ScanSeries& series() const { return series_; }
    const ScanDataCache& scanDataById() const { return scanDataById_; }
    int activeSeriesIndex() const { return activeSeriesIndex_; }
    /// The last failed scan-date write, for the series caption; empty when none
    /// or once a later write succeeded.
    QString seriesNotice() const { return seriesNotice_; }
    /// Private folder of cloud downloads (owner only; removed with the workspace).
    QString downloadFolder() const;
    /// The open-file dialog of a panel, then loadLocalScan.
    void browseLocalScan(int slot);
    /// Hands the scan of panel `slot` to the workspace's tools through the
    /// tool-session handler; the panel then waits for the scan to come back.
    void requestToolSession(int slot);
    /// Removes panel `index` (only while more than two exist).
    void removePanel(int index);
    /// Index of another panel holding the same scan (same key, same file, or
    /// same file name and size), or -1.
    int panelHoldingScan(int exceptSlot, const QString& key, const QString& path) const;
    /// "name  ·  size" as the panel footer shows it.
    static QString scanFileLabel(const QString& displayName, qint64 size);
    static bool isCloudScanKey(const QString& key);

    int panelCount() const { return static_cast<int>(panels_.size()); }
    QString panelTitle(int index) const;
    QString scanLabel(int index) const;
    /// Panel indexes of the A/B selectors.
    int compareA() const { return pairA_; }
    int compareB() const { return pairB_; }
    void setComparePair(int a, int b);
    bool darkMode() const { return darkMode_; }
    bool headerVisible() const;
    /// The scan key and mesh of a panel (empty / null when none).
    QString slotKey(int index) const;
    vtkPolyData* slotMesh(int index) const;
    bool slotLoaded(int index) const;
    bool slotAligned(int index) const;

public slots:
    void onExportCranialReport();
    void onExportComparePdf() override;
    void onExportLongitudinalPdf() override;
    void onExportSinglePdf() override;
    void onAddPanel();
    /// Timeline requests: pin or release the baseline, pick the active scan.
    void setBaseline(int index);
    void setBaselineAuto();
    void setActiveSeriesIndex(int index);
    /// Measures and renders again the scan of series entry `index`, forced;
    /// nothing when no panel holds it.
    void recomputeSeriesEntry(int index);
    /// The pre-check review of the loaded series (the timeline's badge).
    void onPreflightReviewRequested();

signals:
    void backRequested();
    /// The cloud answered the image lookup of panel `slot`, with or without data.
    void cranialImagesReady(int slot);
    /// The cloud's image lookup of panel `slot` failed.
    void cranialImagesFailed(int slot);

protected:
    /// A panel frame's resize elides its loaded scan's footer again to the new width.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct PanelWidgets {
        QWidget* frame = nullptr;
        CompareScanView* viewport = nullptr;
        QWidget* emptyState = nullptr;
        QLabel* emptyTitle = nullptr;
        QPushButton* emptyLocalButton = nullptr;
        QPushButton* emptyCloudButton = nullptr;
        QPushButton* fileButton = nullptr;
        QPushButton* cloudButton = nullptr;
        QPushButton* removeButton = nullptr;
        QLabel* titleLabel = nullptr;
        QLabel* footerNameLabel = nullptr;
        QLabel* footerInfoLabel = nullptr;
        QWidget* headerCard = nullptr;
        QWidget* footerCard = nullptr;
    };
    struct ScanSlot {
        QString key;
        QString filePath;
        QString displayName;
        QString storagePath;
        qint64 fileSize = 0;
        int vertexCount = 0;
        int faceCount = 0;
        bool loaded = false;
        bool aligned = false;
        bool prepared = false; ///< the adoption hook prepared (centred) the loaded mesh
        bool smoothOnLoad = false;
        bool cloudMeasurementsReceived = false;
        bool cloudSnapshotMark = false;
        vtkSmartPointer<vtkActor> actor;
        vtkSmartPointer<vtkPolyData> mesh;
    };

    void buildUi();
    void ensurePanel(int index);
    void createPanel(int index);
    void bindPanelButtons(int index);
    void stylePanel(int index);
    void applyTheme();
    /// Sets every text the page built in the language it was built in again
    /// in the current interface language.
    void retranslate();
    void refreshCompareCombos();
    void updateAddButton();
    void updateRemoveButtons();
    void onCompareSelectionChanged(QComboBox* sender);
    void normaliseComparePair();
    void setSlotMesh(ScanSlot& slot, vtkSmartPointer<vtkPolyData> mesh);
    void showPanelMesh(int index);
    void updatePanelInfo(int index);
    void updatePanelView(int index);
    QString elidedForPanel(int index, const QString& text) const;
    /// A loaded panel's file and counts lines, elided to the panel's present width.
    void fitLoadedFooter(int index);
    void subscribe();
    void forgetKey(const QString& key);
    void enterSeries(const QString& key, const QString& label, int sameDayOrder);
    void applyLoadedHistory(const QString& fileKey, const QString& operations, const QString& finalTransform);
    void refreshMainFlowPanels();
    void onDefaultMeshLoaded();
    void onCranialImagesDownloaded(const CranialImagesDownloadedEvent& event);
    void refreshComparisonSummary();
    void buildTimeline(QWidget* container);
    /// The timeline's status line inputs of scan `key`.
    ScanMeasurementState measurementState(const QString& key) const;
    /// Takes the rows of the background slice measurement `requestId` of scan
    /// `key`, begun at mesh revision `revision` and asked for `askedLevels`
    /// (its head's widest slice at `widestLevelMm`); a result that is no
    /// longer the key's current request is dropped.
    void finishLocalSliceMeasurement(int widestLevelMm, const QList<int>& askedLevels, const QString& key,
        qint64 requestId, int revision, const QList<HeadSlicerSliceRow>& rows);
    /// The first panel holding scan `key`, or -1.
    int slotOfKey(const QString& key) const;
    void restartLongitudinalAnalysis();
    void recomputeScan(int slot);
    /// Smooths a scan in place as the cloud's measurements were taken on it
    /// (Taubin, 100 iterations, pass band 0.01).
    static void smoothAsMeasured(vtkPolyData* mesh);
    void requestAnalyses(int slot);
    /// loadLocalScan; `downloadCompletion` only from a finished download of
    /// the panel's cloud scan (keeps its key, skips the duplicate check).
    /// Whether a panel's scan lacks current local slice rows (`slices`) or view
    /// images that no better source supplied; always with `force` for a loaded scan.
    bool needsLocalWork(int index, bool force, bool slices) const;
    void loadScanInto(int index, const QString& path, bool downloadCompletion);
    bool readScanFile(ScanSlot& slot, const QString& path, std::string* failureKey);
    void exportAbOrSingleReport();
    void exportLongitudinalReport();
    void exportSingleMeshReport();
    bool runReportExport(const CompareReportRequest& request);
    /// The report's file dialog (the installed seam, else askCranialReportTarget).
    /// The form opens on the record typed for the scan `scanKey` before in the
    /// session (the registry's patient the first time) and keeps the answer.
    std::optional<CranialReportTarget> askReportTarget(
        const QString& title, const QString& suggested, const QString& scanKey);
    bool runPreflightDialog(CranialReportPreflightDialog::Mode mode,
        const CranialReportPreflightDialog::Collect& collect,
        const CranialReportPreflightDialog::FixFunction& fix);
    /// The scan of panel `index` measured in place, for a single report of a panel without a record.
    CompareReportRequest::Scan panelReportInput(int index, CranialReportRunner& runner);
    /// Measures scan `key` of panel `slot` synchronously when it lacks current rows of its own.
    void measureForReport(int slot, const QString& key);

    QWidget* headerBar_ = nullptr;
    QFrame* headerSeparator_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* compareLabel_ = nullptr;
    QComboBox* compareComboA_ = nullptr;
    QLabel* vsLabel_ = nullptr;
    QComboBox* compareComboB_ = nullptr;
    QPushButton* reportButton_ = nullptr;
    QPushButton* refreshButton_ = nullptr;
    QPushButton* addPanelButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    TimelineStrip* timelineStrip_ = nullptr;
    QList<PanelWidgets> panels_;
    QList<ScanSlot> scanSlots_;
    bool darkMode_ = false;
    EventBus* bus_ = nullptr;
    std::string patientId_;
    std::vector<std::uint64_t> subscriptions_;
    int pairA_ = 0;
    int pairB_ = 1;
    CranialImagesProvider cranialImagesProvider_;
    EarLandmarksProvider earLandmarksProvider_;
    CranialImagesProvider capturedViewsProvider_;
    MeshAdoptionHook meshAdoptionHook_;
    ToolSessionHandler toolSessionHandler_;
    QString mainFlowKey_ = kPendingMainFlowScanId;
    QString mainFlowCloudKey_; ///< key of the scan the tools are working on; empty when none waits
    ScanSeries series_;
    ScanDataCache scanDataById_;
    int activeSeriesIndex_ = -1;
    int activeSlotIndex_ = -1; ///< panel of the active series entry; highlighted
    QHash<QString, QString> historyOperationsByFile_; ///< by historyFileKey
    QHash<QString, QString> historyTransformByFile_;
    QSet<int> pendingDownloads_;
    QSet<int> pendingCloudMeasurements_;
    QHash<QString, qint64> sliceRequestIds_;
    qint64 nextSliceRequestId_ = 0;
    QSet<QString> slicesInFlight_;
    QHash<QString, ScanAsymmetry> asymmetryByKey_;
    QHash<QString, ScanAnthropometry> anthropometryByKey_;
    QHash<QString, headanalysis::MeshVolumeMetrics> volumeByKey_;
    ReportTargetDialog reportTargetDialog_;
    PreflightDialog preflightDialog_;
    /// Results of the background slice jobs come back through it; it outlives the runners.
    std::unique_ptr<QtMainThreadDispatcher> dispatcher_;
    /// One runner per scan key; replacing a runner drops its late result.
    QHash<QString, std::shared_ptr<ToolJobRunner>> sliceRunners_;
    std::unique_ptr<LongitudinalAnalysisCoordinator> analysis_;
    QString seriesNotice_;
    CloudScanPicker cloudScanPicker_;
    ScanDateDialog scanDateDialog_;
    mutable std::unique_ptr<QTemporaryDir> downloadDir_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};
