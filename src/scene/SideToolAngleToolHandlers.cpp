/*
 * Creates the visuals of the angle side tool, coloured sphere markers for the picked points and
 * wide unlit lines for the legs, both shifted in depth so that the surface does not hide them.
 * Markers are replaced by index, while lines are just appended.
 */
#include "scene/SideToolAngleToolLineHandler.h"
#include "scene/SideToolAngleToolMarkerHandler.h"

#include "scene/Mesh.h"

#include <vtkLineSource.h>
#include <vtkMapper.h>
#include <vtkProperty.h>

#include <algorithm>

namespace {

/// Offsets drawn geometry towards the camera so it shows over the surface it lies on.
constexpr double kOverSurfaceOffset = -66000.0;

} // namespace

// The base class gets 0 for every marker, so pointIndex is what tells them apart.
AngleToolMarker::AngleToolMarker(int index, double x, double y, double z, double radius)
    : Marker(0, x, y, z, radius)
    , pointIndex(index)
{
}

void SideToolAngleToolMarkerHandler::removeMarker(int index)
{
    // Null entries are dropped along with the matches.
    std::erase_if(
        markers, [index](const std::shared_ptr<AngleToolMarker>& m) { return !m || m->pointIndex == index; });
}

void SideToolAngleToolMarkerHandler::addMarker(int index, double x, double y, double z)
{
    // Keeps at most one marker per index; the replacement goes to the end of the list.
    removeMarker(index);
    auto marker = std::make_shared<AngleToolMarker>(index, x, y, z, markerRadius);
    markers.push_back(marker);
    if (!marker->mesh)
        return;
    // A static, global switch in VTK that affects all mappers; the relative offsets set per mapper
    // take effect through it.
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    if (marker->mesh->mapper)
        marker->mesh->mapper->SetRelativeCoincidentTopologyPolygonOffsetParameters(
            kOverSurfaceOffset, kOverSurfaceOffset);
    if (marker->mesh->actor) {
        vtkProperty* property = marker->mesh->actor->GetProperty();
        switch (index) {
        case 1:
            property->SetColor(1.0, 0.5, 0.0);
            break;
        case 2:
            property->SetColor(0.0, 1.0, 1.0);
            break;
        // Index 0, and any index other than 1 and 2.
        default:
            property->SetColor(1.0, 0.0, 1.0);
            break;
        }
    }
}

AngleToolLine::AngleToolLine(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    auto source = vtkSmartPointer<vtkLineSource>::New();
    source->SetPoint1(p.data());
    source->SetPoint2(q.data());
    source->Update();
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->DeepCopy(source->GetOutput());
    mesh = std::make_shared<Mesh>(polyData);
    mesh->actor->GetProperty()->LightingOff();
    mesh->actor->GetProperty()->SetLineWidth(4);
    vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
    // VTK keeps separate offsets for lines and polygons, so the polygon call used for the spheres
    // would not shift this line.
    mesh->mapper->SetRelativeCoincidentTopologyLineOffsetParameters(kOverSurfaceOffset, kOverSurfaceOffset);
}

void SideToolAngleToolLineHandler::addLine(const std::array<double, 3>& p, const std::array<double, 3>& q)
{
    lines.push_back(std::make_shared<AngleToolLine>(p, q));
}
