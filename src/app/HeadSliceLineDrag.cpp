/*
 * Lets the user grab an end of a measurement line on the selected head slice, slide it along the
 * line and keep the result as one command. beginDrag turns the press into a point on the slice
 * plane, picks the line with hitTestSliceLines and freezes its direction, its resting end and the
 * side of the centre in the drag state. moveDrag reads those frozen values and writes the line
 * through the slicer on each move. endDrag reads the line as it then stands, executes the command
 * and clears the state, so the caller must pass the same state object from press to release.
 */
#include "app/HeadSliceLineDrag.h"

#include "app/HeadClinicalController.h"
#include "core/CommandManager.h"
#include "tools/headanalysis/HeadSlicerMeasurementCommand.h"
#include "tools/headanalysis/HeadSlicerService.h"
#include "workspaces/ToolContainer.h"

#include <vtkLineSource.h>
#include <vtkRenderer.h>

#include <cmath>
#include <limits>

namespace headslicedrag {
namespace {

// Compared with squared distances, so the hit test takes no square root. A changed reach must be
// entered squared: 10 units would be 100.
constexpr double kReachSq = 64.0;          ///< 8 display-plane units, squared
constexpr double kEndpointReachSq = 196.0; ///< 14, squared
constexpr double kPinOffset = 0.5;         ///< closest an endpoint may come to the centre

// Looked up again at each press and move instead of being kept in the drag state. Either all
// members are filled or none is, so callers need to test only `slice`.
struct SliceAccess {
    HeadSlicerService* service = nullptr;
    HeadSlicer* slicer = nullptr;
    HeadSlicer::SliceRecord* slice = nullptr;
    int sliceId = -1;
};

/// The selected slice with everything around it, or an empty access.
SliceAccess selectedSlice(const HeadSlicerLineDragContext& c)
{
    SliceAccess a;
    if (!c.renderer || !c.toolContainer || !c.controller)
        return a;
    HeadSlicerService* service = c.toolContainer->headSlicerService;
    HeadSlicer* slicer = service ? service->slicer() : nullptr;
    const int id = c.controller->focusedSliceId;
    if (!slicer || id < 0)
        return a;
    HeadSlicer::SliceRecord* slice = slicer->findSlice(id);
    if (!slice)
        return a;
    return {service, slicer, slice, id};
}

/// The line's ends, or false when the actor is not drawn from a vtkLineSource.
bool lineEnds(vtkActor* actor, HeadSlicer::Point& p1, HeadSlicer::Point& p2)
{
    vtkLineSource* source = lineSourceOfActor(actor);
    if (!source)
        return false;
    source->GetPoint1(p1.data());
    source->GetPoint2(p2.data());
    return true;
}

// Translates the handle kind to a line type first, so kind 3 becomes type 0 and sets the AP line.
// A kind outside 1 to 6 becomes -1 and returns false with nothing changed.
bool setLineOfKind(HeadSlicer& slicer, int kind, int sliceId, const HeadSlicer::Point& p1,
                   const HeadSlicer::Point& p2)
{
    switch (lineTypeForHandleKind(kind)) {
    case 0: return slicer.setApLine(sliceId, p1, p2);
    case 1: return slicer.setMlLine(sliceId, p1, p2);
    case 2: return slicer.setDiagonal1Line(sliceId, p1, p2);
    case 3: return slicer.setDiagonal2Line(sliceId, p1, p2);
    case 4: return slicer.setRminLine(sliceId, p1, p2);
    case 5: return slicer.setRmaxLine(sliceId, p1, p2);
    default: return false;
    }
}

// Clears only what marks a running drag. Direction, side, resting end and start points keep their
// old values; beginDrag overwrites them before a move can read them.
void resetDrag(HeadSlicerLineDragState& s)
{
    s.sliceDragging = false;
    s.handleKind = 0;
    s.draggedEndpoint = 0;
    s.draggedLine = nullptr;
    s.dragSliceId = -1;
}

} // namespace

int lineTypeForHandleKind(int handleKind)
{
    switch (handleKind) {
    case 1: return 5;
    case 2: return 4;
    case 3: return 0;
    case 4: return 1;
    case 5: return 2;
    case 6: return 3;
    default: return -1;
    }
}

bool displayToSlicePlane(vtkRenderer* renderer, double x, double y, double height, HeadSlicer::Point& out)
{
    if (!renderer)
        return false;
    // Homogeneous coordinates: x, y and z count only after division by the fourth value, which is
    // why w = 0 is refused below.
    double p0[4];
    double p1[4];
    renderer->SetDisplayPoint(x, y, 0.0);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(p0);
    renderer->SetDisplayPoint(x, y, 1.0);
    renderer->DisplayToWorld();
    renderer->GetWorldPoint(p1);
    if (p0[3] == 0.0 || p1[3] == 0.0)
        return false;
    const double z0 = p0[2] / p0[3];
    const double z1 = p1[2] / p1[3];
    if (std::abs(z1 - z0) < 1e-9)
        return false;
    // Fraction of the ray at which it reaches the plane: from z0 = 100 to z1 = -100, height 50
    // gives t = 0.25. It is not clamped, so a plane outside the depth range still yields a point.
    const double t = (height - z0) / (z1 - z0);
    const double x0 = p0[0] / p0[3];
    const double y0 = p0[1] / p0[3];
    out = {x0 + t * (p1[0] / p1[3] - x0), y0 + t * (p1[1] / p1[3] - y0), height};
    return true;
}

LineHit hitTestSliceLines(const HeadSlicer::SliceRecord& slice, double px, double py)
{
    const std::pair<vtkActor*, int> candidates[] = {
        {slice.apLineActor, 3},    {slice.mlLineActor, 4},   {slice.diagonal1Actor, 5},
        {slice.diagonal2Actor, 6}, {slice.rminLineActor, 2}, {slice.rmaxLineActor, 1},
    };
    LineHit hit;
    double best = std::numeric_limits<double>::infinity();
    for (const auto& [actor, kind] : candidates) {
        HeadSlicer::Point a;
        HeadSlicer::Point b;
        if (!actor || !lineEnds(actor, a, b))
            continue;
        const double abx = b[0] - a[0];
        const double aby = b[1] - a[1];
        const double apx = px - a[0];
        const double apy = py - a[1];
        const double dA = apx * apx + apy * apy;
        const double dB = (px - b[0]) * (px - b[0]) + (py - b[1]) * (py - b[1]);
        // Unscaled projection of the press on the line, compared with 0 and the squared length to
        // tell whether an end or the inside is nearest. For a = (0, 0), b = (10, 0) and a press at
        // (12, 0), s = 120 exceeds 100, so the distance to b counts. A line of zero length has s =
        // 0 and takes the first branch, so the division by len2 is never reached.
        const double s = apx * abx + apy * aby;
        const double len2 = abx * abx + aby * aby;
        double d;
        if (s <= 0.0) {
            d = dA;
        } else if (s >= len2) {
            d = dB;
        } else {
            const double u = s / len2;
            const double qx = px - (a[0] + u * abx);
            const double qy = py - (a[1] + u * aby);
            d = qx * qx + qy * qy;
        }
        if (d > kReachSq)
            continue;
        const double nearEnd = std::min(dA, dB);
        const double score = nearEnd <= kEndpointReachSq ? nearEnd : d;
        if (score < best) {
            best = score;
            hit = {kind, actor, dA <= dB ? 1 : 2};
        }
    }
    return hit;
}

bool beginDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context, double x, double y)
{
    // All checks come before the first write to `state`, so a refused press leaves it as it was.
    SliceAccess access = selectedSlice(context);
    if (!access.slice || !context.controller->editMode)
        return false;
    const double h = access.slice->heightMm;
    HeadSlicer::Point p;
    if (!displayToSlicePlane(context.renderer, x, y, h, p))
        return false;
    const LineHit hit = hitTestSliceLines(*access.slice, p[0], p[1]);
    HeadSlicer::Point a;
    HeadSlicer::Point b;
    if (hit.handleKind == 0 || !lineEnds(hit.line, a, b))
        return false;

    state.dragSliceId = access.sliceId;
    state.startPoint1 = a;
    state.startPoint2 = b;
    state.sliceDragging = true;
    state.handleKind = hit.handleKind;
    state.draggedEndpoint = hit.endpoint;
    state.draggedLine = hit.line;
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double len = std::sqrt(dx * dx + dy * dy);
    // Runs from the first to the second point whichever end is held, and stays fixed during the
    // drag. A line too short to have a direction gets the x axis, which avoids dividing by nearly
    // zero.
    state.dragDirection = len < 1e-9 ? std::array<double, 3>{1.0, 0.0, 0.0}
                                     : std::array<double, 3>{dx / len, dy / len, 0.0};
    const HeadSlicer::Point& moving = hit.endpoint == 1 ? a : b;
    const HeadSlicer::Point& fixed = hit.endpoint == 1 ? b : a;
    state.fixedEndpoint = {fixed[0], fixed[1]};
    state.sliceHeight = h;
    // Signed distance of the held end from the slice centre along the line. With the centre at (0,
    // 0) and a line from (-10, 0) to (10, 0), the first end gives -10 and side -1, the second 10
    // and side 1.
    const double side = (moving[0] - access.slice->center[0]) * state.dragDirection[0]
                        + (moving[1] - access.slice->center[1]) * state.dragDirection[1];
    // The tolerance puts an end that sits on the centre on the positive side, so rounding noise
    // does not decide.
    state.sideSign = (side >= 0.0 || std::abs(side) < 1e-6) ? 1 : -1;
    if (context.setSliceDragFlag)
        context.setSliceDragFlag(true);
    if (context.setCursor)
        context.setCursor(HeadSlicerLineDragContext::Cursor::ClosedHand);
    return true;
}

