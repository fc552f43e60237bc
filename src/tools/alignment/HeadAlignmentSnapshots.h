#pragma once

#include <map>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include "scene/HeadMarker.h"

class HeadMarkerHandler;
class IMeshModule;
class Mesh;

/// Snapshot helpers shared by the head alignment commands. Main thread only;
/// null arguments make each of them do nothing (or answer null / empty).
namespace headalign {

/// Marker geometry snapshots by type.
using MarkerGeometry = std::map<HeadMarker::Type, vtkSmartPointer<vtkPolyData>>;

/// Deep copies of the geometry of the first marker of each type 0..5 that has one.
MarkerGeometry snapshotMarkers(const HeadMarkerHandler* markers);

/// Deep-copies `snapshot` into the default mesh's polydata and marks it modified.
void restoreDefaultMesh(IMeshModule* scene, vtkPolyData* snapshot);

/// Copies every snapshot into the geometry of the first marker of its type (in
/// ascending type order); the marker's actor then loses its user transform and
/// position (0, 0, 0).
void restoreMarkerGeometry(HeadMarkerHandler* markers, const MarkerGeometry& snapshots);

} // namespace headalign
