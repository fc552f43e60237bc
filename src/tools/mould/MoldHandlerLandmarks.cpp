/*
 * Collects reference landmarks on the scan and turns them into marker loops that the mould can be
 * applied to. Landmark edits go through history commands that call back into this object, and each
 * change of the count publishes a status for the panel. Once enough are picked, generateTrimLine
 * passes them to the strategy, stores the returned loops in queue_ and loads the first through
 * loadTrimLine; later ones follow as moulds are confirmed. Changing the workspace or the strategy
 * empties the queue, because its loops came from the previous strategy.
 */
#include "tools/mould/MoldHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "core/ToolEvents.h"
#include "core/ToolType.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "tools/crop/CropCommands.h"
#include "tools/crop/CropSpline.h"
#include "tools/mould/MoldEvents.h"
#include "tools/mould/MoldLandmarkCommands.h"
#include "tools/mould/MoldTrimLineStrategy.h"
#include "viewport/ISceneView.h"

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkSphereSource.h>

#include <cmath>

namespace {

constexpr double kTrimLineMarkerSize = 4.0;
constexpr double kLandmarkColour[3] = {1.0, 0.85, 0.15};

std::string landmarkText(const char* key)
{
    return Lang::tr(key).toStdString();
}

// Tells this tool's landmark commands from other history entries by type. A null entry gives
// false, since dynamic_cast of a null pointer yields null.
bool isLandmarkCommand(const std::shared_ptr<ICommand>& command)
{
    return dynamic_cast<PickLandmarkCommand*>(command.get())
        || dynamic_cast<MoveLandmarkCommand*>(command.get());
}

/// Display position of world point `p`.
std::array<double, 2> toDisplay(vtkRenderer* renderer, const std::array<double, 3>& p)
{
    renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    renderer->WorldToDisplay();
    const double* d = renderer->GetDisplayPoint();
    return {d[0], d[1]};
}

} // namespace

// Without a strategy the count is 0, so callers that compare against it must check strategy_
// themselves, as generateTrimLine does first.
int MoldHandler::requiredLandmarks() const
{
    return strategy_ ? strategy_->requiredReferenceCount() : 0;
}

// The last field tells whether a line can be generated. With 3 of 4 picked it is false, with 4 of
// 4 true, and with a required count of 0 it stays false however many landmarks exist.
void MoldHandler::publishTrimLineStatus(bool ok, const std::string& message)
{
    if (!context_.bus)
        return;
    const int picked = static_cast<int>(landmarks_.size());
    const int required = requiredLandmarks();
    context_.bus->publish(
        MoldTrimLineReadyEvent {ok, message, picked, required, required > 0 && picked >= required});
}

// Builds the prompt for a zero-based landmark index. Index 1 of 4 shows that reference's label
// with "2" and "4"; an index beyond the strategy's label list gets a numbered fallback label
// instead.
std::string MoldHandler::referencePrompt(int index) const
{
    const std::vector<std::string> keys
        = strategy_ ? strategy_->referenceLabelKeys() : std::vector<std::string> {};
    const QString label = index >= 0 && index < static_cast<int>(keys.size())
        ? Lang::tr(keys[static_cast<std::size_t>(index)].c_str())
        : Lang::tr("ort_mold_ref_fallback_label").arg(index + 1);
    return Lang::tr("ort_mold_ref_pick_prompt")
        .arg(label)
        .arg(index + 1)
        .arg(requiredLandmarks())
        .toStdString();
}

// The next index equals the number already picked, so the same call serves a fresh start, a
// resumed session and the step after an undo.
void MoldHandler::promptForNextLandmark(int durationMs)
{
    pickingLandmarks_ = true;
    const std::string prompt = referencePrompt(static_cast<int>(landmarks_.size()));
    publishTrimLineStatus(true, prompt);
    hint(prompt, durationMs);
}

// Landmarks are dropped along with the old strategy because their order and number answer to that
// strategy's references. The comparison with "AFO" is exact and also decides whether
// changeTrimLineType does anything later.
void MoldHandler::setWorkspace(const std::string& name)
{
    strategy_ = createMoldTrimLineStrategy(name);
    afoWorkspace_ = name == "AFO";
    resetLandmarks();
    const MoldTrimLineKind kind = !strategy_
        ? MoldTrimLineKind::None
        : (afoWorkspace_ ? MoldTrimLineKind::Afo : MoldTrimLineKind::Leg);
    if (context_.bus)
        context_.bus->publish(MoldTrimLineKindEvent {static_cast<int>(kind)});
}

