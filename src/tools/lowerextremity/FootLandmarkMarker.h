#pragma once

#include <array>

#include <vtkSmartPointer.h>

class IMeshModule;
class vtkActor;

/// The sphere marker of a foot landmark (role 0 1st metatarsal head, red;
/// 1 5th metatarsal head, blue; 2 heel, green) shared by the foot alignment
/// and toe cap tools: radius 1 % of the "default" mesh's diagonal (2 mm
/// without a mesh), 24 x 24 facets, not pickable so that later picks hit the
/// scan. Main thread only.
vtkSmartPointer<vtkActor> makeFootLandmarkMarker(
    IMeshModule* meshModule, int role, const std::array<double, 3>& point);
