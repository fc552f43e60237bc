/*
 * Turns picked landmarks into a closed trim line on a mould mesh, in one of two ways. The AFO way
 * builds a seven-point polygon in a frame taken from the landmarks, samples its edges, relaxes the
 * samples onto the surface and resamples them to the wanted count. The leg way passes one landmark
 * to LegTrimLineService and adds a point on the distal side. Setters store the values they get,
 * and generate refuses unusable AFO ones later, so a bad setting shows up as a failed result with
 * a message.
 */
#include "tools/mould/MoldTrimLineStrategy.h"

#include "scene/GeometryInputChecks.h"
#include "scene/Lang.h"
#include "tools/geom/SurfaceCurves.h"
#include "tools/geom/Vec3Math.h"

#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>

namespace {

using geom::vec3::Vec3;

constexpr int kAfoEdgeSamples = 24;
constexpr int kAfoRelaxIterations = 40;
constexpr double kAfoRelaxBlend = 0.4;
constexpr double kAfoMinWidthMm = 20.0;
constexpr double kAfoTopHalfWidthFactor = 0.6;

std::string moldText(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// `v` normalised (zero below 1e-12), replaced by `fallback` when that is not a unit vector.
Vec3 unitOr(const Vec3& v, const Vec3& fallback)
{
    const Vec3 u = geom::vec3::normalized(v);
    // The squared length is either about 1 or exactly 0, so 0.5 tells the two apart whatever the
    // rounding.
    return geom::vec3::dot(u, u) < 0.5 ? fallback : u;
}

// Needs 10 points or more. Both generate methods call this first, so the mesh reads after it never
// meet a null pointer.
bool meshUsable(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPoints() > 9;
}

bool withinCoordinates(const Vec3& p)
{
    return std::all_of(p.begin(), p.end(),
        [](double v) { return geom::finiteInRange(v, -geom::kMaxCoordinateMm, geom::kMaxCoordinateMm); });
}

bool usableSettings(const AfoMoldSettings& s)
{
    // The count is tested apart from the lengths. setParameters raises small counts to 8 but lets
    // large ones through, so the upper limit takes effect here: 5000 is stored, then refused.
    const double lengths[] = {s.topDrop, s.anteriorShift, s.toeExtension, s.posteriorShift, s.strutHalfWidth};
    return s.controlPoints >= 3 && s.controlPoints <= kMaxAfoMoldControlPoints
        && std::all_of(std::begin(lengths), std::end(lengths),
            [](double v) { return geom::finiteInRange(v, -geom::kMaxExtentMm, geom::kMaxExtentMm); });
}

/// The AFO line through `polygon`, relaxed onto the checked mesh; `ok` when it has 3 or more finite points.
void afoMoldLine(MoldTrimLineResult& result, vtkPolyData* mesh,
    const std::array<std::array<double, 3>, 7>& polygon, int controlPoints)
{
    std::vector<geom::Point3> line;
    line.reserve(polygon.size() * kAfoEdgeSamples + 1);
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        const Vec3& a = polygon[i];
        const Vec3& b = polygon[(i + 1) % polygon.size()];
        // Stops one short of the far corner, which the next edge adds as its own j = 0; no corner
        // is doubled. Seven edges of 24 samples and the closing point make 169.
        for (int j = 0; j < kAfoEdgeSamples; ++j)
            line.push_back(
                geom::vec3::madd(a, static_cast<double>(j) / kAfoEdgeSamples, geom::vec3::sub(b, a)));
    }
    line.push_back(polygon[0]);
    geom::relaxClosedPolylineOnSurface(line, mesh, kAfoRelaxIterations, kAfoRelaxBlend);
    std::vector<geom::Point3> resampled = geom::resampleClosedPolyline(line, controlPoints);
    // Leaving early keeps `ok` false and `loops` empty, which generate turns into the failure
    // message.
    if (resampled.size() < 3 || !std::all_of(resampled.begin(), resampled.end(), withinCoordinates))
        return;
    result.loops.push_back(std::move(resampled));
    result.ok = true;
}

/// The centre of the face whose centre lies lowest along +Z; none without
/// faces. Faces only: a stray vertex, which no face uses, is never taken.
std::optional<Vec3> lowestFaceCentre(vtkPolyData* mesh)
{
    std::optional<Vec3> lowest;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys)
        return lowest;
    const vtkIdType* ids = nullptr;
    vtkIdType n = 0;
    for (polys->InitTraversal(); polys->GetNextCell(n, ids);) {
        if (n < 3)
            continue;
        Vec3 centre {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < n; ++k) {
            Vec3 p;
            mesh->GetPoint(ids[k], p.data());
            centre = geom::vec3::add(centre, p);
        }
        centre = geom::vec3::scale(centre, 1.0 / static_cast<double>(n));
        // The strict comparison keeps the first face on a tie: centre heights 5, 2, 2 give the
        // second face.
        if (!lowest || centre[2] < (*lowest)[2])
            lowest = centre;
    }
    return lowest;
}

} // namespace

