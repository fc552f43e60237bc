// The outlines of the scene's layers on the slice tool's planes.

#include "tools/cranial/HsdSliceHandler.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "tools/headanalysis/SliceContour.h"

#include <vtkPlane.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace {

// Limits the axis plane sections only. The target's id, 90, lies above it and is admitted by a
// test of its own; the cutting planes pass a far higher limit.
constexpr int kHighestHelmetLayer = 79;

} // namespace

// Collects the layers to cut, sorted by id. The pointers are not owning, so the list is for
// immediate use, while the scene meshes, working copy and snapshot still exist.
std::vector<std::pair<int, vtkPolyData*>> HsdSliceHandler::sectionCandidates(bool restricted,
                                                                             int highestLayer) const
{
    std::vector<std::pair<int, vtkPolyData*>> candidates;
    MeshHandler* meshes = context_->meshModule ? context_->meshModule->getMeshHandler() : nullptr;
    if (!meshes)
        return candidates;
    for (const auto& [name, mesh] : meshes->meshes) {
        const int layer = hsdsections::hsdLayerIdFromName(name);
        if (layer < 0 || !mesh || !mesh->polyData)
            continue;
        const bool wanted = restricted ? (layer == hsdsections::kHeadLayer || layer == hsdsections::kTargetLayer)
                                       : (layer <= highestLayer || layer == hsdsections::kTargetLayer);
        if (!wanted)
            continue;
        // The head is cut from the prepared copy when there is one, so its outline matches the
        // geometry that was measured.
        vtkPolyData* poly = layer == hsdsections::kHeadLayer && workingCopy_ ? workingCopy_.Get() : mesh->polyData.Get();
        candidates.emplace_back(layer, poly);
    }
    // Left out of restricted lists, so a section limited to head and target has no snapshot and
    // hence no mirror either.
    if (!restricted && symmetrySnapshot_ && symmetrySnapshot_->GetNumberOfPoints() > 0)
        candidates.emplace_back(hsdsections::kSymmetrySnapshotLayer, symmetrySnapshot_.Get());
    // A stable sort, so meshes that share an id keep the order in which they were collected.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return candidates;
}

// Cuts each candidate with the plane where axis k equals the coordinate, and drops layers the
// plane misses. Only the target's outline is cached.
std::vector<SectionContour> HsdSliceHandler::buildSectionContours(int k, int a, int b, bool headAndTargetOnly,
                                                                  double coordinate)
{
    std::vector<SectionContour> results;
    if (!context_->meshModule || !context_->meshModule->getMeshHandler() || k < 0 || k > 2)
        return results;
    double origin[3] = {centreX_, centreY_, middleZ_};
    origin[k] = coordinate;
    double normal[3] = {0.0, 0.0, 0.0};
    normal[k] = 1.0;
    Mesh* target = scene::findMesh(context_->meshModule, "helmetTarget");
    // One entry per axis, so moving one plane leaves the outlines kept for the other two usable.
    auto& cache = targetCaches_[static_cast<std::size_t>(k)];

    for (const auto& [layer, poly] : sectionCandidates(headAndTargetOnly, kHighestHelmetLayer)) {
        const bool isTarget = layer == hsdsections::kTargetLayer && target;
        if (isTarget && cache.valid && cache.targetTime == poly->GetMTime() &&
            std::abs(cache.coordinate - coordinate) <= 1e-9) {
            // An empty outline is cached as well, so a plane that misses the target is not cut
            // again at the same place.
            if (!cache.contour.empty())
                results.push_back({layer, cache.contour});
            continue;
        }
        const auto section = headanalysis::slicePolyDataByPlane(poly, origin, normal);
        auto contour = hsdsections::longestPolyline2D(section, a, b);
        if (isTarget) {
            cache.targetTime = poly->GetMTime();
            cache.coordinate = coordinate;
            cache.contour = contour;
            cache.valid = true;
        }
        if (!contour.empty())
            results.push_back({layer, std::move(contour)});
    }

    // The mirror flips X, so it needs X as the first coordinate: true for the axial (x, y) and Y
    // plane (x, z) sections, not for the X plane's (y, z). With centreX_ at 5, a point at x = 12
    // lands at 10 - 12 = -2.
    if (a == 0 && symmetryOverlay_) {
        const auto snapshot = std::find_if(results.begin(), results.end(), [](const SectionContour& c) {
            return c.layerId == hsdsections::kSymmetrySnapshotLayer;
        });
        if (snapshot != results.end() && !snapshot->points.empty()) {
            SectionContour mirror{hsdsections::kSymmetryMirrorLayer, {}};
            mirror.points.reserve(snapshot->points.size());
            for (const auto& [first, second] : snapshot->points)
                mirror.points.emplace_back(2.0 * centreX_ - first, second);
            // Appended only once the mirror is complete, because growing results can invalidate
            // the snapshot iterator.
            results.push_back(std::move(mirror));
        }
    }
    return results;
}

std::vector<SectionContour> HsdSliceHandler::buildCuttingPlaneContours(vtkPlane* plane)
{
    std::vector<SectionContour> results;
    if (!plane || !context_->meshModule || !context_->meshModule->getMeshHandler())
        return results;
    double origin[3];
    double normal[3];
    plane->GetOrigin(origin);
    plane->GetNormal(normal);
    // The limit of 1 << 30 lets in practically every layer id, including those above 79.
    for (const auto& [layer, poly] : sectionCandidates(false, 1 << 30)) {
        const auto section = headanalysis::slicePolyDataByPlane(poly, origin, normal);
        // A tilted plane has no pair of axes to read off, so the points are given in the plane's
        // own frame, where (0, 0) is its origin.
        auto points = hsdsections::projectSectionToPlaneFrame(plane, section);
        if (!points.empty())
            results.push_back({layer, std::move(points)});
    }
    return results;
}

void HsdSliceHandler::publishAxialSection(bool headAndTargetOnly)
{
    publishSection(2, buildSectionContours(2, 0, 1, headAndTargetOnly, z_));
}

void HsdSliceHandler::publishSection(int sectionId, std::vector<SectionContour> contours)
{
    if (context_->bus)
        context_->bus->publish(HsdSectionContourReadyEvent{sectionId, std::move(contours)});
}
