#pragma once

#include <array>
#include <functional>
#include <memory>

#include <vtkActor.h>
#include <vtkSmartPointer.h>

#include "tools/headanalysis/HeadSlicer.h"

class CommandManager;
class ToolContainer;
class vtkRenderer;
namespace application {
class HeadClinicalController;
}

/// The drag of a head slice measurement line endpoint, as kept by the tool
/// system between a press, the moves and the release in the head slices tool
/// (interaction mode 14).
///
/// Handle kinds: 0 none, 1 Rmax, 2 Rmin, 3 AP, 4 ML, 5 diagonal 1,
/// 6 diagonal 2. Endpoints: 1 the line's first point, 2 its second point.
/// Positions are millimetres on the slice plane (x, y).
struct HeadSlicerLineDragState {
    bool sliceDragging = false;
    int handleKind = 0;
    int draggedEndpoint = 0;
    vtkSmartPointer<vtkActor> draggedLine;
    std::array<double, 2> fixedEndpoint{0.0, 0.0};  ///< x, y of the endpoint that does not move
    double sliceHeight = 0.0;                       ///< z of the slice
    std::array<double, 3> dragDirection{1.0, 0.0, 0.0}; ///< unit first->second point in x, y; z stays 0
    int sideSign = 1;                               ///< side of the slice centre where the drag started
    int dragSliceId = -1;                           ///< -1 while no drag runs
    HeadSlicer::Point startPoint1{0.0, 0.0, 0.0};  ///< the line's ends at the press
    HeadSlicer::Point startPoint2{0.0, 0.0, 0.0};
};

/// What a drag step needs from the workspace; any member may be null or empty,
/// and a step that misses something it needs does nothing.
struct HeadSlicerLineDragContext {
    vtkRenderer* renderer = nullptr;                            ///< the viewport's main renderer
    ToolContainer* toolContainer = nullptr;                     ///< gives the head slicer service
    application::HeadClinicalController* controller = nullptr;  ///< selected slice and edit mode
    CommandManager* commandManager = nullptr;
    const void* workspaceToken = nullptr;                       ///< commands are made only while set
    enum class Cursor { Unset, OpenHand, ClosedHand };
    std::function<void(bool)> setSliceDragFlag;                 ///< the interactor style's slice drag flag
    std::function<void(Cursor)> setCursor;                      ///< the viewport's cursor
    std::function<void()> render;                               ///< renders the viewport's render window
};

namespace headslicedrag {

/// Line type of the measurement command for a handle kind (1 -> 5, 2 -> 4,
/// 3 -> 0, 4 -> 1, 5 -> 2, 6 -> 3); -1 for any other kind.
int lineTypeForHandleKind(int handleKind);

/// Where the view ray through display (x, y) meets the plane z = height:
/// the ray from display depth 0 to depth 1 of `renderer`. False when either
/// unprojection has w = 0 or the ray is (nearly) parallel to the plane.
bool displayToSlicePlane(vtkRenderer* renderer, double x, double y, double height, HeadSlicer::Point& out);

/// The line whose endpoint a press at plane point (px, py) grabs.
struct LineHit {
    int handleKind = 0;       ///< 0: nothing within reach
    vtkActor* line = nullptr; ///< the hit line's actor
    int endpoint = 0;         ///< 1 or 2: the nearer end
};
/// Tests the slice's lines in the order AP, ML, diagonal 1, diagonal 2, Rmin,
/// Rmax. A line farther than 8 from the press is out of reach; its score is
/// the squared distance to its nearer endpoint when that is within 14, else
/// the squared distance to the segment. The smallest score wins (the first
/// tested on ties).
LineHit hitTestSliceLines(const HeadSlicer::SliceRecord& slice, double px, double py);

/// Press at display (x, y): starts a drag when measurement editing is on for
/// the selected slice and a line is within reach. Returns whether a drag started.
bool beginDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context, double x, double y);

/// Move at display (x, y) during a drag: slides the dragged endpoint along the
/// line's direction (never across the slice centre: it stays at least 0.5 mm
/// on its own side) and refreshes the slice details. Returns whether the line moved.
bool moveDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context, double x, double y);

/// Release: records the finished drag as a HeadSlicerMeasurementCommand
/// (press ends as before, current ends as after) and resets the drag state,
/// the slice drag flag and the cursor.
void endDrag(HeadSlicerLineDragState& state, const HeadSlicerLineDragContext& context);

} // namespace headslicedrag
