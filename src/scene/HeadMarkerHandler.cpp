/*
 * Keeps one marker per landmark type when markers are added through placeMarker(): older ones of
 * that type are erased, then a coloured sphere is appended, so a landmark placed again moves to
 * the end of the list. firstMarkerOfType() searches that list from the front.
 */
#include "scene/HeadMarkerHandler.h"

#include <algorithm>
#include <array>

#include <vtkProperty.h>

#include "scene/Mesh.h"

namespace {

/// Sphere colour of each landmark type 0..5 (RGB, 0..1).
constexpr std::array<std::array<double, 3>, 6> kTypeColours{{
    {0.0, 1.0, 0.0},
    {0.0, 0.0, 1.0},
    {1.0, 0.0, 0.0},
    {1.0, 1.0, 0.0},
    {1.0, 0.0, 1.0},
    {0.0, 1.0, 1.0},
}};

} // namespace

void HeadMarkerHandler::placeMarker(int type, double x, double y, double z)
{
    eraseHeadMarkersOfType(this, type);
    // Checked after the erase, so type 6 still removes markers of type 6 but adds none. It also
    // keeps the index into kTypeColours within 0 to 5.
    if (type < 0 || type > 5)
        return;
    auto marker = std::make_shared<HeadMarker>(static_cast<HeadMarker::Type>(type), x, y, z,
                                               markerDiameter / 2.0);
    const auto& colour = kTypeColours[static_cast<std::size_t>(type)];
    marker->mesh->actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    markers.push_back(std::move(marker));
}

std::shared_ptr<HeadMarker> HeadMarkerHandler::firstMarkerOfType(int type) const
{
    for (const auto& marker : markers) {
        if (marker && marker->type == type)
            return marker;
    }
    return nullptr;
}

void eraseHeadMarkersOfType(HeadMarkerHandler* handler, int type)
{
    if (!handler)
        return;
    auto& list = handler->markers;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [type](const std::shared_ptr<HeadMarker>& m) {
                                  // Null entries never match, so they stay in the list.
                                  return m && m->type == type;
                              }),
               list.end());
}
