/*
 * Saves, autosaves and restores the head alignment as a JSON array of operations taken from the
 * command manager. A history picked from a file is replayed command by command, while one arriving
 * over the event bus takes one of three paths: markers put back on an already aligned scan, the
 * stored matrix applied directly, or a full replay. The direct path falls back to the replay when
 * a piece is missing. The restoring paths need the command manager, mesh module and viewport from
 * setDependencies, and a completed restore is announced with HeadAlignmentHistoryReplayedEvent.
 */
#include "tools/alignment/AlignmentPersistenceService.h"

#include "core/io/AtomicFileWrite.h"

#include <limits>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <vtkActor.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkMatrix4x4.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/HeadAlignmentEvents.h"
#include "core/IToolLookup.h"
#include "core/MeshImportEvents.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "core/ToolManager.h"
#include "core/WorkspaceBootstrapEvents.h"
#include "core/io/AtomicFileWrite.h"
#include "scene/HeadMarkerHandler.h"
#include "scene/HeadMarkerPosition.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/alignment/geometry/AlignmentHistory.h"
#include "tools/alignment/ApplyHeadAlignmentCommand.h"
#include "tools/alignment/BaselineAlignmentCommand.h"
#include "tools/alignment/HeadAlignmentHandler.h"
#include "tools/alignment/ImportAlignmentStrategy.h"
#include "tools/alignment/PlaceHeadMarkerCommand.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "tools/alignment/TranslateMeshCommand.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "ui/dialogs/DialogProvider.h"
#include "viewport/VtkWidget.h"

namespace {

constexpr int kHeadAlignmentTool = 13;

using ortivex::ui::DialogProvider;
namespace history = alignmenthistory;

/// Index and squared distance of the scan point nearest to `q`, scanning in
/// order and stopping at the first point within `stopSquared`.
std::pair<vtkIdType, double> nearestPoint(vtkPolyData* scan, const double q[3], double stopSquared)
{
    // An empty scan returns index -1 with an infinite distance, so callers have to test one of the
    // two before they read the point.
    vtkIdType best = -1;
    double bestSquared = std::numeric_limits<double>::infinity();
    double p[3];
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        scan->GetPoint(i, p);
        const double d = (p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) + (p[2] - q[2]) * (p[2] - q[2]);
        if (d < bestSquared) {
            bestSquared = d;
            best = i;
            // With a positive stopSquared the result is a point close enough, not necessarily the
            // nearest one; that saves scanning the rest of a large mesh.
            if (d <= stopSquared)
                break;
        }
    }
    return {best, bestSquared};
}

/// A scan whose recorded markers do not lie on it was stored already aligned.
bool markersLieOffTheScan(vtkPolyData* scan, const QJsonArray& operations)
{
    // Without points nothing can be judged, and the history takes the ordinary path.
    if (!scan || scan->GetNumberOfPoints() == 0)
        return false;
    double b[6];
    scan->GetBounds(b);
    const double diagonal = std::sqrt((b[1] - b[0]) * (b[1] - b[0]) + (b[3] - b[2]) * (b[3] - b[2])
                                      + (b[5] - b[4]) * (b[5] - b[4]));
    // Five percent of the bounding diagonal, but at least 5: a diagonal of 400 allows 20, one of
    // 60 would allow 3 and is raised to 5. The comparison below uses squares, which avoids a root
    // per point.
    const double tolerance = std::max(5.0, 0.05 * diagonal);
    for (const QJsonValue& value : operations) {
        if (history::typeOf(value) != QLatin1String("PLACE_HEAD_MARKER"))
            continue;
        const QJsonObject entry = value.toObject();
        const double q[3] = {history::number(entry, "x"), history::number(entry, "y"), history::number(entry, "z")};
        // A single marker beyond the tolerance decides the answer. The tolerance also serves as
        // the stop distance, because any point within it settles this marker.
        if (nearestPoint(scan, q, tolerance * tolerance).second > tolerance * tolerance)
            return true;
    }
    return false;
}

/// Replaces the file at `path` only when the whole history was written.
ortivex::io::WriteResult writeIndented(const QString& path, const QJsonArray& array)
{
    return ortivex::io::writeFileAtomically(path, QJsonDocument(array).toJson(QJsonDocument::Indented));
}

