/*
 * Turns an open liner mesh into a closed shell in one forward pass, filling a result with
 * measurements and warnings on the way. The liner is cleaned, its trimline found and its rim
 * flared; then the surface is offset by a wall that depends on the distance from the trimline, the
 * rim is closed, and the solid and its cavity are checked. Order matters: trimline ids index the
 * cleaned liner, the distance field needs the flared rim points, and the wall is measured on the
 * two offset surfaces because their points pair up by index. A step that cannot go on either ends
 * the build or is skipped.
 */
#include "tools/helmet/geometry/SolidHelmetBuilder.h"

#include "scene/GeometryInputChecks.h"
#include "scene/MeshLoadService.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SolidChecks.h"
#include "tools/helmet/geometry/TrimlineFlare.h"
#include "tools/volume/VolumeBuilder.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkFillHolesFilter.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkTriangle.h>
#include <vtkTriangleFilter.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <string>

namespace helmet::shell {

namespace {

/// Months per 21 days: the head circumference grows by this many cm in three weeks.
constexpr double kThreeWeekCircumferenceGrowthCm = 21.0 / 30.4375;

// Number text for the warnings, used for cc values as well as mm. std::to_string writes six
// decimals, so 2.5 reads 2.500000.
std::string mm(double value)
{
    return std::to_string(value);
}

/// Cleaned (points merged at 1e-6 of the bounds, strips to polygons) and
/// triangulated copy of the liner, without lines or vertices.
vtkSmartPointer<vtkPolyData> cleanedTriangles(vtkPolyData* liner)
{
    // Merging comes first because the trimline search and the edge counts depend on neighbouring
    // triangles sharing point ids; in a mesh that stores three own points per triangle every edge
    // would look open.
    vtkNew<vtkCleanPolyData> clean;
    clean->SetInputData(liner);
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    // With both conversions off, a cell that collapses when its points merge is dropped instead of
    // living on as a line or a vertex.
    clean->ConvertLinesToPointsOff();
    clean->ConvertPolysToLinesOff();
    clean->ConvertStripsToPolysOn();
    vtkNew<vtkTriangleFilter> triangles;
    triangles->SetInputConnection(clean->GetOutputPort());
    triangles->PassLinesOff();
    triangles->PassVertsOff();
    triangles->Update();
    // The deep copy belongs to the caller alone, so later steps never touch the input mesh or the
    // filters' output.
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(triangles->GetOutput());
    return copy;
}

/// Replaces `liner` by its flared copy and re-reads the trimline's points
/// from it; on failure warns and keeps the liner.
void flareRim(vtkSmartPointer<vtkPolyData>& liner, TrimlineLoop& trimline, const SolidHelmetParams& params,
    SolidHelmetResult& result)
{
    // The negated comparisons also return for NaN. A band of zero width leaves nothing to bend, so
    // it counts as no flare, without a warning.
    if (!(params.flareAngleDeg > 0.0) || !(params.flareLipMm + params.flareBlendMm > 0.0))
        return;
    const FlareResult flare = applyTrimlineFlare(liner, trimline,
        {.flareAngleDeg = params.flareAngleDeg, .flareLipMm = params.flareLipMm, .flareBlendMm = params.flareBlendMm});
    if (!flare.ok || !flare.mesh) {
        result.warnings.push_back(flare.error.empty() ? std::string("Flare uygulanamadı") : flare.error);
        return;
    }
    // The old trimline ids are used on the new mesh below, so the flared copy has to keep the
    // liner's point numbering. The perimeter stored in the result stays the one measured before
    // the flare.
    liner = flare.mesh;
    result.flareApplied = true;
    result.flareAngleDeg = params.flareAngleDeg;
    result.flareBandMm = flare.bandMm;
    result.flareRimDisplacementMm = flare.meanRimDisplacementMm;
    for (std::size_t j = 0; j < trimline.ids.size(); ++j)
        liner->GetPoint(trimline.ids[j], trimline.points[j].data());
}

/// Wall figures from the paired inner and outer points. Without a trimline
/// field no point counts as a rim point and the crown wall is the first point's.
void measureWall(vtkPolyData* inner, vtkPolyData* outer, const SolidTrimlineField* field,
    const SolidHelmetParams& params, SolidHelmetResult& result)
{
    // Point i of the inner surface is taken as the partner of point i of the outer one. Unequal
    // counts break that pairing, so nothing is measured and the wall figures keep their defaults.
    const vtkIdType count = inner->GetNumberOfPoints();
    if (count == 0 || count != outer->GetNumberOfPoints()) {
        result.warnings.emplace_back("Ofset ızgaraları farklı topolojide; duvar ölçülemedi");
        return;
    }
    double minWall = std::numeric_limits<double>::infinity();
    double maxWall = -std::numeric_limits<double>::infinity();
    double rimSum = 0.0;
    int rimCount = 0;
    double farthest = -std::numeric_limits<double>::infinity();
    double crownWall = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        double a[3], b[3];
        inner->GetPoint(i, a);
        outer->GetPoint(i, b);
        const double w = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1])
            + (b[2] - a[2]) * (b[2] - a[2]));
        minWall = std::min(minWall, w);
        maxWall = std::max(maxWall, w);
        // Without a field each distance is 0: the first point beats minus infinity and sets the
        // crown wall, and no later point is strictly farther.
        const double d = field ? field->distance(a) : 0.0;
        // Points within 0.05 mm of the trimline count as rim points, which leaves room for
        // rounding in the distance.
        if (d < 0.05 && field) {
            rimSum += w;
            ++rimCount;
        }
        if (d > farthest) {
            farthest = d;
            crownWall = w;
        }
    }
    result.minWallMm = minWall;
    result.maxWallMm = maxWall;
    // The minimum stands in when no rim point was found, which also avoids a division by zero.
    result.trimlineWallMm = rimCount > 0 ? rimSum / rimCount : minWall;
    result.crownWallMm = crownWall;
    // 1e-9 mm absorbs the rounding of the offset, so a wall set to exactly
    // the target minus the 0.1 mm grace still passes.
    result.minWallOk = result.minWallMm + 0.1 + 1e-9 >= params.minWallTargetMm;
    if (!result.minWallOk)
        result.warnings.push_back(
            "Min duvar hedefin altında: " + mm(result.minWallMm) + " mm < " + mm(params.minWallTargetMm) + " mm");
}

