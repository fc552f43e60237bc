/*
 * Turns an aligned scan and its landmark analysis into a brace surface. The inputs are checked
 * first; then the correction field deforms the scan, the pads' clearance is computed on the
 * corrected shape, and each vertex is pushed along its normal by that clearance. When trimming is
 * asked for, the result is clipped by one signed keep distance, reduced to its largest piece and
 * flared at the trim lines. Scan and deformed mesh are paired by vertex index until the clip, so
 * the deviation from the scan has to be stored as a point array before any cutting.
 */
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/FilterCancel.h"
#include "tools/scoliosis/geometry/CorrectionField.h"
#include "tools/scoliosis/geometry/TorsoBody.h"

#include <vtkClipPolyData.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkShortArray.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace scoliosis {

namespace {

// Gathers the named points and both level lists into one list, so that a single unusable
// coordinate refuses the whole analysis before the correction field or the pads read it.
bool analysisPointsUsable(const TorsoLandmarks& l)
{
    std::vector<Vec3> points = {l.c7, l.upperFront, l.xiphoid, l.pubis, l.asisLeft, l.asisRight, l.psisLeft,
        l.psisRight, l.crestLeft, l.crestRight, l.trochanterLeft, l.trochanterRight, l.axillaLeft,
        l.axillaRight, l.scapulaLeft, l.scapulaRight, l.s1, l.ribHumpPoint};
    points.insert(points.end(), l.thoracicLevels.begin(), l.thoracicLevels.end());
    points.insert(points.end(), l.lumbarLevels.begin(), l.lumbarLevels.end());
    return geom::allPointsUsable(points);
}

/// Moves every vertex of `mesh` by its clearance along its outward normal and
/// replaces the point arrays with the clearance, the deviation from the scan
/// (along the scan's normals) and the pad index.
void pushByClearance(vtkPolyData* mesh, vtkPolyData* scan, const std::vector<Vec3>& normals,
    const std::vector<Vec3>& scanNormals, const std::vector<float>& clearance,
    const std::vector<short>& padIndex)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // Scan normals of another length cannot be paired by index; the deviation is then measured
    // along the deformed mesh's own normals.
    const bool scanFrame = scanNormals.size() == static_cast<std::size_t>(n);
    auto clearanceArray = namedFloatArray(kClearanceArray, n);
    auto deviationArray = namedFloatArray(kDeviationArray, n);
    auto padArray = vtkSmartPointer<vtkShortArray>::New();
    padArray->SetName(kPadIndexArray);
    padArray->SetNumberOfTuples(n);
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        double p[3], q[3];
        points->GetPoint(i, p);
        scan->GetPoint(i, q);
        const double c = clearance[k];
        const Vec3& normal = normals[k];
        for (int a = 0; a < 3; ++a)
            p[a] += c * normal[static_cast<std::size_t>(a)];
        points->SetPoint(i, p);
        const Vec3& m = scanFrame ? scanNormals[k] : normal;
        // Covers the correction and the pad push together, but only their part along the normal: a
        // total move of (3, 0, -4) with normal (1, 0, 0) gives 3, and sliding along the surface
        // counts as nothing.
        const double deviation = (p[0] - q[0]) * m[0] + (p[1] - q[1]) * m[1] + (p[2] - q[2]) * m[2];
        clearanceArray->SetValue(i, static_cast<float>(c));
        deviationArray->SetValue(i, static_cast<float>(deviation));
        padArray->SetValue(i, padIndex[k]);
    }
    points->Modified();
    vtkPointData* data = mesh->GetPointData();
    // Drops whatever arrays the deformed mesh brought along, so this must come before the three
    // new ones are added.
    data->Initialize();
    data->AddArray(clearanceArray);
    data->AddArray(deviationArray);
    data->AddArray(padArray);
    data->SetActiveScalars(kDeviationArray);
}