/// Geometry copies and actor positions of the first head marker of each type 0..5.
void snapshotMarkers(HeadMarkerHandler* markers, std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>>* geometry,
                     std::map<HeadMarker::Type, std::array<double, 3>>* positions)
{
    // Unlike the ring drag, this range includes the orbitale, since the alignment matrix is meant
    // to be undone for all six types.
    for (int t = HeadMarker::Landmark0; t <= HeadMarker::Orbitale; ++t) {
        const auto type = static_cast<HeadMarker::Type>(t);
        const auto marker = markers->firstMarkerOfType(t);
        if (!marker || !marker->mesh)
            continue;
        // Either output may be null and is then skipped. A type without a marker gets no entry in
        // the maps. The geometry is copied deeply because the alignment changes the points in
        // place, and a shared pointer would show the later state.
        if (geometry && marker->mesh->polyData) {
            auto copy = vtkSmartPointer<vtkPolyData>::New();
            copy->DeepCopy(marker->mesh->polyData);
            (*geometry)[type] = copy;
        }
        if (positions && marker->mesh->actor) {
            const double* p = marker->mesh->actor->GetPosition();
            (*positions)[type] = {p[0], p[1], p[2]};
        }
    }
}

vtkSmartPointer<vtkPolyData> deepCopy(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

} // namespace

AlignmentPersistenceService::AlignmentPersistenceService(QObject* parent)
    : QObject(parent)
{
}

const QStringList& AlignmentPersistenceService::historyCommandTypes()
{
    return history::commandTypes();
}

QJsonArray AlignmentPersistenceService::normaliseHistory(const QJsonArray& operations)
{
    return history::normalise(operations);
}

QString AlignmentPersistenceService::autoSavePath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("alignment_autosave.json"));
}

void AlignmentPersistenceService::setDependencies(CommandManager* commandManager, IMeshModule* meshModule,
                                                  VtkWidget* viewport, IToolLookup* toolContainer,
                                                  ToolManager* toolManager)
{
    m_commandManager = commandManager;
    m_meshModule = meshModule;
    m_viewport = viewport;
    m_toolContainer = toolContainer;
    m_toolManager = toolManager;
}

void AlignmentPersistenceService::subscribeToEvents(EventBus* bus)
{
    if (!bus)
        return;
    m_bus = bus;
    bus->subscribe<WorkspaceSelectedEvent>([this](WorkspaceSelectedEvent& e) { workspaceName_ = e.workspaceName; });
    // Kept for restoreMarkersOnAlignedMesh, which adds this shift to the mapped marker positions;
    // it stays at zero until such an event arrives.
    bus->subscribe<MeshImportCenteredEvent>(
        [this](MeshImportCenteredEvent& e) { importCentring_ = {e.x, e.y, e.z}; });
    bus->subscribe<AlignmentOperationCompletedEvent>([this](AlignmentOperationCompletedEvent&) { autoSave(); });
    bus->subscribe<HeadAlignmentHistoryLoadedEvent>(
        [this](HeadAlignmentHistoryLoadedEvent& e) { onHistoryLoaded(e); });
    bus->subscribe<WorkspaceTeardownEvent>([this](WorkspaceTeardownEvent&) { releaseWorkspace(); });
}

void AlignmentPersistenceService::releaseWorkspace()
{
    setDependencies(nullptr, nullptr, nullptr, nullptr, nullptr);
}

vtkPolyData* AlignmentPersistenceService::defaultMeshPolyData() const
{
    Mesh* mesh = scene::defaultMesh(m_meshModule);
    return mesh ? mesh->polyData.Get() : nullptr;
}

void AlignmentPersistenceService::executeSilently(std::unique_ptr<ICommand> command)
{
    // Without a command manager the command is destroyed without having run.
    if (m_commandManager)
        m_commandManager->executeCommandSilently(std::move(command));
}

HeadAlignmentHandler* AlignmentPersistenceService::headAlignmentTool() const
{
    // Null without a tool container, and also when the tool found under this id is of another
    // type; callers have to test the result.
    return m_toolContainer ? dynamic_cast<HeadAlignmentHandler*>(m_toolContainer->toolFor(kHeadAlignmentTool)) : nullptr;
}

