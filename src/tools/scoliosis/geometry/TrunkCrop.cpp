/*
 * Proposes a crop box for a scan from its landmarks and horizontal sections, and cuts a scan to
 * such a box. suggestTrunkCrop gathers the reach of trunk and arm over the sections into one
 * SideReach per side, and lateralCut turns each into a cut. cropTrunk relies on nothing from that
 * step: it checks whatever box it is given, clips, triangulates and keeps the largest body. Both
 * work on the mesh that checkedScan returns, not on their argument.
 */
#include "tools/scoliosis/geometry/TrunkCrop.h"

#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoBody.h"
#include "tools/scoliosis/geometry/TorsoInputChecks.h"

#include <vtkBox.h>
#include <vtkClipPolyData.h>
#include <vtkPolyData.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scoliosis {

namespace {

/// Per side, over the sections: the trunk's widest reach and the arm's
/// innermost one (both as distances outward from the midline).
struct SideReach {
    double trunk = 0.0;
    double arm = kNoLateralCut;
    bool armFound = false;
};

/// One section's trunk reach on each side of `midX` and the first point
/// beyond a gap there; `xs` sorted.
void measureSection(const std::vector<double>& xs, double midX, SideReach& right, SideReach& left)
{
    // A section this sparse would show gaps that are only missing points.
    if (xs.size() < 10)
        return;
    const auto start = std::lower_bound(xs.begin(), xs.end(), midX);
    // When every point lies left of midX, lower_bound returns the end, so the index is pulled back
    // to the last point.
    const std::size_t centre = static_cast<std::size_t>(
        std::min<std::ptrdiff_t>(start - xs.begin(), static_cast<std::ptrdiff_t>(xs.size()) - 1));
    std::size_t hi = centre;
    // Walks outward from the middle until neighbours lie a full gap apart; this needs the sorted
    // order.
    while (hi + 1 < xs.size() && xs[hi + 1] - xs[hi] < kSectionPieceGapMm)
        ++hi;
    std::size_t lo = centre;
    while (lo > 0 && xs[lo] - xs[lo - 1] < kSectionPieceGapMm)
        --lo;
    right.trunk = std::max(right.trunk, xs[hi] - midX);
    left.trunk = std::max(left.trunk, midX - xs[lo]);
    // An arm is at least five points beyond the gap (one stray point is not).
    if (xs.size() - 1 - hi >= 5) {
        // xs[hi + 1] is the first point beyond the gap. With 40 points and hi = 34, five remain
        // outside and count as an arm.
        right.armFound = true;
        right.arm = std::min(right.arm, xs[hi + 1] - midX);
    }
    if (lo >= 5) {
        left.armFound = true;
        left.arm = std::min(left.arm, midX - xs[lo - 1]);
    }
}

double lateralCut(const SideReach& side)
{
    if (!side.armFound)
        return kNoLateralCut;
    // The two reaches can come from different heights and so overlap. Trunk 180 and arm 220 give
    // 200; trunk 210 and arm 200 also give 200, the arm's own edge.
    return side.trunk < side.arm ? 0.5 * (side.trunk + side.arm) : side.arm;
}

bool finiteParams(const TrunkCropParams& p)
{
    // Infinity is refused too, so an open side has to be given as kNoLateralCut.
    return std::isfinite(p.bottomZ) && std::isfinite(p.topZ) && std::isfinite(p.leftX) && std::isfinite(p.rightX)
        && p.bottomZ < p.topZ && p.leftX < p.rightX;
}

} // namespace