/// The part of `mesh` inside the trim lines and outside the opening,
/// triangulated; null when nothing is left. `mesh` keeps its arrays as they are.
vtkSmartPointer<vtkPolyData> trimmedTorso(
    vtkPolyData* mesh, const RectifiedTorso& r, const BraceOpening& opening, const std::atomic<bool>* cancel)
{
    const auto heights = r.trimHeights.packed();
    const vtkIdType n = mesh->GetNumberOfPoints();
    auto keep = namedFloatArray(kKeepArray, n);
    for (vtkIdType i = 0; i < n; ++i) {
        Vec3 p;
        mesh->GetPoint(i, p.data());
        const double angle = profileAngleAt(r.profile, p);
        // Positive between the trim lines. The minimum with the opening's distance acts as an
        // intersection: 30 mm inside the band but 5 mm into the gap gives -5, and the point is cut
        // away.
        const double band = trimMarginAt(heights.data(), angle, p[2]);
        keep->SetValue(i,
            static_cast<float>(
                std::min(band, openingDistance(opening, angle, profileDistance(r.profile, p)))));
    }
    // The keep distance lives on a shallow copy: the full torso never carries it.
    auto keepMesh = vtkSmartPointer<vtkPolyData>::New();
    keepMesh->ShallowCopy(mesh);
    keepMesh->GetPointData()->AddArray(keep);
    keepMesh->GetPointData()->SetActiveScalars(kKeepArray);

    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(keepMesh);
    clip->SetValue(0.0);
    // Keeps the side where the keep distance is positive. New vertices on the cut get interpolated
    // arrays, so the deviation stays readable there.
    clip->InsideOutOff();
    clip->GenerateClipScalarsOff();
    geom::abortWhenCancelled(clip, cancel);
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(clip->GetOutputPort());
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    triangles->Update();
    // An aborted clip can leave partial output, so the flag is read before the result is looked
    // at.
    if (geom::cancelled(cancel))
        return nullptr;
    vtkPolyData* cut = triangles->GetOutput();
    if (cut->GetNumberOfPoints() == 0 || cut->GetNumberOfCells() == 0)
        return nullptr;
    // On a rough scan the keep distance crosses zero again just beyond a
    // trim line: those islands would leave as bodies of their own beside
    // the brace. The brace is the band's largest piece.
    const TorsoBodyResult band = largestBody(cut);
    if (!band.body)
        return nullptr;
    auto trimmed = vtkSmartPointer<vtkPolyData>::New();
    trimmed->ShallowCopy(band.body);
    trimmed->GetPointData()->RemoveArray(kKeepArray);
    // The keep distance was the active scalar for the clip; with it removed, the deviation has to
    // be made active again.
    trimmed->GetPointData()->SetActiveScalars(kDeviationArray);
    return trimmed;
}

/// Widens the edge of the trimmed torso: within `band` of a trim line each
/// point moves away from the axis by tan(flare) (band - k)^2 / (2 band).
void flareTrimEdge(vtkPolyData* mesh, const RectifiedTorso& r, const BraceTrim& trim)
{
    const double slope = std::tan(std::clamp(trim.flare, 0.0, 45.0) * std::numbers::pi / 180.0);
    const double band = std::max(trim.flareBand, 0.0);
    if (!(slope > 1e-6) || !(band > 1e-6))
        return;
    const auto heights = r.trimHeights.packed();
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        Vec3 p;
        points->GetPoint(i, p.data());
        const double k = trimMarginAt(heights.data(), profileAngleAt(r.profile, p), p[2]);
        // Only the trim line margin counts here, so an edge along the opening is not flared unless
        // a trim line is near.
        if (!(k < band))
            continue;
        double cx = 0.0, cy = 0.0;
        profileCenterAt(r.profile, cx, cy, p[2]);
        const double dx = p[0] - cx, dy = p[1] - cy, d = std::hypot(dx, dy);
        // On the axis there is no outward direction, and dividing by d would fail.
        if (d <= 1e-6)
            continue;
        // The offset and its slope are both zero at the inner end of the band, so the flare joins
        // the surface without a crease. With a 45 degree flare and a 20 mm band, a point on the
        // trim line moves 400 / 40 = 10 mm and one 10 mm inside moves 2.5 mm. Height is unchanged.
        const double depth = band - std::max(k, 0.0);
        const double out = slope * depth * depth / (2.0 * band);
        p[0] += out * dx / d;
        p[1] += out * dy / d;
        points->SetPoint(i, p.data());
    }
    points->Modified();
    mesh->Modified();
}