void AlignmentPersistenceService::activateHeadAlignmentTool()
{
    // Skipped when the tool is already active, so a restore does not activate it a second time.
    if (m_toolManager && m_toolManager->activeToolId != kHeadAlignmentTool)
        m_toolManager->setActiveTool(kHeadAlignmentTool);
}

// ---- files -------------------------------------------------------------------------------

void AlignmentPersistenceService::saveToFile(QWidget* parent)
{
    if (!m_commandManager)
        return;
    const QJsonArray operations = m_commandManager->historyJson(historyCommandTypes());
    DialogProvider& dialogs = DialogProvider::instance();
    // Tested before the file dialog opens, so the user is not asked for a name when there is
    // nothing to write.
    if (operations.isEmpty()) {
        dialogs.information(parent, Lang::tr("info_title"), Lang::tr("no_alignment_to_save"));
        return;
    }
    const QString path = dialogs.getSaveFileName(parent, Lang::tr("save_alignment_history"), QString(),
                                                 Lang::tr("json_files_filter"));
    // An empty path means the dialog was cancelled, which ends the save without a message.
    if (path.isEmpty())
        return;
    const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (const auto written = writeIndented(path, operations); !written) {
        qWarning("Alignment history not saved: %s", qUtf8Printable(written.error));
        dialogs.critical(parent, Lang::tr("error_title"),
                         Lang::tr("file_save_failed") + QLatin1Char('\n') + where + QLatin1Char('\n') + written.error);
        return;
    }
    dialogs.information(parent, Lang::tr("success_title"), Lang::tr("alignment_saved") + QLatin1Char('\n') + where);
}

void AlignmentPersistenceService::autoSave()
{
    if (!m_commandManager)
        return;
    const QJsonArray operations = m_commandManager->historyJson(historyCommandTypes());
    // An empty history leaves the previous autosave in place instead of replacing it with an empty
    // array.
    if (operations.isEmpty())
        return;
    const QString path = autoSavePath();
    // autoSavePath only builds the name, and on a first run the directory may not exist yet.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A failed autosave keeps the last good file; the user is told in the
    // viewport's banner rather than by a dialog after every operation.
    if (const ortivex::io::WriteResult written = writeIndented(path, operations); !written) {
        qWarning("Alignment autosave not written: %s", qUtf8Printable(written.error));
        if (m_bus)
            m_bus->publish(
                OverlayHintRequestedEvent {Lang::tr("alignment_autosave_failed").toStdString(), 0});
    }
}