TrunkCropSuggestion suggestTrunkCrop(vtkPolyData* aligned, const TorsoLandmarks& landmarks)
{
    TrunkCropSuggestion suggestion;
    const CheckedScan checked = checkedScan(aligned);
    if (!checked.mesh || !landmarks.ready)
        return suggestion;
    const HeightBuckets buckets(checked.mesh);
    if (buckets.empty())
        return suggestion;
    const double asisZ = 0.5 * (landmarks.asisLeft[2] + landmarks.asisRight[2]);
    const double trunkHeight = landmarks.c7[2] - asisZ;
    // Estimate for scans without both trochanters: a trunk height of 350 puts them 98 below the
    // ASIS, one of 500 reaches the cap of 110.
    double trochanterZ = asisZ - std::min(0.28 * trunkHeight, 110.0);
    if (isSet(landmarks.trochanterLeft) && isSet(landmarks.trochanterRight))
        trochanterZ = std::min(landmarks.trochanterLeft[2], landmarks.trochanterRight[2]);
    TrunkCropParams& params = suggestion.params;
    // Both cuts are held within the scan's own height range; if that leaves no room between them,
    // the suggestion stays not ready.
    params.bottomZ = std::max(trochanterZ - 20.0, buckets.zMin());
    params.topZ = std::min(landmarks.c7[2] + 15.0, buckets.zMax());
    if (!(params.bottomZ < params.topZ))
        return suggestion;

    // Beside the trunk below the armpits an arm hangs apart from it; above
    // them it joins the shoulder, so those sections are not read.
    SideReach right, left;
    const double midX = 0.5 * (landmarks.c7[0] + landmarks.s1[0]);
    std::vector<Vec3> band;
    std::vector<double> xs;
    const double armpits = landmarks.c7[2] - 0.25 * trunkHeight;
    for (double z = params.bottomZ + 5.0; z <= armpits; z += 10.0) {
        buckets.pointsNear(z, 3.0, band);
        xs.clear();
        for (const Vec3& p : band)
            xs.push_back(p[0]);
        std::sort(xs.begin(), xs.end());
        measureSection(xs, midX, right, left);
    }
    // The reaches are distances from the midline, so they are added on the right and subtracted on
    // the left to become x again.
    params.rightX = right.armFound ? midX + lateralCut(right) : kNoLateralCut;
    params.leftX = left.armFound ? midX - lateralCut(left) : -kNoLateralCut;
    suggestion.armsFound = (right.armFound ? 1 : 0) + (left.armFound ? 1 : 0);
    suggestion.ready = true;
    return suggestion;
}

TrunkCropResult cropTrunk(vtkPolyData* aligned, const TrunkCropParams& params)
{
    TrunkCropResult result;
    const CheckedScan checked = checkedScan(aligned);
    if (checked.error || !checked.mesh || !finiteParams(params)) {
        result.error = kScanNotUsable;
        return result;
    }
    vtkPolyData* mesh = checked.mesh;
    double bounds[6];
    mesh->GetBounds(bounds);
    // The box reaches past the scan where a cut cuts nothing, so that no
    // clip plane runs through it there.
    const double pad = 1.0 + std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    // A box that misses the scan's extent along x or z is refused here, before any clipping.
    if (params.rightX < bounds[0] || params.leftX > bounds[1] || params.topZ < bounds[4]
        || params.bottomZ > bounds[5]) {
        result.error = kTrunkCropEmpty;
        return result;
    }
    auto box = vtkSmartPointer<vtkBox>::New();
    const auto within = [&](double v, int axis) {
        // Brings an open cut down to the size of the scan: with x from -250 to 250 and a longest
        // side of 900, 1.0e6 becomes 1151.
        return std::clamp(v, bounds[2 * axis] - pad, bounds[2 * axis + 1] + pad);
    };
    box->SetBounds(within(params.leftX, 0), within(params.rightX, 0), bounds[2] - pad, bounds[3] + pad,
        within(params.bottomZ, 2), within(params.topZ, 2));
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetClipFunction(box);
    clip->InsideOutOn(); // keep where the box function is negative: inside
    clip->GenerateClipScalarsOff();
    // Clipping can leave polygons with more than three corners; this splits them and drops loose
    // lines and points.
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    vtkPolyData* inside = triangles->GetOutput();
    if (!inside || inside->GetNumberOfPolys() == 0) {
        result.error = kTrunkCropEmpty;
        return result;
    }
    // Has to come after the clip: an arm joined at the shoulder belongs to the same body until the
    // lateral cut parts it.
    const TorsoBodyResult body = largestBody(inside);
    if (body.error || !body.body) {
        result.error = body.error ? body.error : kTrunkCropEmpty;
        return result;
    }
    result.torso = vtkSmartPointer<vtkPolyData>::New();
    result.torso->DeepCopy(body.body);
    result.droppedPieces = body.droppedPieces;
    // A cut cell can come back as several triangles, so the difference of the counts may fall
    // below zero and is floored.
    result.removedCells = std::max<vtkIdType>(0, mesh->GetNumberOfPolys() - result.torso->GetNumberOfPolys());
    return result;
}

} // namespace scoliosis
