#pragma once

#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "scene/HeadMarker.h"

class HeadMarkerHandler;

/// One head landmark as a rigid move of the scan found it: its type, a deep
/// copy of its sphere geometry and the position of its actor (mm).
struct HeadMarkerSnapshot {
    HeadMarker::Type type = HeadMarker::None;
    vtkSmartPointer<vtkPolyData> polyData;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

/// One entry per marker of `handler` (in its order) whose sphere has
/// polydata; the position is the actor's (0, 0, 0 without an actor). Empty for
/// a null handler. Main thread only.
std::vector<HeadMarkerSnapshot> snapshotHeadMarkers(const HeadMarkerHandler* handler);

/// Puts every snapshot back into the first marker of its type: geometry
/// copied in, actor without user transform at the stored position. Entries of
/// type None or without polydata, and types with no marker (or no sphere
/// geometry) now, are skipped. Nothing for a null handler. Main thread only.
void restoreHeadMarkers(HeadMarkerHandler* handler, const std::vector<HeadMarkerSnapshot>& snapshots);