// queueKeptSides_ may keep its old entries here: loadTrimLine stops at an empty queue, and
// generateTrimLine replaces both lists together.
void MoldHandler::setStrategy(std::unique_ptr<IMoldTrimLineStrategy> strategy)
{
    strategy_ = std::move(strategy);
    queue_.clear();
    queueIndex_ = 0;
}

// Landmarks survive a change of type, so a new line can be generated from them if they are enough
// for the new strategy. The loop and the painted sides belong to the old line and are reset only
// while the tool is active.
void MoldHandler::changeTrimLineType(int index)
{
    if (!afoWorkspace_)
        return;
    strategy_ = createAfoMoldTrimLineStrategy(index);
    queue_.clear();
    queueIndex_ = 0;
    if (active_) {
        resetLoop();
        prepareColouring(true);
        render();
    }
    publishTrimLineStatus(
        true, Lang::tr("ort_mold_trim_type_selected").arg(strategy_ ? strategy_->name() : "?").toStdString());
}

void MoldHandler::startPickingLandmarks()
{
    if (!strategy_) {
        publishTrimLineStatus(false, landmarkText("ort_mold_no_auto_trimline"));
        return;
    }
    if (!active_)
        activate();
    if (context_.bus)
        context_.bus->publish(ActiveToolChangedEvent {toolId(ToolType::Mold)});
    // Fewer landmarks than required means picking was interrupted, and it resumes: with 2 of 4
    // present the prompt asks for the third. A full set starts over.
    if (static_cast<int>(landmarks_.size()) >= requiredLandmarks()) {
        // Starting over: the old landmarks and their commands go together, so
        // a later undo cannot reach the new landmarks through stale commands.
        landmarks_.clear();
        removeLandmarkSpheres();
        if (context_.commands)
            context_.commands->removeCommandsByCategory("mold_landmark");
    }
    promptForNextLandmark(3000);
}

// Appends the landmark, draws its sphere, and then either asks for the next one or ends picking.
// It records no history itself, so calling it directly adds a landmark that undo does not know
// about.
void MoldHandler::addLandmark(const Point& p)
{
    landmarks_.push_back(p);
    if (ortivex::ISceneView* v = view()) {
        Mesh* mesh = scan();
        const double diagonal = mesh && mesh->polyData ? mesh->polyData->GetLength() : 0.0;
        // The radius is 1 % of the scan's bounding-box diagonal, so a diagonal of 300 gives 3.
        // With no scan or a degenerate one it is 2.
        const double radius = diagonal > 1e-6 ? 0.02 * diagonal * 0.5 : 2.0;
        // One radius is kept for all landmarks; landmarkUnderCursor uses it to size the grab zone.
        landmarkRadius_ = radius;
        auto source = vtkSmartPointer<vtkSphereSource>::New();
        source->SetRadius(radius);
        source->SetThetaResolution(24);
        source->SetPhiResolution(24);
        auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
        mapper->SetInputConnection(source->GetOutputPort());
        auto sphere = vtkSmartPointer<vtkActor>::New();
        sphere->SetMapper(mapper);
        // The sphere geometry stays at the origin and the actor's position places it, so
        // moveLandmark only has to set a new position.
        sphere->SetPosition(p[0], p[1], p[2]);
        sphere->GetProperty()->SetColor(kLandmarkColour[0], kLandmarkColour[1], kLandmarkColour[2]);
        // Keeps VTK pickers from hitting the sphere, so a pick close to a landmark still lands on
        // the scan behind it.
        sphere->PickableOff();
        v->addActor(sphere);
        landmarkSpheres_.push_back(sphere);
        render();
    }
    if (static_cast<int>(landmarks_.size()) < requiredLandmarks()) {
        promptForNextLandmark(3000);
        return;
    }
    pickingLandmarks_ = false;
    publishTrimLineStatus(true, landmarkText("ort_mold_all_points_picked"));
}

