#pragma once

// Stand-in until the comparison workspace is built in full: the window with
// its top bar (back, title, A/B selectors, report, add model), two to five
// scan panels side by side (each with its own 3D view, title, file and remove
// buttons, empty state and file footer), local scan files, the hand-over of
// the head analysis workspace's scan into the first panel, the round trip of
// a panel's scan through the workspace's tools, and the single-scan and A/B
// reports through the installed report exporter. Cloud scans, the scan series
// with its dates and timeline strip, alignment-history replay, the per-scan
// measurements and the longitudinal analysis are not here yet: the follow-up
// report says that it is not available.

#include "ui/components/tools/CompareWorkspaceView.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <vtkSmartPointer.h>

#include <cstdint>
#include <functional>
#include <string>

class CompareScanView;
class EventBus;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QSplitter;
class vtkActor;
class vtkPolyData;

/// What a report export is given: the scans (for a comparison the previous
/// one first, then the current one) and the window to put its dialogs over.
struct CompareReportRequest {
    enum class Kind { Single, Compare };
    struct Scan {
        vtkSmartPointer<vtkPolyData> mesh; ///< loaded, with points
        QString name; ///< file or display name
        QString label; ///< "Previous scan" / "Current scan" / "Scan"
        QMap<QString, QImage> manualImages; ///< the session's photos for the workspace's own scan
    };
    Kind kind = Kind::Single;
    QList<Scan> scans;
    QWidget* parent = nullptr;
};

/// Up to five head scans side by side for comparison and reports.
/// Main thread only.
class ModelCompareWorkspace : public QWidget, public CompareWorkspaceView {
    Q_OBJECT
public:
    using ReportExporter = std::function<void(const CompareReportRequest&)>;

    static constexpr int kMaxPanels = 5;
    static const QString kLocalScanPrefix; ///< "local:"
    static const QString kPendingMainFlowScanId; ///< "mainflow:pending"

    /// `bus` may be null (nothing is subscribed or published); `patientId` is
    /// the workspace key.
    ModelCompareWorkspace(EventBus* bus, const std::string& patientId, QWidget* parent = nullptr);
    ~ModelCompareWorkspace() override;

    /// Installs the program's report export (empty removes it); returns the previous one.
    static ReportExporter setReportExporter(ReportExporter exporter);

    // CompareWorkspaceView
    QWidget* widget() override { return this; }
    void setDarkMode(bool dark) override;
    void setToolbarVisible(bool visible) override;
    int loadedScanCount() const override;
    void adoptMainFlowScan(
        vtkSmartPointer<vtkPolyData> mesh, const QString& displayName, const QString& path) override;
    void loadScanFile(int slot, const QString& path) override;
    bool hasFirstScan() const override;
    void setManualPhotosProvider(ManualPhotosProvider provider) override;
    void setMeshAdopter(MeshAdopter adopter) override;
    void setToolSessionHandler(ToolSessionHandler handler) override;
    bool hasWaitingSlot() const override { return !mainFlowCloudKey_.isEmpty(); }
    void deliverToWaitingSlot(vtkSmartPointer<vtkPolyData> mesh) override;
    bool isShowingMesh(vtkPolyData* mesh) const override;

    /// Loads a mesh file (PLY, STL, OBJ, VTP; by suffix, else by content)
    /// into panel `slot`. Refuses a scan another panel already holds and says
    /// why; a file that cannot be read leaves the panel empty and says why.
    void loadLocalScan(int slot, const QString& path);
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
    bool toolbarVisible() const;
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

signals:
    void backRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct PanelWidgets {
        QWidget* frame = nullptr;
        CompareScanView* viewport = nullptr;
        QWidget* emptyState = nullptr;
        QLabel* emptyTitle = nullptr;
        QPushButton* emptyLocalButton = nullptr;
        QPushButton* fileButton = nullptr;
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
        qint64 fileSize = 0;
        int vertexCount = 0;
        int faceCount = 0;
        bool loaded = false;
        bool aligned = false;
        vtkSmartPointer<vtkActor> actor;
        vtkSmartPointer<vtkPolyData> mesh;
    };

    void buildUi();
    void ensurePanel(int index);
    void createPanel(int index);
    void bindPanelButtons(int index);
    void stylePanel(int index);
    void applyTheme();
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
    void exportAbOrSingleReport();
    void exportSingleMeshReport();
    CompareReportRequest::Scan reportScan(int index, const char* labelKey) const;
    bool runReportExport(const CompareReportRequest& request);

    QWidget* headerBar_ = nullptr;
    QFrame* headerSeparator_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* compareLabel_ = nullptr;
    QComboBox* compareComboA_ = nullptr;
    QLabel* vsLabel_ = nullptr;
    QComboBox* compareComboB_ = nullptr;
    QPushButton* reportButton_ = nullptr;
    QPushButton* addPanelButton_ = nullptr;
    QSplitter* splitter_ = nullptr;
    QList<PanelWidgets> panels_;
    QList<ScanSlot> scanSlots_;
    bool darkMode_ = false;
    EventBus* bus_ = nullptr;
    std::string patientId_;
    std::uint64_t patientSubscription_ = 0;
    int pairA_ = 0;
    int pairB_ = 1;
    ManualPhotosProvider manualPhotosProvider_;
    MeshAdopter meshAdopter_;
    ToolSessionHandler toolSessionHandler_;
    QString mainFlowKey_ = kPendingMainFlowScanId;
    QString mainFlowCloudKey_; ///< key of the scan the tools are working on; empty when none waits
};
