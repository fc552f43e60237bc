#pragma once

#include <array>
#include <string>
#include <vector>

/// One axis of a rotation gizmo that accepts a typed angle.
struct GizmoAxisInfo {
    int axis = 0;        ///< the target's own axis index (0, 1, 2)
    std::string label;   ///< UTF-8 caption shown before the field ("X", "1", "↻", ...)
    double value = 0.0;  ///< current angle of the axis, degrees
    double min = -360.0; ///< lowest typed value, degrees
    double max = 360.0;  ///< highest typed value, degrees
    std::array<double, 3> color{1.0, 1.0, 1.0}; ///< the gizmo's colour of this axis, 0..1
};

/// A tool whose rotation gizmo can be turned by typing an angle in the
/// viewport's angle box. Implemented as a second base beside the tool's own
/// interface; the tool makes itself the active target in
/// `GizmoAngleTargetRegistry` while its gizmo is shown and calls
/// `GizmoAngleTargetRegistry::clearIfActive` when the gizmo is hidden and in
/// its destructor. All calls come from the main thread.
class IGizmoAngleTarget {
public:
    virtual ~IGizmoAngleTarget() = default;

    /// The axes that can be typed now, in display order; empty while the
    /// gizmo is not shown.
    virtual std::vector<GizmoAxisInfo> gizmoAxes() = 0;
    /// The axis the user is working with (dragged or last picked); negative for none.
    virtual int activeAxis() = 0;
    /// Where the box belongs, in VTK display coordinates of the render window
    /// (device pixels, origin bottom left); false when there is no usable point.
    virtual bool angleInputAnchor(int& x, int& y) = 0;
    /// Typing starts on `axis`: prepare a rotation about it as at a drag start.
    virtual void beginAngleInput(int axis) = 0;
    /// Puts `axis` to `degrees` (absolute) at once, as a live preview.
    virtual void setAngle(int axis, double degrees) = 0;
    /// Typing ends; `commit` records the rotation as a finished drag does,
    /// false ends without recording (the start angle was already set back).
    virtual void endAngleInput(int axis, bool commit) = 0;
};