// Both extremes start at zero, so a surface with no inward deviation reports no pressure. Values
// from -12 to 5 give a pressure of 12 and a relief of 5.
void deviationExtremes(vtkPolyData* mesh, RectifiedTorso& r)
{
    mesh->GetPointData()->SetActiveScalars(kDeviationArray);
    auto* deviation = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(kDeviationArray));
    if (!deviation)
        return;
    float lowest = 0.0f, highest = 0.0f;
    for (vtkIdType i = 0; i < deviation->GetNumberOfValues(); ++i) {
        lowest = std::min(lowest, deviation->GetValue(i));
        highest = std::max(highest, deviation->GetValue(i));
    }
    r.maxPressureMm = -static_cast<double>(lowest);
    r.maxReliefMm = highest;
}

} // namespace

RectifiedTorso rectifyTorso(const RectifyInput& input)
{
    RectifiedTorso r;
    // Clears the whole result on cancellation, so a caller never receives a half-filled one.
    const auto stopped = [&] {
        if (!geom::cancelled(input.cancel))
            return false;
        r = {};
        r.error = kCancelled;
        return true;
    };
    vtkPolyData* scan = input.scan;
    if (!scan || !scan->GetPoints() || scan->GetNumberOfPoints() == 0) {
        r.error = kMeshNotFound;
        return r;
    }
    if (!geom::pointsUsable(scan)) {
        r.error = kScanNotUsable;
        return r;
    }
    if (!input.landmarks.ready || !input.curves.valid) {
        r.error = kDesignNeedsAnalysis;
        return r;
    }
    if (!analysisPointsUsable(input.landmarks)) {
        r.error = kLandmarkNotUsable;
        return r;
    }

    // This axis belongs to the uncorrected scan: it drives the correction field and orients the
    // scan's normals, while later steps use the corrected axis.
    const TorsoProfile axis
        = input.profile.empty() ? buildTorsoProfile(scan, input.landmarks, 10.0) : input.profile;
    const CorrectionField field(axis, input.landmarks, input.curves, input.design.correction);
    vtkSmartPointer<vtkPolyData> mesh = field.apply(scan);
    if (!mesh) {
        r.error = kDerotationFailed;
        return r;
    }
    if (stopped())
        return r;
    r.profile = field.correctedAxis();
    r.landmarks = field.applyToAnalysis(input.landmarks);

    std::vector<float> clearance;
    std::vector<short> padIndex;
    // Pads are placed by the corrected landmarks on the corrected mesh, so they follow the
    // deformation.
    padClearanceField(mesh, r.profile, input.design.pads, r.landmarks, input.curves, clearance, padIndex);
    if (stopped())
        return r;
    // Must be taken before the push, which moves the vertices these normals describe.
    const std::vector<Vec3> normals = outwardVertexNormals(mesh, r.profile);
    const std::vector<Vec3> scanNormals
        = input.referenceNormals ? *input.referenceNormals : outwardVertexNormals(scan, axis);
    if (stopped())
        return r;
    pushByClearance(mesh, scan, normals, scanNormals, clearance, padIndex);
    mesh->Modified();

    r.trimHeights = sectorTrimHeights(r.landmarks, input.design.trim);
    // Set before trimming, so an empty trim still returns the full torso.
    r.fullTorso = mesh;
    if (!input.trim) {
        deviationExtremes(mesh, r);
        r.torso = mesh;
        return r;
    }
    vtkSmartPointer<vtkPolyData> trimmed = trimmedTorso(mesh, r, input.design.opening, input.cancel);
    // A cancelled trim also returns null, so this test must precede the one for an empty result.
    if (stopped())
        return r;
    if (!trimmed) {
        r.error = kTrimEmpty;
        return r;
    }
    flareTrimEdge(trimmed, r, input.design.trim);
    deviationExtremes(trimmed, r);
    r.torso = trimmed;
    return r;
}

} // namespace scoliosis