/// Components, open and non-manifold edges and, when asked, self-intersections.
void checkSolid(vtkPolyData* solid, const SolidHelmetParams& params, SolidHelmetResult& result)
{
    // The flag picks what is counted: false gives the open edges, true the non-manifold ones.
    result.boundaryEdgeCount = countFeatureEdges(solid, false);
    result.nonManifoldEdgeCount = countFeatureEdges(solid, true);
    result.watertight = result.boundaryEdgeCount == 0;
    result.manifold = result.nonManifoldEdgeCount == 0;
    // An empty solid keeps componentCount at 0 and so raises the component warning below as well.
    if (solid->GetNumberOfCells() > 0) {
        vtkNew<vtkPolyDataConnectivityFilter> connectivity;
        connectivity->SetInputData(solid);
        connectivity->SetExtractionModeToAllRegions();
        connectivity->Update();
        result.componentCount = connectivity->GetNumberOfExtractedRegions();
    }
    // Several components only raise a warning; they do not enter the ok flag set at the end.
    if (result.componentCount != 1)
        result.warnings.push_back("Katı kabuk " + std::to_string(result.componentCount)
            + " bağlı parçadan oluşuyor (beklenen 1)");
    if (!result.watertight)
        result.warnings.push_back(
            "Katı kabuk su geçirmez değil: " + std::to_string(result.boundaryEdgeCount) + " sınır kenarı");
    if (!result.manifold)
        result.warnings.push_back(
            "Katı kabuk manifold değil: " + std::to_string(result.nonManifoldEdgeCount) + " non-manifold kenar");
    bool intersecting = false;
    // When the test is switched off, the pair count stays −1 and ok rests on the edge counts
    // alone.
    if (params.checkSelfIntersections) {
        const mesh::SelfIntersectionReport report = mesh::MeshLoadService().detectSelfIntersections(solid, {});
        result.selfIntersectionPairs = report.intersectingPairs;
        intersecting = report.hasIntersections;
        if (intersecting)
            result.warnings.push_back(
                "Katı kabukta self-intersection: " + std::to_string(report.intersectingPairs) + " üçgen çifti");
    }
    result.ok = result.watertight && result.manifold && !intersecting;
}

