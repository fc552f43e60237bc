/*
 * Feeds the head comparison page from the rest of the workspace and sends scans from it back into
 * the workflow. Binding first has the panel build its page, then connects the step change that
 * fills it, and last installs the providers and hooks through which the page gets photos, ear
 * positions, adopted meshes and tool sessions. A tool session opens a compared scan in the
 * workspace and moves on to alignment; on the next entry into the comparison step a waiting slot
 * receives the scene scan.
 */
#include "infrastructure/connections/HeadCompareConnectionBinder.h"

#include "core/EventBus.h"
#include "core/HeadSlicerUiEvents.h"
#include "core/session/TrainingSession.h"
#include "infrastructure/backend/HeadAlignmentHistoryEvents.h"
#include "scene/FileManager.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeshLookup.h"
#include "scene/StorageEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CompareWorkspaceView.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "ui/components/tools/HeadSlicerTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QFileInfo>
#include <QPointer>

#include <vtkPolyData.h>

namespace infrastructure::connections {

namespace {

vtkSmartPointer<vtkPolyData> sceneHeadScan(const GlobalContext& context)
{
    const Mesh* head = scene::defaultMesh(context.meshModule);
    return head ? head->polyData : nullptr;
}

void enterCompareStep(HeadCompareStepTool& panel, const GlobalContext& context, const QString& scanPath)
{
    CompareWorkspaceView* compare = panel.compareWorkspace();
    if (!compare)
        return;
    const vtkSmartPointer<vtkPolyData> model = sceneHeadScan(context);
    // A waiting slot comes first and ends the function, so the returning scan is not also set as
    // the current model and no training sample is loaded over the comparison in progress.
    if (compare->hasWaitingSlot()) {
        compare->attachMainFlowMesh(model); // the scan comes back from the tools
        return;
    }
    // Nothing to do without a scene scan, or when the page has a first scan and already shows this
    // mesh. Coming back to the step with the same scan therefore leaves both panels alone.
    if (!model || (compare->hasFirstScan() && compare->isShowingMesh(model)))
        return;
    const QString name
        = scanPath.isEmpty() ? Lang::tr("cmp_default_head_model") : QFileInfo(scanPath).fileName();
    panel.setCurrentModel(model, name, scanPath);
    const std::string sample = core::session::TrainingSession::compareSamplePath();
    // Reached only after a scene scan was newly set, so revisiting the step with the same scan
    // does not load the sample again. Slots count from zero: 1 is the second panel.
    if (core::session::TrainingSession::isActive() && !sample.empty())
        panel.loadScanFile(1, QString::fromStdString(sample));
}

// Wraps both adoption functions in the one hook the page accepts: prepareOnly picks the copy that
// leaves the scene alone, otherwise the scan becomes the scene scan. A missing function gives
// null.
CompareWorkspaceView::MeshAdoptionHook compareMeshAdoptionHook(
    HeadCompareMeshAdoption adoption, EventBus* bus)
{
    return [adoption = std::move(adoption), bus](vtkSmartPointer<vtkPolyData> mesh, const QString& name,
               const QString& meshId, bool prepareOnly) -> vtkSmartPointer<vtkPolyData> {
        if (prepareOnly)
            return adoption.prepare ? adoption.prepare(mesh) : nullptr;
        if (!mesh || !adoption.adopt)
            return nullptr;
        // Downloaded files may arrive as "scan.ply?v=2".
        vtkSmartPointer<vtkPolyData> adopted = adoption.adopt(name.section(QLatin1Char('?'), 0, 0), mesh);
        // The history is looked up by mesh id, so it is asked for only when adoption succeeded and
        // the scan has an id.
        if (adopted && bus && !meshId.isEmpty()) {
            HeadAlignmentHistoryFetchRequestedEvent fetch;
            fetch.meshUuid = meshId.toStdString();
            bus->publish(fetch);
        }
        return adopted;
    };
}

CompareWorkspaceView::ToolSessionHandler compareToolSessionHandler(
    QPointer<WorkspaceTemplate> window, EventBus* bus, std::function<void(const QString&)> openFile)
{
    return [window, bus, openFile = std::move(openFile)](
               const CompareWorkspaceView::ToolSessionRequest& request) {
        // The tests that can refuse the session come before the first change, so a false result
        // leaves photos, slices and the open scan as they were.
        if (!window || request.filePath.isEmpty() || !QFileInfo(request.filePath).isFile())
            return false;
        if (Toolbox* toolbox = window->toolbox()) {
            if (CranialPhotoCaptureTool* capture = toolbox->cranialPhotoCaptureTool())
                capture->clearAllImages();
            if (HeadSlicerTool* slicer = toolbox->headSlicerTool())
                slicer->resetSlices();
        }
        // HeadSlicerConnectionBinder answers this event on its bus by resetting the controller's
        // slices and publishing the table again; the direct call above resets the panel even
        // without a bus.
        if (bus)
            bus->publish(HeadSlicesResetEvent {});
        openFile(request.filePath);
        // Sent after openFile has returned, and only for a scan with a cloud key, so a plain local
        // file is not announced as a download.
        if (bus && !request.cloudKey.isEmpty()) {
            MeshDownloadedEvent downloaded;
            downloaded.url = request.storagePath.toStdString();
            downloaded.meshUuid = request.cloudKey.toStdString();
            downloaded.localPath = request.filePath.toStdString();
            downloaded.slot = 0;
            downloaded.success = true;
            bus->publish(downloaded);
        }
        if (!window)
            return true; // opening the file closed the window meanwhile
        // indexOf gives -1 when the workspace has no such step; the current step then stays and
        // the session still counts as started.
        const int alignStep = window->toolIds().indexOf(QStringLiteral("head_align"));
        if (WorkspaceModel* model = window->workspaceModel(); model && alignStep >= 0)
            model->gotoStep(alignStep);
        return true;
    };
}

} // namespace

void HeadCompareConnectionBinder::bind(HeadCompareStepTool* panel, EventBus* bus,
    WorkspaceTemplate* workspace, GlobalContext* context, HeadCompareMeshAdoption adoption,
    std::function<QString()> currentScanPath, QObject* connectionContext,
    std::function<void(const QString&)> openFile)
{
    if (!panel)
        return;
    const FileManager* files = context ? context->fileManager : nullptr;
    panel->ensureCompareWorkspace(bus, files ? files->currentPatientId : std::string());
    const QPointer<WorkspaceTemplate> window(workspace);
    if (workspace) {
        if (WorkspaceModel* model = workspace->workspaceModel())
            panel->setDarkMode(model->darkMode());
        const QPointer<HeadCompareStepTool> page(panel);
        QObject::connect(workspace, &WorkspaceTemplate::stepChanged,
            connectionContext ? connectionContext : panel,
            [page, window, context, currentScanPath = std::move(currentScanPath)](int index) {
                // The index is a position in the workspace's own tool list, so it is turned into
                // an id before comparing: with the ids "import", "head_align", "head_compare" only
                // index 2 gets through. An index outside the list is dropped before at() is
                // reached.
                const QStringList steps = window ? window->toolIds() : QStringList();
                if (!page || !context || !window || !window->toolbox() || index < 0 || index >= steps.size()
                    || steps.at(index) != QLatin1String("head_compare"))
                    return;
                enterCompareStep(*page, *context, currentScanPath ? currentScanPath() : QString());
            });
    }
    CompareWorkspaceView* compare = panel->compareWorkspace();
    if (!compare)
        return;
    if (Toolbox* toolbox = workspace ? workspace->toolbox() : nullptr) {
        if (CranialPhotoCaptureTool* capture = toolbox->cranialPhotoCaptureTool()) {
            compare->setCranialImagesProvider([guard = QPointer<CranialPhotoCaptureTool>(capture)] {
                return guard ? guard->manualPhotoImages() : QMap<QString, QImage>();
            });
            compare->setCapturedViewsProvider([guard = QPointer<CranialPhotoCaptureTool>(capture)] {
                QMap<QString, QImage> views;
                if (!guard)
                    return views;
                // Only keys with a real image are inserted, so captures of top and left alone give
                // a map of two entries and no null images.
                for (const QString key : {QStringLiteral("top"), QStringLiteral("front"),
                         QStringLiteral("back"), QStringLiteral("right"), QStringLiteral("left")})
                    if (const QImage image = guard->capturedImages().value(key); !image.isNull())
                        views.insert(key, image);
                return views;
            });
        }
    }
    if (IMeshModule* module = context ? context->meshModule : nullptr) {
        // The ears placed on the workflow's head (marker types 3 and 4), which
        // the reports measure its ear shift between, whatever route they take.
        compare->setEarLandmarksProvider(
            [module]() -> std::optional<std::pair<std::array<double, 3>, std::array<double, 3>>> {
                HeadMarkerHandler* markers = module->getHeadMarkerHandler();
                if (!markers)
                    return std::nullopt;
                const auto left = scene::headMarkerWorldPosition(markers->firstMarkerOfType(3));
                const auto right = scene::headMarkerWorldPosition(markers->firstMarkerOfType(4));
                if (!left || !right)
                    return std::nullopt;
                return std::make_pair(*left, *right);
            });
    }
    compare->setMeshAdoptionHook(compareMeshAdoptionHook(std::move(adoption), bus));
    if (openFile)
        compare->setToolSessionHandler(compareToolSessionHandler(window, bus, std::move(openFile)));
}

} // namespace infrastructure::connections
