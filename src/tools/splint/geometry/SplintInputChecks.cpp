#include "tools/splint/geometry/SplintInputChecks.h"

#include "scene/GeometryInputChecks.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace splint {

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

const char* constructionRefusal(vtkPolyData* mesh)
{
    if (const char* key = pointsRefusal(mesh))
        return key;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return nullptr;
    const geom::NearMesh near = geom::withoutFarPoints(mesh);
    if (!near.mesh)
        return kRefusedOutOfScale;
    return near.farPointCount > 0 ? kRefusedStrayPoints : nullptr;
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
    if (errorKey)
        *errorKey = key;
    return true;
}

} // namespace splint