// Reverses addLandmark and reopens picking, even when the set had been complete: undoing the
// fourth of four asks for the fourth again.
void MoldHandler::removeLastLandmark()
{
    if (!landmarks_.empty()) {
        landmarks_.pop_back();
        // Landmarks added without a view have no sphere. Comparing the sizes after the pop removes
        // a sphere only when there is one too many.
        if (landmarkSpheres_.size() > landmarks_.size()) {
            if (ortivex::ISceneView* v = view())
                v->removeActor(landmarkSpheres_.back());
            landmarkSpheres_.pop_back();
        }
    }
    if (active_ && context_.bus)
        context_.bus->publish(ActiveToolChangedEvent {toolId(ToolType::Mold)});
    promptForNextLandmark(2500);
    render();
}

// Undoes only if the newest history entry is a landmark command, so this button never reverts a
// marker edit or another tool's work. Otherwise the message depends on whether any landmark exists
// at all.
void MoldHandler::undoLandmark()
{
    if (context_.commands && !context_.commands->undoStack().empty()
        && isLandmarkCommand(context_.commands->undoStack().back())) {
        context_.commands->undo();
        return;
    }
    publishTrimLineStatus(
        false, landmarkText(landmarks_.empty() ? "ort_mold_no_point_to_undo" : "ort_mold_undo_others_first"));
}

void MoldHandler::redoLandmark()
{
    if (context_.commands && !context_.commands->redoStack().empty()
        && isLandmarkCommand(context_.commands->redoStack().back())) {
        context_.commands->redo();
        return;
    }
    publishTrimLineStatus(false, landmarkText("ort_mold_no_point_to_redo"));
}

// Returns the index of the landmark whose projected centre is nearest to the cursor and within its
// grab zone, or -1. The test is done in display pixels, since the spheres cannot be picked.
int MoldHandler::landmarkUnderCursor(double x, double y, vtkRenderer* renderer) const
{
    if (!renderer || landmarks_.empty())
        return -1;
    std::array<double, 3> right {1, 0, 0};
    if (vtkCamera* camera = renderer->GetActiveCamera()) {
        double dop[3], up[3];
        camera->GetDirectionOfProjection(dop);
        camera->GetViewUp(up);
        // Cross product of view direction and view up, which points to the right on screen.
        // Looking along (0, 0, -1) with up (0, 1, 0) gives (1, 0, 0). Offsetting a centre this way
        // yields a rim point whose pixel distance is the sphere's size on screen.
        right = {dop[1] * up[2] - dop[2] * up[1], dop[2] * up[0] - dop[0] * up[2],
            dop[0] * up[1] - dop[1] * up[0]};
    }
    int best = -1;
    double bestDistance2 = 1e18;
    for (std::size_t i = 0; i < landmarks_.size(); ++i) {
        const Point& c = landmarks_[i];
        const Point edge {c[0] + landmarkRadius_ * right[0], c[1] + landmarkRadius_ * right[1],
            c[2] + landmarkRadius_ * right[2]};
        const auto centre = toDisplay(renderer, c);
        const auto rim = toDisplay(renderer, edge);
        // The zone is the sphere's size plus 6 pixels, but at least 16, so small spheres stay easy
        // to grab: a rim distance of 20 gives 26, while 5 gives 16 rather than 11.
        const double pickRadius = std::max(16.0, std::hypot(rim[0] - centre[0], rim[1] - centre[1]) + 6.0);
        const double d2 = (x - centre[0]) * (x - centre[0]) + (y - centre[1]) * (y - centre[1]);
        if (d2 <= pickRadius * pickRadius && d2 < bestDistance2) {
            best = static_cast<int>(i);
            bestDistance2 = d2;
        }
    }
    return best;
}

void MoldHandler::grabLandmark(int index)
{
    if (index < 0 || index >= static_cast<int>(landmarks_.size()))
        return;
    grabbedLandmark_ = index;
    // Remembered so that the whole drag becomes one undo step, however many pointer moves it
    // contains.
    grabStart_ = landmarks_[static_cast<std::size_t>(index)];
}

void MoldHandler::dragGrabbedLandmarkTo(const Point& p)
{
    if (grabbedLandmark_ >= 0)
        moveLandmark(grabbedLandmark_, p);
}

void MoldHandler::endLandmarkDrag()
{
    const int index = grabbedLandmark_;
    // Released before the range check, so the drag ends even if the landmark has vanished in the
    // meantime.
    grabbedLandmark_ = -1;
    if (index < 0 || index >= static_cast<int>(landmarks_.size()))
        return;
    const Point now = landmarks_[static_cast<std::size_t>(index)];
    // A press and release without movement leaves the position identical and adds nothing to the
    // history.
    if (now != grabStart_ && context_.commands)
        context_.commands->executeCommand(
            std::make_unique<MoveLandmarkCommand>(this, index, grabStart_, now));
    render();
}

