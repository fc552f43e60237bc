#pragma once

#include "tools/headanalysis/SlabVolumeIntegration.h"

class vtkMassProperties;
class vtkPolyData;

namespace headanalysis {

/// Volume (mm³) of the part of `surface` with lower <= z <= upper, measured by
/// clipping the surface as a closed one with both planes (vtkClipClosedSurface,
/// cut faces capped), cleaning and triangulating the result and reading its
/// vtkMassProperties volume; 0 when nothing is left. `mass`, when given, is
/// reused for the measurement. Slow (one pass over the whole surface per
/// call); the way for surfaces integrateSlabVolumes does not take.
double clippedSlabVolume(vtkPolyData* surface, double lower, double upper, vtkMassProperties* mass = nullptr);

/// The slab's volume and its four quadrant volumes around (cx, cy) the same
/// way: five clips, the quadrants each with two more planes x = cx, y = cy.
SlabVolume clippedSlabAndQuadrants(vtkPolyData* surface, double lower, double upper, double cx, double cy,
    vtkMassProperties* slabMass = nullptr);

} // namespace headanalysis