std::array<std::array<double, 3>, 7> afoMoldControlPolygon(
    const std::vector<std::array<double, 3>>& lm, int type, const AfoMoldSettings& s)
{
    using namespace geom::vec3;
    const Vec3& medial = lm[0];
    const Vec3& lateral = lm[1];
    const Vec3& fibula = lm[2];
    const Vec3& mtp1 = lm[3];
    const Vec3& mtp5 = lm[4];
    const Vec3 ankle = scale(add(medial, lateral), 0.5);
    const Vec3 forefoot = scale(add(mtp1, mtp5), 0.5);
    const Vec3 up = unitOr(sub(fibula, ankle), {0, 0, 1});
    // Taking out the part along `up` makes the two axes perpendicular even when one malleolus sits
    // higher than the other.
    const Vec3 across = unitOr(rejectFrom(sub(lateral, medial), up), {1, 0, 0});
    Vec3 anterior = normalized(cross(up, across));
    // The cross product points forward on one leg and backward on the other, because medial to
    // lateral is mirrored. The forefoot settles the sign: with `up` +z and `across` +x the product
    // is +y, and a forefoot towards -y flips it.
    if (dot(sub(forefoot, ankle), anterior) < 0.0)
        anterior = scale(anterior, -1.0);

    Vec3 ankleMedial, ankleLateral;
    // Type 1 places both ankle points from the malleolar midpoint, by default 18 mm behind it and
    // 12 mm to either side, so the strut is 24 mm wide. Other types shift each malleolus forward
    // by itself.
    if (type == 1) {
        const Vec3 behind = madd(ankle, -s.posteriorShift, anterior);
        ankleMedial = madd(behind, -s.strutHalfWidth, across);
        ankleLateral = madd(behind, s.strutHalfWidth, across);
    } else {
        ankleMedial = madd(medial, s.anteriorShift, anterior);
        ankleLateral = madd(lateral, s.anteriorShift, anterior);
    }
    // The height is the fibular head's distance from the ankle along `up`, less the drop: 300 mm
    // with a drop of 20 puts the top edge 280 mm above the ankle.
    const Vec3 top = madd(ankle, dot(sub(fibula, ankle), up) - s.topDrop, up);
    // Also used as the backward shift of both top corners. Malleoli 70 mm apart give 42; malleoli
    // 10 mm apart count as 20 and give 12, so the top edge cannot collapse.
    const double half = kAfoTopHalfWidthFactor * std::max(distance(lateral, medial), kAfoMinWidthMm);
    // The order is a ring: across the top from medial to lateral, down the lateral side, round the
    // toes and up the medial side. afoMoldLine joins neighbours and the last corner to the first,
    // so a changed order would make the line cross itself.
    return {madd(madd(top, -half, across), -half, anterior), madd(madd(top, half, across), -half, anterior),
        ankleLateral, mtp5, madd(forefoot, s.toeExtension, anterior), mtp1, ankleMedial};
}

AfoMoldTrimLineStrategy::AfoMoldTrimLineStrategy(int type)
    : type_(type)
{
}

void AfoMoldTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    const std::size_t n = values.size();
    if (n > 0)
        settings_.topDrop = values[0];
    if (n > 1)
        settings_.anteriorShift = values[1];
    if (n > 2)
        settings_.toeExtension = values[2];
    if (n > 3 && std::isfinite(values[3])) { // a cast of NaN or 1e300 to int is undefined
        const int count = static_cast<int>(std::min(values[3], 1e9));
        settings_.controlPoints = count < 9 ? 8 : count;
    }
    if (n > 4)
        settings_.posteriorShift = values[4];
    if (n > 5)
        settings_.strutHalfWidth = values[5];
}

std::vector<std::string> AfoMoldTrimLineStrategy::referenceLabelKeys() const
{
    return {"ort_mold_ref_medial_malleolus", "ort_mold_ref_lateral_malleolus", "ort_mold_ref_fibula_head",
        "ort_mold_ref_mtp1", "ort_mold_ref_mtp5"};
}

MoldTrimLineResult AfoMoldTrimLineStrategy::generate(
    vtkPolyData* mesh, const std::vector<std::array<double, 3>>& landmarks)
{
    MoldTrimLineResult result;
    // afoMoldControlPolygon indexes the first five landmarks without a check, so a shorter list
    // has to stop here.
    if (!meshUsable(mesh) || landmarks.size() < 5) {
        result.message = moldText("ort_mold_trim_need_mesh_landmarks");
        return result;
    }
    if (!geom::pointsUsable(mesh) || !usableSettings(settings_)
        || !std::all_of(landmarks.begin(), landmarks.begin() + 5, withinCoordinates)) {
        result.message = moldText("ort_mold_trim_generate_failed");
        return result;
    }
    try {
        afoMoldLine(
            result, mesh, afoMoldControlPolygon(landmarks, type_, settings_), settings_.controlPoints);
    } catch (const std::exception&) { // bad_alloc in the surface locator
        // Drops anything written before the throw, so `ok` is false and the branch below supplies
        // the message.
        result = {};
    }
    if (!result.ok) {
        result.message = moldText("ort_mold_trim_generate_failed");
        return result;
    }
    result.message = Lang::tr("ort_mold_trim_generated_named").arg(QString::fromUtf8(name())).toStdString();
    return result;
}

void LegMoldTrimLineStrategy::setParameters(const std::vector<double>& values)
{
    applyLegTrimValues(params_, values);
}

MoldTrimLineResult LegMoldTrimLineStrategy::generate(
    vtkPolyData* mesh, const std::vector<std::array<double, 3>>& landmarks)
{
    MoldTrimLineResult result;
    if (!meshUsable(mesh)) {
        result.message = moldText("ort_mold_no_mesh");
        return result;
    }
    if (landmarks.empty()) {
        result.message = moldText("leg_lines_status_need_ref");
        return result;
    }
    LegTrimLineResult line = LegTrimLineService::generate(mesh, landmarks.front(), params_);
    if (!line.ok || line.points.size() <= 2) {
        result.message = moldText("ort_mold_trim_generate_failed");
        return result;
    }
    result.loops.push_back(std::move(line.points));
    // One loop, so at most one kept-side point, at the same index. A mesh without faces leaves the
    // list empty and the line still counts as generated.
    if (const std::optional<Vec3> distal = lowestFaceCentre(mesh))
        result.keptSides.push_back(*distal);
    result.ok = true;
    result.message = moldText("ort_mold_leg_trim_generated");
    return result;
}

std::unique_ptr<IMoldTrimLineStrategy> createMoldTrimLineStrategy(const std::string& workspaceName)
{
    // The workspace name gives type 0 only; a leaf spring has to be asked for through
    // createAfoMoldTrimLineStrategy(1).
    if (workspaceName == "AFO")
        return createAfoMoldTrimLineStrategy(0);
    if (workspaceName == "Lower Extremity")
        return std::make_unique<LegMoldTrimLineStrategy>();
    return nullptr;
}

std::unique_ptr<AfoMoldTrimLineStrategy> createAfoMoldTrimLineStrategy(int type)
{
    return std::make_unique<AfoMoldTrimLineStrategy>(type);
}
