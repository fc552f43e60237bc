/*
 * Decides whether a mesh or a parameter is fit for a splint kernel and measures the part of a mesh
 * that its faces use. The refusal checks build on each other, from finite coordinates through
 * scale to far points, and the first failure supplies the key. refused then turns that key into a
 * kernel's early return.
 */
#include "tools/splint/geometry/SplintInputChecks.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace splint {

// Finiteness is tested before scale, so a NaN coordinate gets its own key instead of the scale
// one.
const char* pointsRefusal(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    if (!geom::allPointsFinite(mesh))
        return kRefusedNotFinite;
    if (!geom::pointsUsable(mesh))
        return kRefusedOutOfScale;
    return nullptr;
}

namespace {

// Vertex and line cells do not count, so a mesh holding only those is treated as having no faces.
vtkIdType faceCount(vtkPolyData* mesh)
{
    return mesh ? mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips() : 0;
}

/// pointsRefusal, then kRefusedStrayPoints for far points: any (`facesOnly`
/// false) or those a face reaches.
const char* farPointRefusal(vtkPolyData* mesh, bool facesOnly)
{
    if (const char* key = pointsRefusal(mesh))
        return key;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    // Compares the mesh with a copy stripped of far points. If 1000 faces shrink to 998, two
    // reached a far point and both modes refuse; if all 1000 remain, only the check for any far
    // point does.
    const geom::NearMesh near = geom::withoutFarPoints(mesh);
    if (!near.mesh)
        return kRefusedOutOfScale;
    if (near.farPointCount == 0)
        return nullptr;
    // The copy keeps only the cells none of whose points is far: a face it
    // lost reached a far point.
    return !facesOnly || faceCount(near.mesh) < faceCount(mesh) ? kRefusedStrayPoints : nullptr;
}

} // namespace

const char* constructionRefusal(vtkPolyData* mesh)
{
    return farPointRefusal(mesh, false);
}

const char* faceConstructionRefusal(vtkPolyData* mesh)
{
    return farPointRefusal(mesh, true);
}

std::vector<char> pointsOnFaces(vtkPolyData* mesh)
{
    const vtkIdType n = mesh ? mesh->GetNumberOfPoints() : 0;
    // Without faces every flag starts at 1, so faceDiagonal falls back to the box of all points.
    std::vector<char> used(static_cast<std::size_t>(n), faceCount(mesh) == 0 ? 1 : 0);
    if (faceCount(mesh) == 0)
        return used;
    for (vtkCellArray* cells : {mesh->GetPolys(), mesh->GetStrips()}) {
        if (!cells)
            continue;
        const vtkIdType* ids = nullptr;
        vtkIdType count = 0;
        // Ids outside 0 to n - 1 are skipped, since they would write past the end of the flags.
        for (cells->InitTraversal(); cells->GetNextCell(count, ids);)
            for (vtkIdType k = 0; k < count; ++k)
                if (ids[k] >= 0 && ids[k] < n)
                    used[static_cast<std::size_t>(ids[k])] = 1;
    }
    return used;
}

double faceDiagonal(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return 0.0;
    const std::vector<char> used = pointsOnFaces(mesh);
    double lo[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
        std::numeric_limits<double>::infinity()};
    // The box starts inverted, so the first used point sets both ends. If no point is used it
    // stays inverted, and the test after the loop returns 0 instead of an infinite length.
    double hi[3] = {-lo[0], -lo[1], -lo[2]};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (!used[static_cast<std::size_t>(i)])
            continue;
        double p[3];
        mesh->GetPoint(i, p);
        for (int d = 0; d < 3; ++d) {
            lo[d] = std::min(lo[d], p[d]);
            hi[d] = std::max(hi[d], p[d]);
        }
    }
    if (!(hi[0] >= lo[0]))
        return 0.0;
    return std::hypot(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]);
}

bool allFinite(const std::vector<double>& values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool allUsable(const std::vector<std::array<double, 3>>& points)
{
    return geom::allPointsUsable(points);
}

bool refused(std::string* errorKey, const char* key)
{
    if (!key)
        return false;
    // A null key returned earlier, so a passed check never clears a message already stored in
    // errorKey.
    if (errorKey)
        *errorKey = key;
    return true;
}

} // namespace splint
