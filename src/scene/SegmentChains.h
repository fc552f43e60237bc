#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <vector>

class vtkPolyData;

/// Joining the loose segments of a plane cut into polylines, with no limit on
/// their length. A dense slice of a scan has thousands of segments per loop;
/// vtkStripper stops a polyline at 1,000 points by default (and at 100,000 at
/// most), which splits a loop into pieces that each look like a loop closed by
/// a chord. Every section of the program joins its segments here instead.
namespace mesh {

/// A segment between two point ids.
using IdSegment = std::array<vtkIdType, 2>;

/// One joined chain of point ids, in order. A closed chain ends on its first
/// id again.
using IdChain = std::vector<vtkIdType>;

/// Joins `segments` into maximal chains over shared point ids.
///
/// Starting from each segment not yet used (in input order), the walk goes on
/// through the other end of each segment it takes, to a segment not yet used
/// that meets that end; it stops when it is back on its first point (a closed
/// chain) or no segment is left there, and then an open chain is extended the
/// same way from its first point backwards. Where several segments meet one
/// point, the walk takes the first in input order, but a segment that another
/// one doubles (the same two points) only when no other is left, and one
/// leading straight back to the point just left last of all: a doubled edge
/// hanging off a loop neither turns the walk back nor is woven into it. Each segment is used once; a segment
/// from a point to itself is skipped. Ids must be in [0, pointCount); others are skipped too. Linear in the
/// number of segments.
std::vector<IdChain> chainSegments(const std::vector<IdSegment>& segments, vtkIdType pointCount);

/// The line cells of `lines` (segments, or polylines taken segment by segment)
/// joined by `chainSegments` into one polyline cell per chain, over the same
/// points and point data (cell data is dropped). Never null; empty for a null
/// input or one without points. Reads `lines` only.
vtkSmartPointer<vtkPolyData> joinLineSegments(vtkPolyData* lines);

/// The cut of `mesh` with the horizontal plane z = `z` (mm), its segments
/// joined by `joinLineSegments`. Never null; empty for a null mesh or a plane
/// that misses it. Reads `mesh` only.
vtkSmartPointer<vtkPolyData> horizontalSectionLines(vtkPolyData* mesh, double z);

} // namespace mesh