/// Area-weighted centroid of the triangles (first three points of each
/// polygon); the bounding-box centre when the area is 0.
Point3 areaCentroid(vtkPolyData* mesh)
{
    // Weighting by area keeps densely meshed regions from pulling the centroid towards them, as a
    // plain mean of the points would.
    Point3 sum {0.0, 0.0, 0.0};
    double area = 0.0;
    polydata_cells::forEachPolygon(mesh, [&](vtkIdType n, const vtkIdType* ids) {
        if (n < 3)
            return;
        double a[3], b[3], c[3];
        mesh->GetPoint(ids[0], a);
        mesh->GetPoint(ids[1], b);
        mesh->GetPoint(ids[2], c);
        const double triangleArea = vtkTriangle::TriangleArea(a, b, c);
        for (int k = 0; k < 3; ++k)
            sum[k] += triangleArea * (a[k] + b[k] + c[k]) / 3.0;
        area += triangleArea;
    });
    if (area > 0.0)
        return {sum[0] / area, sum[1] / area, sum[2] / area};
    // Reached when the mesh has no polygon or only degenerate ones, where dividing by the area
    // would give NaN.
    double bounds[6];
    mesh->GetBounds(bounds);
    return {(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
}

/// The cavity for the gate: small openings beside the trimline filled.
vtkSmartPointer<vtkPolyData> cavityOf(vtkPolyData* inner, const SolidHelmetResult& result)
{
    // With a single loop the trimline is the only opening, and that one must stay open for the
    // clip, so there is nothing to fill.
    if (result.boundaryLoopCount < 2)
        return inner;
    vtkNew<vtkFillHolesFilter> fill;
    fill->SetInputData(inner);
    // The limit is a quarter of the radius of a circle as long as the trimline. A 500 mm perimeter
    // gives a radius of 79.6 mm and a limit of 19.9 mm, so small openings are closed while the
    // trimline is far too large to be filled.
    fill->SetHoleSize(result.trimlinePerimeterMm / (2.0 * std::numbers::pi) * 0.25);
    fill->Update();
    // The returned smart pointer takes a reference, so the mesh outlives the local filter.
    return fill->GetOutput();
}

/// The inner-volume gate: does the cavity hold the head plus three
/// weeks of growth? Leaves volumeChecked false when it cannot tell.
void volumeGate(vtkPolyData* liner, vtkPolyData* inner, vtkPolyData* head, const TrimlineLoop& trimline,
    const SolidHelmetParams& params, SolidHelmetResult& result)
{
    // Three points are the least that can span a rim. Each early return in this function leaves
    // volumeChecked false and a warning that tells why.
    if (trimline.ids.size() < 3) {
        result.warnings.emplace_back("Hacim kapısı denetlenmedi: trimline yok");
        return;
    }
    // The plane normal runs from the middle of the rim to the area centroid of the liner; for a
    // cap that is the direction from the opening to the crown. No fixed axis is assumed, so the
    // helmet may lie in space at any angle.
    const Point3 p0 = loopCentroid(trimline.points);
    const Point3 g = areaCentroid(liner);
    Point3 n {g[0] - p0[0], g[1] - p0[1], g[2] - p0[2]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    n = length < 1e-12 ? Point3 {0.0, 0.0, 0.0} : Point3 {n[0] / length, n[1] / length, n[2] / length};
    // After the step above the vector has length 0 or 1, so 0.5 separates the two cases. Zero
    // means both centroids coincide and no direction can be told.
    if (std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]) < 0.5) {
        result.warnings.emplace_back("Hacim kapısı denetlenmedi: referans düzlemi belirlenemedi");
        return;
    }
    // Height of the highest rim point along the normal, measured from the rim centroid. The start
    // value is always replaced, since there are at least three points.
    double h = -1e99;
    for (const Point3& p : trimline.points)
        h = std::max(h, (p[0] - p0[0]) * n[0] + (p[1] - p0[1]) * n[1] + (p[2] - p0[2]) * n[2]);
    // Starting from the highest rim point puts the whole rim below the plane, even when it is
    // wavy. If that point is 6 mm above the centroid and the parameter is 2 mm, the plane lies 8
    // mm from the centroid.
    const double offset = std::max(params.referencePlaneOffsetMm, 0.0) + h;
    // Stored before the volumes are computed, so the plane can be read from the result even when
    // the gate gives up later.
    for (int k = 0; k < 3; ++k) {
        result.referencePlaneOrigin[k] = p0[k] + offset * n[k];
        result.referencePlaneNormal[k] = n[k];
    }
    const double* q = result.referencePlaneOrigin.data();

    int open = -1;
    // The call reports the edges left open through its last argument. A volume is only accepted
    // when that count is 0, since an unclosed surface does not enclose one.
    result.innerVolumeCc = clippedVolumeCc(cavityOf(inner, result), q, n.data(), open);
    if (open != 0 || result.innerVolumeCc <= 0.0) {
        result.warnings.push_back("Hacim kapısı denetlenmedi: kavite referans düzlemde kapanmadı ("
            + std::to_string(open) + " sınır kenarı)");
        return;
    }
    // Tested after the cavity, so innerVolumeCc is filled in even without a head scan.
    if (!head || head->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Hacim kapısı denetlenmedi: kafa taraması yok");
        return;
    }
    // The same plane cuts the head and the cavity, which makes the two volumes comparable. The
    // head must therefore be in the liner's coordinates.
    result.headVolumeCc = clippedVolumeCc(head, q, n.data(), open);
    if (open != 0 || result.headVolumeCc <= 0.0) {
        result.warnings.push_back("Hacim kapısı denetlenmedi: kafa taraması referans düzlemde kapanmadı ("
            + std::to_string(open) + " sınır kenarı)");
        return;
    }
    // A given allowance wins over the estimate, and 0 is a valid one meaning no growth. Only a
    // negative value falls through to the circumference.
    if (params.threeWeekGrowthCc >= 0.0) {
        result.growthAllowanceCc = params.threeWeekGrowthCc;
    } else if (params.headCircumferenceCm > 0.0) {
        result.growthAllowanceCc = estimatedThreeWeekGrowthCc(result.headVolumeCc, params.headCircumferenceCm);
        result.growthEstimated = true;
    } else {
        result.warnings.emplace_back(
            "Hacim kapısı denetlenmedi: ΔV_3hafta verilmedi (threeWeekGrowthCc < 0, headCircumferenceCm = 0)");
        return;
    }
    result.requiredVolumeCc = result.headVolumeCc + result.growthAllowanceCc;
    // Set only here, after every early return, so volumeOk has a meaning only when this flag is
    // true.
    result.volumeChecked = true;
    // The 1e-6 cc slack keeps rounding from failing a cavity that holds exactly the required
    // volume.
    result.volumeOk = result.innerVolumeCc + 1e-6 >= result.requiredVolumeCc;
    if (!result.volumeOk)
        result.warnings.push_back("İç hacim kuralı ihlali: V_kask_iç " + mm(result.innerVolumeCc)
            + " cc < V_kafa + ΔV_3hafta " + mm(result.requiredVolumeCc) + " cc");
}

} // namespace