bool moveDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context, double x, double y)
{
    if (!state.sliceDragging)
        return false;
    SliceAccess access = selectedSlice(context);
    if (!access.slice)
        return false;
    const double h = access.slice->heightMm;
    HeadSlicer::Point p;
    if (!displayToSlicePlane(context.renderer, x, y, h, p))
        return false;
    if (state.handleKind < 1 || state.handleKind > 6 || !lineSourceOfActor(state.draggedLine))
        return false;

    const double cx = access.slice->center[0];
    const double cy = access.slice->center[1];
    // Only the pointer's travel along the line counts: with the centre at (0, 0) and direction (1,
    // 0), a pointer at (7, 4) gives l = 7 and puts the end at (7, 0).
    double l = (p[0] - cx) * state.dragDirection[0] + (p[1] - cy) * state.dragDirection[1];
    const int sign = l >= 0.0 ? 1 : -1;
    // A pointer past the centre pins the end just short of it: with side 1, l = -3 becomes 0.5.
    if (sign != state.sideSign)
        l = kPinOffset * state.sideSign;
    const HeadSlicer::Point moving{cx + l * state.dragDirection[0], cy + l * state.dragDirection[1], h};
    const HeadSlicer::Point fixed{state.fixedEndpoint[0], state.fixedEndpoint[1], h};
    if (!setLineOfKind(*access.slicer, state.handleKind, access.sliceId, moving, fixed))
        return false;
    context.controller->refreshSelectedSliceDetails();
    if (context.render)
        context.render();
    return true;
}

void endDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context)
{
    if (state.handleKind != 0 && state.sliceDragging && state.dragSliceId >= 0) {
        HeadSlicer::Point now1{0.0, 0.0, 0.0};
        HeadSlicer::Point now2{0.0, 0.0, 0.0};
        lineEnds(state.draggedLine, now1, now2);
        HeadSlicerService* service = context.toolContainer ? context.toolContainer->headSlicerService : nullptr;
        if (context.workspaceToken && context.commandManager && service) {
            // The moves have already drawn the line, so this hands over the whole drag as one
            // command instead of one for each move. It must run before the reset, which wipes the
            // slice id and handle kind it uses.
            context.commandManager->executeCommand(std::make_unique<HeadSlicerMeasurementCommand>(
                service, state.dragSliceId, lineTypeForHandleKind(state.handleKind), state.startPoint1,
                state.startPoint2, now1, now2));
        }
    }
    // Also reached when no drag was running, so a stray release still clears the drag flag and
    // restores the cursor.
    resetDrag(state);
    if (context.setSliceDragFlag)
        context.setSliceDragFlag(false);
    if (context.setCursor) {
        const bool editing = context.controller && context.controller->editMode;
        context.setCursor(editing ? HeadSlicerLineDragContext::Cursor::OpenHand
                                  : HeadSlicerLineDragContext::Cursor::Unset);
    }
}

} // namespace headslicedrag
