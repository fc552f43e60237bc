#pragma once

#include <array>
#include <vector>

#include <vtkSmartPointer.h>
#include <vtkTransform.h>

#include "viewport/IGizmoAngleTarget.h"

class CommandManager;
class ICommand;
class RotationAngleIndicator;
class vtkActor;
class vtkProp3D;

// Small shared steps of the alignment tools' ring drags. Main thread only.
namespace ringdrag {

/// Base colours of the X, Y and Z rings (also the typed-angle colours).
inline constexpr std::array<std::array<double, 3>, 3> kAxisColours{
    {{0.95, 0.28, 0.28}, {0.3, 0.85, 0.35}, {0.3, 0.5, 0.98}}};

/// The typed-angle rows X, Y, Z: the given angles, range -360..360, ring colours.
std::vector<GizmoAxisInfo> axisRows(const std::array<double, 3>& angles);

/// A typed angle: gizmo `axis` (0..2) now shows `degrees`. Returns the turn to
/// apply, the change from the angle shown (also passed to `indicator` when there
/// is one), or 0 for an axis outside 0..2 or a change below 1e-9 degrees.
double takeTypedAngle(std::array<double, 3>& angles, int axis, double degrees, RotationAngleIndicator* indicator);

/// The typed-angle rows after each committed turn, keyed by the history entry
/// that recorded it, so that after an undo or redo the rows show the angles
/// of the orientation the scan now has. Cleared whenever the rings are shown
/// anew (the rows start at zero there). Main thread only.
class TurnHistory {
public:
    /// `command` (identity only, never dereferenced) recorded a turn that left
    /// the rows at `anglesAfter`.
    void record(const ICommand* command, const std::array<double, 3>& anglesAfter);
    void clear() { turns_.clear(); }
    /// The rows after the newest recorded turn still applied in `commands`
    /// (zeros when none is); turns whose entries left both stacks are forgotten.
    std::array<double, 3> anglesNow(const CommandManager& commands);

private:
    struct Turn {
        const ICommand* command = nullptr;
        std::array<double, 3> anglesAfter {0.0, 0.0, 0.0};
    };
    std::vector<Turn> turns_;
};

/// Dims every ring to 0.58 of its base colour and lights the `hovered` one
/// (null actors are skipped).
void applyRingAppearance(const std::array<vtkActor*, 3>& rings, int hovered);

/// Where the pointer of a ring drag stands, and how it turns into degrees.
struct PointerTurn {
    bool angular = false;                    ///< angle around `centre`, else linear
    std::array<double, 2> centre{0.0, 0.0};  ///< display position of the gizmo centre
    double lastAngle = 0.0;                  ///< radians, last accepted angle around the centre
    double sign = 1.0;                       ///< +1 or -1, the camera's side of the ring
    std::array<double, 2> last{0.0, 0.0};    ///< last accepted pointer (linear mode)
    double clampDegrees = 0.0;               ///< largest turn per sample in angular mode; 0 none

    /// The increment in degrees for the pointer at (x, y), or 0 when the
    /// sample is ignored (angular: within 8 px of the centre or below 0.05°;
    /// linear: half a degree per pixel of dx + dy, below 0.1°). An accepted
    /// angular sample moves `lastAngle`; `last` is the caller's to move.
    double increment(double x, double y);
};

/// A new transform: `actor`'s current user matrix (identity without one)
/// followed by a turn of `degrees` about world axis `axis` (0..2) through
/// `centre`. Null for a null actor or another axis.
vtkSmartPointer<vtkTransform> turnedUserTransform(vtkProp3D* actor, int axis, double degrees, const double centre[3]);

/// Centre of `actor`'s bounds (including its user transform); false for a
/// null actor or empty bounds.
bool boundsCentre(vtkProp3D* actor, double centre[3]);

} // namespace ringdrag