// Raising the crown to at least the rim value means the wall never gets thinner away from the
// trimline: a rim of 5 and a wall of 4 give 5 everywhere. With 3, 4 and a 25 mm transition, a
// point 12.5 mm away is halfway and gets 3.5 mm. The lower limit on the transition prevents a
// division by zero.
double wallAtTrimlineDistance(const SolidHelmetParams& params, double distanceMm)
{
    const double rim = std::max(params.rimWallMm, 0.0);
    const double crown = std::max(params.wallMm, rim);
    const double transition = std::max(params.thicknessTransitionMm, 0.001);
    return rim + (crown - rim) * smoothstep(distanceMm / transition);
}

// For V proportional to C³ the first-order change is dV = 3·V·dC/C. A 1200 cc head of 40 cm gives
// 3 · 1200 · 0.69 / 40, about 62 cc. The negated test also turns a NaN circumference into 0.
double estimatedThreeWeekGrowthCc(double headVolumeCc, double headCircumferenceCm)
{
    if (!(headCircumferenceCm > 0.0))
        return 0.0;
    return 3.0 * headVolumeCc * kThreeWeekCircumferenceGrowthCm / headCircumferenceCm;
}

namespace {

/// A warning line for a liner or head that cannot be worked on or a parameter
/// that is not a number or infinite; empty when everything is usable.
std::string refusedInput(vtkPolyData* innerLiner, vtkPolyData* head, const SolidHelmetParams& p)
{
    if (std::string refusal = helmet::unusableGeometryWarning(innerLiner, "innerLinerMesh"); !refusal.empty())
        return refusal;
    if (std::string refusal = helmet::unusableGeometryWarning(head, "Kafa taraması"); !refusal.empty())
        return refusal;
    // Lists each floating-point field of the parameters, with the name the warning shows. A new
    // double parameter needs its own entry here, otherwise NaN or infinity would reach the
    // geometry code.
    const std::pair<const char*, double> values[] = {{"wallMm", p.wallMm}, {"rimWallMm", p.rimWallMm},
        {"thicknessTransitionMm", p.thicknessTransitionMm}, {"minWallTargetMm", p.minWallTargetMm},
        {"flareAngleDeg", p.flareAngleDeg}, {"flareLipMm", p.flareLipMm}, {"flareBlendMm", p.flareBlendMm},
        {"rimRounding", p.rimRounding}, {"threeWeekGrowthCc", p.threeWeekGrowthCc},
        {"headCircumferenceCm", p.headCircumferenceCm}, {"referencePlaneOffsetMm", p.referencePlaneOffsetMm}};
    // Stops at the first bad value, so one warning is given even when several parameters are
    // unusable.
    for (const auto& [name, value] : values) {
        if (!std::isfinite(value))
            return helmet::invalidParameterWarning(name);
    }
    return {};
}

} // namespace

