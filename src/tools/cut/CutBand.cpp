/*
 * Defines the band's special members where the headers of its VTK types are included; move
 * construction runs through move assignment, which resets the source's flags and lengths.
 */
#include "tools/cut/CutBand.h"

#include <vtkImplicitPolyDataDistance.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <utility>

CutBand::CutBand() = default;
CutBand::~CutBand() = default;

CutBand::CutBand(CutBand&& other) noexcept { *this = std::move(other); }

CutBand& CutBand::operator=(CutBand&& other) noexcept
{
    if (this == &other)
        return *this;
    curvePoints = std::move(other.curvePoints);
    curveCellIds = std::move(other.curveCellIds);
    // Moving a bool or double merely copies it, so the exchange resets the source; otherwise the
    // emptied band would still read as valid.
    closed = std::exchange(other.closed, false);
    halfWidth = std::exchange(other.halfWidth, 0.0);
    diagonal = std::exchange(other.diagonal, 0.0);
    mergeTolerance = std::exchange(other.mergeTolerance, 0.0);
    kerfHalfWidth = std::exchange(other.kerfHalfWidth, 0.0);
    mesh = std::move(other.mesh);
    ribbon = std::move(other.ribbon);
    distanceFunction = std::move(other.distanceFunction);
    pointDistance = std::move(other.pointDistance);
    endsExtended = std::exchange(other.endsExtended, false);
    valid = std::exchange(other.valid, false);
    // The standard leaves a moved-from vector's content unspecified; clearing makes it definitely
    // empty.
    other.curveCellIds.clear();
    other.pointDistance.clear();
    return *this;
}
