#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

/// The two ends of a clip along a point field (a signed distance) that leave
/// a clean outline: values kept off the clip level before it, the short edges
/// it still leaves collapsed along the outline after it.
namespace geom {

/// Moves every value of the point array `fieldName` of `mesh` (double) that
/// lies within `gap` of the clip `level` to `gap` on its own side. A clip
/// through a corner's near side puts its new point next to that corner:
/// edges of a few ten-thousandths of a millimetre and triangles with a corner
/// on the far edge, whose normals are noise to every later step (a wall
/// offset, a smoothing). With the values kept off the level, every new point
/// lies at least about `gap` from the corners of its edge (the field is a
/// distance: it changes at most as fast as the position along an edge), and
/// the outline moves by at most `gap`. Nothing without the array or a
/// positive gap.
void keepValuesOffTheClipLevel(vtkPolyData* mesh, const char* fieldName, double level, double gap);

/// The clipped triangles of `clipped` with the short edges the clip left
/// (shorter than `tolerance`) near the outlines collapsed onto their lower-id
/// end and the triangles that collapsed dropped; unused points go. A point is
/// near an outline where its value of the point array `fieldName` is at most
/// `nearValue`; near points are visited in id order, and each takes the
/// unvisited near points within `tolerance` that it shares an edge with. Two
/// close points that share no edge (the corners of a sliver across a trimmed
/// rim, either side of a narrow notch or of a hole's rim), and every point
/// away from the outlines, are kept apart: merging them gives edges of three
/// or more triangles and repeated faces. Points and triangles only; nothing
/// is merged without the array or a positive tolerance.
vtkSmartPointer<vtkPolyData> mergeAlongOutlines(
    vtkPolyData* clipped, const char* fieldName, double tolerance, double nearValue);

} // namespace geom
