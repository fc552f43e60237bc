#pragma once

#include <QImage>
#include <QMap>
#include <QString>

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class EventBus;
class QWidget;
class vtkPolyData;

/// What the head comparison step and its binder use of the scan comparison
/// workspace. The workspace lives in an area above the panels and implements
/// this; the application installs the factory that makes it. Main thread only.
class CompareWorkspaceView {
public:
    /// The hand-over of a comparison scan to the workspace's own tools.
    struct ToolSessionRequest {
        QString scanKey; ///< the scan's identity in the comparison
        QString cloudKey; ///< the scan key when it names a stored cloud scan, else empty
        QString filePath; ///< the local scan file
        QString displayName;
        QString storagePath; ///< cloud object path of a cloud scan, else empty
        QString patientId;
    };
    using CranialImagesProvider = std::function<QMap<QString, QImage>()>;
    /// The placed left and right ear landmarks of the workflow's head (its
    /// aligned frame, mm), when both are placed.
    using EarLandmarksProvider
        = std::function<std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>>()>;
    /// (mesh, name, cloud mesh id, prepareOnly) → the prepared or adopted mesh;
    /// null or empty when it did nothing.
    using MeshAdoptionHook = std::function<vtkSmartPointer<vtkPolyData>(
        vtkSmartPointer<vtkPolyData>, const QString& name, const QString& meshId, bool prepareOnly)>;
    /// True when the tools took the scan.
    using ToolSessionHandler = std::function<bool(const ToolSessionRequest&)>;
    /// Makes the workspace as a child of `parent` with the bus and the
    /// workspace key (the current patient id).
    using Factory
        = std::function<CompareWorkspaceView*(EventBus* bus, const std::string& key, QWidget* parent)>;

    virtual ~CompareWorkspaceView() = default;

    /// The workspace as a widget (for layouts and ownership).
    virtual QWidget* widget() = 0;
    virtual void setDarkMode(bool dark) = 0;
    /// Shows or hides the workspace's own top bar and the line under it.
    virtual void setHeaderVisible(bool visible) = 0;
    /// Number of panels holding a loaded scan.
    virtual int loadedScanCount() const = 0;
    /// Takes `mesh` (shared, not copied) as the first panel's scan.
    virtual void adoptMainFlowScan(
        vtkSmartPointer<vtkPolyData> mesh, const QString& displayName, const QString& path)
        = 0;
    /// Loads the file into panel `slot`, adding panels up to five while the
    /// slot does not exist; nothing for an empty path or a sixth panel.
    virtual void loadScanFile(int slot, const QString& path) = 0;
    /// Whether the first panel holds a loaded scan.
    virtual bool hasFirstScan() const = 0;
    /// The three reports.
    virtual void onExportSinglePdf() = 0;
    virtual void onExportComparePdf() = 0;
    virtual void onExportLongitudinalPdf() = 0;

    virtual void setCranialImagesProvider(CranialImagesProvider provider) = 0;
    /// The workflow scan's standard views as its capture step took them
    /// ("top", "front", "back", "right", "left").
    virtual void setCapturedViewsProvider(CranialImagesProvider) { }
    /// The ear landmarks the reports measure the workflow scan's ear shift between.
    virtual void setEarLandmarksProvider(EarLandmarksProvider) { }
    virtual void setMeshAdoptionHook(MeshAdoptionHook adopter) = 0;
    virtual void setToolSessionHandler(ToolSessionHandler handler) = 0;
    /// Whether a panel waits for its scan to come back from the tools.
    virtual bool hasWaitingSlot() const = 0;
    /// Hands the tools' model to the waiting panel (which stops waiting).
    virtual void attachMainFlowMesh(vtkSmartPointer<vtkPolyData> mesh) = 0;
    /// Whether a loaded panel shows this very polydata; false for null.
    virtual bool isShowingMesh(vtkPolyData* mesh) const = 0;

    /// The installed factory; empty until the application installs one.
    static const Factory& factory();
    /// Installs the factory (empty removes it); returns the previous one.
    static Factory setFactory(Factory factory);
};