void MoldHandler::moveLandmark(int index, const Point& p)
{
    if (index < 0 || index >= static_cast<int>(landmarks_.size()))
        return;
    landmarks_[static_cast<std::size_t>(index)] = p;
    if (static_cast<std::size_t>(index) < landmarkSpheres_.size()
        && landmarkSpheres_[static_cast<std::size_t>(index)])
        landmarkSpheres_[static_cast<std::size_t>(index)]->SetPosition(p[0], p[1], p[2]);
    render();
}

// Checks strategy, landmark count and scan in that order and reports the first that is lacking.
// The existing queue and loop are replaced only after the strategy has succeeded with at least one
// loop.
void MoldHandler::generateTrimLine()
{
    if (!strategy_) {
        publishTrimLineStatus(false, landmarkText("ort_mold_no_auto_trimline"));
        return;
    }
    if (static_cast<int>(landmarks_.size()) < requiredLandmarks()) {
        publishTrimLineStatus(false, landmarkText("leg_lines_status_need_ref"));
        return;
    }
    Mesh* mesh = scan();
    if (!mesh || !mesh->polyData) {
        publishTrimLineStatus(false, landmarkText("ort_mold_no_mesh"));
        return;
    }
    MoldTrimLineResult result = strategy_->generate(mesh->polyData, landmarks_);
    if (!result.ok || result.loops.empty()) {
        publishTrimLineStatus(false, result.message);
        return;
    }
    queue_ = std::move(result.loops);
    queueKeptSides_ = std::move(result.keptSides);
    queueIndex_ = 0;
    loadTrimLine(0);
}

// Changes only the strategy's settings. Loops already queued or loaded stay as they are until
// generateTrimLine is called again.
void MoldHandler::setTrimLineParams(const std::vector<double>& values)
{
    if (strategy_)
        strategy_->setParameters(values);
}

// Replaces the current loop with one queued line by running the marker and closing commands
// through the history. Regions are computed last because they need the finished, closed loop.
void MoldHandler::loadTrimLine(std::size_t index)
{
    MarkerHandler* handler = markers();
    if (index >= queue_.size() || !spline_ || !handler || !context_.commands)
        return;
    resetLoop();
    // Set after resetLoop, which ends the validity of the previous kept side. The lists must match
    // in length to be paired by index; otherwise keptSide_ stays unset and the marker mean serves
    // as the seed.
    if (queueKeptSides_.size() == queue_.size())
        keptSide_ = queueKeptSides_[index];
    if (active_)
        prepareColouring(true);
    // Read after the reset and then counted up, so the markers go in behind each other in the
    // order of the loop's points.
    int insertAt = static_cast<int>(handler->markers.size());
    for (const Point& p : queue_[index])
        context_.commands->executeCommand(std::make_unique<InsertMarkerCommand>(
            handler, view(), spline_.get(), insertAt++, p, kTrimLineMarkerSize));
    context_.commands->executeCommand(
        std::make_unique<CloseCropLoopCommand>(&loopClosed_, handler, view(), spline_.get()));
    recomputeRegions();
    if (context_.bus)
        context_.bus->publish(MoldLoopStateChangedEvent {loopClosed_});
    const std::string text = Lang::tr("ort_mold_trimline_loaded")
                                 .arg(static_cast<int>(index) + 1)
                                 .arg(static_cast<int>(queue_.size()))
                                 .toStdString();
    publishTrimLineStatus(true, text);
    hint(text, 3500);
    render();
}

void MoldHandler::removeLandmarkSpheres()
{
    if (ortivex::ISceneView* v = view())
        for (auto& sphere : landmarkSpheres_)
            v->removeActor(sphere);
    landmarkSpheres_.clear();
    render();
}

// Drops everything derived from picking, queued lines included, together with the landmark
// commands, which would otherwise act on landmarks that no longer exist. The strategy and the
// currently loaded loop are left alone.
void MoldHandler::resetLandmarks()
{
    pickingLandmarks_ = false;
    grabbedLandmark_ = -1;
    landmarks_.clear();
    queue_.clear();
    queueIndex_ = 0;
    removeLandmarkSpheres();
    if (context_.commands)
        context_.commands->removeCommandsByCategory("mold_landmark");
}