void AlignmentPersistenceService::loadFromFile(QWidget* parent)
{
    if (!m_commandManager || !m_meshModule || !m_viewport)
        return;
    DialogProvider& dialogs = DialogProvider::instance();
    const QString path = dialogs.getOpenFileName(parent, Lang::tr("load_alignment_history"), QString(),
                                                 Lang::tr("json_files_filter"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        dialogs.critical(parent, Lang::tr("error_title"), Lang::tr("file_open_failed"));
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    file.close();
    // A parse error yields a null document, so this one test covers broken JSON as well as a file
    // whose root is an object.
    if (!document.isArray()) {
        dialogs.critical(parent, Lang::tr("error_title"), Lang::tr("invalid_json_format"));
        return;
    }
    replayHistory(history::withoutSupersededPlacements(document.array()));
    dialogs.information(parent, Lang::tr("success_title"), Lang::tr("alignment_applied"));
}

// ---- histories from the backend ------------------------------------------------------------

void AlignmentPersistenceService::onHistoryLoaded(const HeadAlignmentHistoryLoadedEvent& event)
{
    if (event.requester == "compare_workspace")
        return;
    // Workspaces whose import strategy applies principal axes take no stored history. While no
    // workspace name is known the test is skipped.
    if (!workspaceName_.empty() && createImportAlignmentStrategy(workspaceName_)->appliesPrincipalAxes())
        return;
    if (!event.success || !event.found || event.operationsJson.empty())
        return;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(event.operationsJson));
    if (!document.isArray())
        return;
    // Histories stored before each scan kept its own records may carry landmarks of the scan
    // opened before it; those a later placement replaced are left out (the file stays as it is).
    const QJsonArray operations = history::withoutSupersededPlacements(document.array());
    const vtkSmartPointer<vtkMatrix4x4> finalMatrix
        = history::matrixFromJsonText(QByteArray::fromStdString(event.finalTransformJson));

    if (markersLieOffTheScan(defaultMeshPolyData(), operations)) {
        restoreMarkersOnAlignedMesh(operations, finalMatrix);
        // Recorded here because this path executes no replay, which would otherwise set the base
        // history itself.
        if (m_commandManager)
            m_commandManager->setBaseHistory(operations);
        if (m_bus)
            m_bus->publish(HeadAlignmentHistoryReplayedEvent{});
        return;
    }
    // Only a finite rigid matrix is applied as it stands: anything else would
    // shear or mirror the scan, so the operations are replayed instead.
    if (!finalMatrix || history::isNearIdentity(finalMatrix) || !history::isRigid(finalMatrix))
        replayHistory(operations);
    else
        applyHistoryDirect(operations, finalMatrix);
}

// Runs the entries in recorded order, since each command works on the geometry and markers the
// previous ones left behind. Entries of an unknown type are passed over.
void AlignmentPersistenceService::replayHistory(const QJsonArray& operations)
{
    if (!m_commandManager || !m_meshModule || !m_viewport)
        return;
    const QJsonArray normalised = normaliseHistory(operations);
    m_commandManager->setBaseHistory(normalised);
    HeadMarkerHandler* markers = m_meshModule->getHeadMarkerHandler();
    HeadAlignmentHandler* head = headAlignmentTool();
    activateHeadAlignmentTool();
    ortivex::ISceneView* view = m_viewport->sceneView();
    BodyPreviewLayer* layer = &m_viewport->bodyPreview();
    for (const QJsonValue& value : normalised) {
        const QString type = history::typeOf(value);
        const QJsonObject e = value.toObject();
        if (type == QLatin1String("PLACE_HEAD_MARKER")) {
            // Without a marker handler the placements and the alignment are skipped, while
            // rotations and translations still run.
            if (markers)
                executeSilently(std::make_unique<PlaceHeadMarkerCommand>(
                    markers, view, static_cast<HeadMarker::Type>(history::integer(e, "markerType")),
                    history::number(e, "x"), history::number(e, "y"), history::number(e, "z")));
        } else if (type == QLatin1String("APPLY_HEAD_ALIGNMENT")) {
            // The command receives no stored matrix, so the placements it depends on must have run
            // earlier in the loop.
            if (markers && head)
                executeSilently(std::make_unique<ApplyHeadAlignmentCommand>(head, m_meshModule, markers, view, layer));
        } else if (type == QLatin1String("ROTATE_MESH")) {
            executeSilently(std::make_unique<RotateMeshCommand>(
                m_meshModule, view, layer, history::integer(e, "axisId"), history::number(e, "angleDegrees"),
                history::number(e, "centerX"), history::number(e, "centerY"), history::number(e, "centerZ")));
        } else if (type == QLatin1String("TRANSLATE_MESH")) {
            executeSilently(std::make_unique<TranslateMeshCommand>(m_meshModule, view, layer, history::number(e, "tx"),
                                                                   history::number(e, "ty"), history::number(e, "tz")));
        }
    }
    // Called once after the loop, so the camera reset and the event see the finished state and not
    // an intermediate one.
    finishReplay();
}

void AlignmentPersistenceService::finishReplay()
{
    if (m_viewport)
        m_viewport->resetCameraToScene();
    if (m_bus)
        m_bus->publish(HeadAlignmentHistoryReplayedEvent{});
}

// Works in a fixed order: copy the scan, place the markers, copy them, apply the matrix,
// re-centre, copy again, then record the difference as one command. The copies on both sides are
// what undo and redo are built from, so a new step that moves geometry belongs between them.
void AlignmentPersistenceService::applyHistoryDirect(const QJsonArray& operations, vtkMatrix4x4* finalMatrix)
{
    // These pieces are needed by the replay too, or there is no matrix to apply, so the method
    // returns instead of falling back.
    if (!m_commandManager || !m_meshModule || !m_viewport || !finalMatrix || !m_meshModule->getMeshHandler())
        return;
    // The matrix is applied straight to the scan and only recorded afterwards:
    // while the history is locked that record would be refused and the change
    // could not be undone, so the history goes through the refusing replay.
    if (m_commandManager->isHistoryLocked()) {
        replayHistory(operations);
        return;
    }
    Mesh* mesh = scene::defaultMesh(m_meshModule);
    HeadMarkerHandler* markerHandler = m_meshModule->getHeadMarkerHandler();
    HeadAlignmentHandler* head = headAlignmentTool();
    if (!mesh || !mesh->polyData || !markerHandler || !head) {
        replayHistory(operations);
        return;
    }
    activateHeadAlignmentTool();
    vtkPolyData* scan = mesh->polyData;
    // Taken before anything below changes the points in place; a later copy could not bring back
    // the unaligned scan.
    const vtkSmartPointer<vtkPolyData> before = deepCopy(scan);
    ortivex::ISceneView* view = m_viewport->sceneView();
    BodyPreviewLayer* layer = &m_viewport->bodyPreview();
    // The recorded positions refer to the unaligned scan, so the markers are placed before the
    // matrix, which then carries them along with it.
    for (const QJsonValue& value : operations) {
        if (history::typeOf(value) != QLatin1String("PLACE_HEAD_MARKER"))
            continue;
        const QJsonObject e = value.toObject();
        executeSilently(std::make_unique<PlaceHeadMarkerCommand>(
            markerHandler, view, static_cast<HeadMarker::Type>(history::integer(e, "markerType")),
            history::number(e, "x"), history::number(e, "y"), history::number(e, "z")));
    }
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> geometryBefore;
    std::map<HeadMarker::Type, std::array<double, 3>> positionsBefore;
    // Taken after the placements and before the matrix, so the state recorded for undo has the
    // markers on the unaligned scan, not a scan without markers.
    snapshotMarkers(markerHandler, &geometryBefore, &positionsBefore);

    // The deleter does nothing: the handler belongs elsewhere, and this pointer exists to satisfy
    // the parameter type without deleting it at the end of the method.
    std::shared_ptr<HeadMarkerHandler> markers(markerHandler, [](HeadMarkerHandler*) {});
    // On failure the replay starts from the same operations and places the markers again.
    if (!head->applyAlignmentMatrix(scan, finalMatrix, markers)) {
        replayHistory(operations);
        return;
    }
    // Re-centre on the ears (else on the bounds): the stored scan may have
    // been centred differently on import.
    vtkSmartPointer<vtkMatrix4x4> centring;
    // Read after the matrix has been applied, so both positions are already in the aligned frame.
    // If one ear is missing, the bounds are used instead.
    const auto left = scene::headMarkerWorldPosition(markerHandler->firstMarkerOfType(HeadMarker::LeftEar));
    const auto right = scene::headMarkerWorldPosition(markerHandler->firstMarkerOfType(HeadMarker::RightEar));
    if (left && right) {
        centring = vtkSmartPointer<vtkMatrix4x4>::New();
        // Moves the midpoint between the ears to the origin. Ears at (70, 2, 0) and (-74, 4, 0)
        // have the midpoint (-2, 3, 0), which gives the shift (2, -3, 0).
        for (int i = 0; i < 3; ++i)
            centring->SetElement(i, 3, -0.5 * ((*left)[static_cast<std::size_t>(i)] + (*right)[static_cast<std::size_t>(i)]));
    } else {
        centring = history::boundsCentringMatrix(scan);
    }
    if (!history::isNearIdentity(centring))
        head->applyAlignmentMatrix(scan, centring, markers);
    // The points now carry the whole alignment; a user transform left on the actor would be added
    // on top of it.
    if (mesh->actor)
        mesh->actor->SetUserTransform(nullptr);

    auto combined = vtkSmartPointer<vtkMatrix4x4>::New();
    // The right-hand matrix acts first, so this is the final matrix followed by the centring, as
    // applied to the scan. With a 90° turn about z and a shift of (2, 0, 0), the point (1, 0, 0)
    // goes to (0, 1, 0) and then (2, 1, 0); swapped factors would give (0, 3, 0).
    vtkMatrix4x4::Multiply4x4(centring, finalMatrix, combined);
    auto combinedTransform = vtkSmartPointer<vtkTransform>::New();
    combinedTransform->SetMatrix(combined);
    BodyPreviewSync layerSync;
    // The preview layer gets the combined transform in one step, and layerSync is handed to the
    // command below together with the scan and marker copies.
    applyTransformWithSnapshots(layerSync, layer, combinedTransform);

    const vtkSmartPointer<vtkPolyData> after = deepCopy(scan);
    std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>> geometryAfter;
    // No positions are taken this time; the command receives those from before the matrix and
    // geometry from both sides.
    snapshotMarkers(markerHandler, &geometryAfter, nullptr);
    auto baseline = std::make_unique<BaselineAlignmentCommand>(m_meshModule, markerHandler, view, layer,
        before, after, geometryBefore, geometryAfter, positionsBefore, layerSync);
    // Lets the command switch the tool's aligned flag along with the geometry. The tool is
    // captured as a plain pointer, so it must outlive the command.
    baseline->alignedState = [head](bool aligned) { head->setHeadAligned(aligned); };
    // Pushed rather than executed, because the scan and the markers already stand in their final
    // place.
    m_commandManager->pushCommand(std::move(baseline));
    head->setHeadAligned(true);
    m_commandManager->setBaseHistory(operations);
    m_viewport->resetCameraToScene();
    if (vtkGenericOpenGLRenderWindow* window = m_viewport->renderWindow())
        window->Render();
    if (m_bus)
        m_bus->publish(HeadAlignmentHistoryReplayedEvent{});
}

// Leaves the scan's points as they are and brings the markers to it. The recorded positions are in
// the unaligned frame, so each goes through the matrix and the import shift before it is matched
// to a vertex.
void AlignmentPersistenceService::restoreMarkersOnAlignedMesh(const QJsonArray& operations, vtkMatrix4x4* finalMatrix)
{
    if (!m_commandManager || !m_meshModule || !m_viewport || !finalMatrix || history::isNearIdentity(finalMatrix))
        return;
    HeadMarkerHandler* markers = m_meshModule->getHeadMarkerHandler();
    vtkPolyData* scan = defaultMeshPolyData();
    if (!markers || !scan)
        return;
    activateHeadAlignmentTool();
    // The scan was stored as the alignment left it: it stands in the head frame.
    if (HeadAlignmentHandler* head = headAlignmentTool())
        head->setHeadAligned(true);
    // Comes after the aligned flag is set, so a scan with a usable matrix but no operations still
    // counts as aligned.
    if (operations.isEmpty())
        return;
    for (const QJsonValue& value : operations) {
        if (history::typeOf(value) != QLatin1String("PLACE_HEAD_MARKER"))
            continue;
        const QJsonObject e = value.toObject();
        // The fourth component of 1 makes the matrix's translation take effect; with 0 only its
        // rotation would.
        const double in[4] = {history::number(e, "x"), history::number(e, "y"), history::number(e, "z"), 1.0};
        double out[4];
        finalMatrix->MultiplyPoint(in, out);
        const double q[3] = {out[0] + importCentring_[0], out[1] + importCentring_[1], out[2] + importCentring_[2]};
        if (scan->GetNumberOfPoints() == 0)
            continue;
        // The stop value is a squared distance, so the search ends early at a vertex within 0.001
        // and otherwise finds the true nearest one.
        const auto [index, squared] = nearestPoint(scan, q, 1e-6);
        // 625 is 25 squared: a vertex 24 away (576) is accepted, one 26 away (676) drops the
        // marker, and the loop goes on with the next.
        if (index < 0 || squared > 625.0)
            continue;
        double p[3];
        scan->GetPoint(index, p);
        // Placed at the vertex and not at the computed position, so the marker lies on the surface
        // even when the mapping is slightly off.
        executeSilently(std::make_unique<PlaceHeadMarkerCommand>(
            markers, m_viewport->sceneView(), static_cast<HeadMarker::Type>(history::integer(e, "markerType")), p[0],
            p[1], p[2]));
    }
}
