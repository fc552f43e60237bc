#pragma once

class vtkProp;

/// Tells the interactor style which draggable marker of a tool an actor is
/// (the pattern tool's region spline markers, mode 34). Main thread only.
class IRegionMarkerLookup {
public:
    virtual ~IRegionMarkerLookup() = default;
    /// The marker id of `actor`, or -1 when it is not one of the current markers.
    virtual int markerIdForActor(const vtkProp* actor) const = 0;
};