SolidHelmetResult SolidHelmetBuilder::build(vtkPolyData* innerLiner, vtkPolyData* head, const SolidHelmetParams& params)
{
    SolidHelmetResult result;
    // Handled before the general input check, so a null or empty liner gets its own warning.
    if (!innerLiner || innerLiner->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Boş innerLinerMesh");
        return result;
    }
    if (std::string refusal = refusedInput(innerLiner, head, params); !refusal.empty()) {
        result.warnings.push_back(std::move(refusal));
        return result;
    }
    vtkSmartPointer<vtkPolyData> liner = cleanedTriangles(innerLiner);
    if (liner->GetNumberOfCells() == 0) {
        result.warnings.emplace_back("innerLinerMesh üçgen içermiyor");
        return result;
    }

    // The ids found here index this cleaned liner, not the caller's mesh.
    TrimlineLoop trimline = extractTrimlineLoop(liner);
    result.trimlinePerimeterMm = trimline.perimeterMm;
    result.boundaryLoopCount = trimline.loopCount;
    const bool hasTrimline = trimline.ids.size() >= 3;
    std::unique_ptr<SolidTrimlineField> field;
    if (hasTrimline) {
        // The flare moves the rim points, so it has to run before the distance field is built from
        // them; otherwise distances would refer to the old rim.
        flareRim(liner, trimline, params, result);
        // With the defaults the second argument is max(8 + 3, 25) + 2 = 27 mm, so it exceeds both
        // the flare band and the thickness transition.
        field = std::make_unique<SolidTrimlineField>(
            trimline.points, std::max(params.flareLipMm + params.flareBlendMm, params.thicknessTransitionMm) + 2.0);
        // A null field is the signal for constant thickness further down, both for the offset and
        // for the measurement.
        if (!field->hasLines())
            field.reset();
    } else {
        result.warnings.emplace_back(
            "Trimline döngüsü bulunamadı (kapalı ya da bozuk giriş): flare atlandı, kalınlık sabit tepe değeri");
    }

    const double crown = wallAtTrimlineDistance(params, 1e300); // beyond any transition
    volume::pipeline::VolumeBuildInput input {.surface = liner, .thickness = crown, .parallelField = false,
        .orientOutward = true};
    // The lambda holds references to params and field, so both must outlive the offset call below.
    // Field must not be reset in between.
    if (field)
        input.thicknessField = [&](const double* p) { return wallAtTrimlineDistance(params, field->distance(p)); };
    const volume::pipeline::VolumeBuildResult offset = volume::pipeline::VolumeBuilder::build(input);
    if (!offset.inner || !offset.outer || offset.inner->GetNumberOfPoints() == 0
        || offset.outer->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Değişken kalınlık ofseti başarısız");
        return result;
    }
    // From here on a failure still hands back what has been built: the liner and outer surface
    // stay in the result even if the rim cannot be closed.
    result.liner = liner;
    result.outerSurface = offset.outer;
    measureWall(offset.inner, offset.outer, field.get(), params, result);

    // Any rimMode other than 1 is passed on as 0.
    auto solid = volume::pipeline::VolumeBuilder::closeRim(offset.inner, offset.outer,
        std::clamp(params.rimRows, 1, volume::pipeline::kMaxRimRows), params.rimMode == 1 ? 1 : 0,
        params.rimRounding < 0.0 ? 0.55 : params.rimRounding);
    if (!solid || solid->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back("Kapalı katı kabuk üretilemedi");
        return result;
    }
    result.solid = solid;
    checkSolid(solid, params, result);

    // Only a closed manifold solid is measured across its rim; otherwise the final rim figures
    // keep −1.
    if (result.watertight && result.manifold) {
        // The rim is searched again on the inner offset surface, because the ids have to index
        // that mesh and the earlier ones belong to the liner.
        const TrimlineLoop innerRim = extractTrimlineLoop(offset.inner);
        if (innerRim.ids.size() >= 3) {
            const TrimlineWallMeasurement rim = measureTrimlineWall(solid, offset.inner, offset.outer, innerRim.ids);
            if (rim.medianMm > 0.0) {
                result.finalTrimlineWallMedianMm = rim.medianMm;
                result.finalTrimlineWallMinMm = rim.minimumMm;
                // Uses the same 0.1 mm grace as the general wall check: with a target of 3.0 a
                // median of 2.8 warns and 2.95 does not. This warning changes neither minWallOk
                // nor ok.
                if (params.minWallTargetMm > rim.medianMm + 0.1)
                    result.warnings.push_back("Trimline duvarı hedefin altında (nihai katıda ölçüldü): "
                        + mm(rim.medianMm) + " mm < " + mm(params.minWallTargetMm) + " mm");
            }
        }
    }

    // Runs even if the solid failed its checks, and its verdict stays separate from ok. It needs
    // the trimline points as re-read after the flare, so that they match the liner passed along.
    volumeGate(liner, offset.inner, head, trimline, params, result);
    return result;
}

} // namespace helmet::shell
