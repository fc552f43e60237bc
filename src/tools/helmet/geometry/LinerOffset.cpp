#include "tools/helmet/geometry/LinerOffset.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/NormalsOverARadius.h"
#include "tools/geom/Vec3Math.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <utility>
#include <vector>

namespace {

using geom::vec3::Vec3;

/// The offset field changes by at most this much (mm) per millimetre along
/// the surface's edges. A field taken point by point jumped by up to ten edge
/// lengths between neighbours (the concave clamp from each point's own k2,
/// the contact floor from each point's own scan distance) and such steps
/// turned the narrow faces beside them over; half an edge turns none.
constexpr double kOffsetSlope = 0.5;

/// The offset directions are the point normals averaged over the farthest
/// offset (mm, foam included), at least kMinDirectionRadiusMm and at most
/// kMaxDirectionRadiusMm: raw point normals of a scan-like target turn by up
/// to 34 degrees between neighbours and cross within a few millimetres,
/// normals averaged over the distance they carry a point do not cross before
/// it. Past a third of a head's width they would stop following its shape.
constexpr double kMinDirectionRadiusMm = 2.0;
constexpr double kMaxDirectionRadiusMm = 30.0;

/// The surface's own normal is taken as the point normals averaged over this
/// radius (mm): wider than a scanner's noise, narrower than the head's shape.
constexpr double kLocalNormalRadiusMm = 2.0;

/// Along a direction leaning from the surface's normal the move is lengthened
/// by 1 / cosine so that the distance from the surface is the one asked; the
/// cosine is taken as at least this (the move at most 1.25 times as long).
constexpr double kMinDirectionCosine = 0.8;

/// The VTK API reads meshes through non-const pointers; nothing here writes them.
vtkPolyData* readOnly(const vtkPolyData* mesh)
{
    return const_cast<vtkPolyData*>(mesh);
}

/// Point i's neighbours along the polygons' sides: to[start[i] .. start[i + 1]),
/// each side once per polygon using it.
struct SideNeighbours {
    std::vector<std::size_t> start;
    std::vector<std::size_t> to;
};

SideNeighbours sideNeighbours(vtkPolyData* mesh)
{
    const auto n = static_cast<std::size_t>(mesh->GetNumberOfPoints());
    std::vector<std::pair<std::size_t, std::size_t>> sides;
    vtkCellArray* polys = mesh->GetPolys();
    if (polys) {
        const vtkIdType* ids = nullptr;
        vtkIdType count = 0;
        for (polys->InitTraversal(); polys->GetNextCell(count, ids);) {
            for (vtkIdType k = 0; k < count; ++k) {
                const vtkIdType a = ids[k];
                const vtkIdType b = ids[(k + 1) % count];
                if (a == b || a < 0 || b < 0 || static_cast<std::size_t>(a) >= n || static_cast<std::size_t>(b) >= n)
                    continue;
                sides.emplace_back(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
                sides.emplace_back(static_cast<std::size_t>(b), static_cast<std::size_t>(a));
            }
        }
    }
    SideNeighbours out;
    out.start.assign(n + 1, 0);
    for (const auto& side : sides)
        ++out.start[side.first + 1];
    for (std::size_t i = 0; i < n; ++i)
        out.start[i + 1] += out.start[i];
    out.to.resize(sides.size());
    std::vector<std::size_t> fill(out.start.begin(), out.start.end() - 1);
    for (const auto& side : sides)
        out.to[fill[side.first]++] = side.second;
    return out;
}

/// The smallest field at or above `asked` that changes by at most
/// `slope` × length along every side: max over j of asked[j] - slope × (the
/// shortest path from j along the sides). Exact, by a Dijkstra sweep from the
/// largest values down; ties go to the lower point id, so the field does not
/// depend on anything but its input.
std::vector<double> rateLimitedFromBelow(const std::vector<double>& asked, const SideNeighbours& sides,
    const std::vector<Vec3>& at, double slope)
{
    std::vector<double> field = asked;
    using Entry = std::pair<double, std::size_t>;
    const auto lower = [](const Entry& a, const Entry& b) {
        return a.first < b.first || (a.first == b.first && a.second > b.second);
    };
    std::priority_queue<Entry, std::vector<Entry>, decltype(lower)> open(lower);
    for (std::size_t i = 0; i < field.size(); ++i)
        open.emplace(field[i], i);
    while (!open.empty()) {
        const auto [value, i] = open.top();
        open.pop();
        if (value < field[i])
            continue;
        for (std::size_t s = sides.start[i]; s < sides.start[i + 1]; ++s) {
            const std::size_t j = sides.to[s];
            const double reach = value - slope * geom::vec3::distance(at[i], at[j]);
            if (reach > field[j]) {
                field[j] = reach;
                open.emplace(reach, j);
            }
        }
    }
    return field;
}

std::vector<Vec3> pointsOf(vtkPolyData* mesh)
{
    std::vector<Vec3> at(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    for (std::size_t i = 0; i < at.size(); ++i)
        mesh->GetPoint(static_cast<vtkIdType>(i), at[i].data());
    return at;
}

std::vector<Vec3> tuplesOf(vtkDataArray* array)
{
    std::vector<Vec3> out(static_cast<std::size_t>(array->GetNumberOfTuples()));
    for (std::size_t i = 0; i < out.size(); ++i)
        array->GetTuple(static_cast<vtkIdType>(i), out[i].data());
    return out;
}

/// What each point's safeguards ask for: the clearance, at least the minimum,
/// at most the concave cap of its own k2 (but never below the minimum), at
/// least the contact floor above the scan. Counts the clamped and floored
/// points into `result`.
std::vector<double> askedClearance(vtkIdType n, vtkFloatArray* clearance, vtkFloatArray* k2,
    const std::vector<double>& scanDistance, const LinerOffsetOptions& options, LinerOffsetResult& result)
{
    std::vector<double> asked(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double c = i < clearance->GetNumberOfTuples() ? clearance->GetValue(i) : 0.0;
        double x = c > options.minClearanceMm ? c : options.minClearanceMm; // NaN gets the minimum
        if (k2 && i < k2->GetNumberOfTuples() && k2->GetValue(i) < 0.0f) {
            const double cap = options.concaveFactor / std::abs(static_cast<double>(k2->GetValue(i)));
            if (x > cap) {
                x = cap;
                ++result.concaveClampedCount;
            }
        }
        x = std::max(x, options.minClearanceMm);
        if (result.contactFloorApplied && k < scanDistance.size()) {
            const double floor = options.contactFloorMm - scanDistance[k];
            if (floor > x) {
                x = floor;
                ++result.contactFloorCount;
            }
        }
        asked[k] = x;
    }
    return asked;
}

} // namespace

vtkSmartPointer<vtkPolyData> offsetAlongNormals(const vtkPolyData* mesh, vtkDataArray* normals,
    const std::vector<double>& offsets)
{
    if (!mesh || !normals)
        return nullptr;
    vtkPolyData* source = readOnly(mesh);
    const vtkIdType n = source->GetNumberOfPoints();
    if (normals->GetNumberOfTuples() < n || normals->GetNumberOfComponents() != 3)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(source);
    vtkPoints* points = out->GetPoints();
    if (!points)
        return out;
    for (vtkIdType i = 0; i < n; ++i) {
        const double offset = static_cast<std::size_t>(i) < offsets.size() ? offsets[static_cast<std::size_t>(i)] : 0.0;
        double p[3], nv[3];
        points->GetPoint(i, p);
        normals->GetTuple(i, nv);
        points->SetPoint(i, p[0] + offset * nv[0], p[1] + offset * nv[1], p[2] + offset * nv[2]);
    }
    points->Modified();
    return out;
}

LinerOffsetResult computeLinerOffset(const vtkPolyData* targetIn, const LinerOffsetOptions& options,
    const vtkPolyData* scanIn)
{
    LinerOffsetResult result;
    vtkPolyData* target = readOnly(targetIn);
    if (!target || target->GetNumberOfPoints() == 0)
        return result;
    for (const auto& [mesh, what] : {std::pair {targetIn, "Hedef kafa"}, {scanIn, "Tarama"}}) {
        if (std::string refusal = helmet::unusableGeometryWarning(mesh, what); !refusal.empty()) {
            result.warnings.push_back(std::move(refusal));
            return result;
        }
    }
    for (const auto& [name, value] :
        {std::pair {"foamMm", options.foamMm}, {"concaveFactor", options.concaveFactor},
            {"minClearanceMm", options.minClearanceMm}, {"contactFloorMm", options.contactFloorMm}}) {
        if (!std::isfinite(value)) {
            result.warnings.push_back(helmet::invalidParameterWarning(name));
            return result;
        }
    }
    // A negative foam would put the shell inside the liner, a negative
    // clearance or floor the liner inside the head.
    for (const auto& [name, value] : {std::pair {"foamMm", options.foamMm},
             {"minClearanceMm", options.minClearanceMm}, {"contactFloorMm", options.contactFloorMm}}) {
        if (value < 0.0) {
            result.warnings.push_back(std::string(name) + ": negatif olamaz — işlem yapılmadı");
            return result;
        }
    }
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    if (!clearance) {
        result.warnings.emplace_back("helmetClearanceMm dizisi yok — ofset yapilamadi.");
        return result;
    }
    auto* k2 = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("curvatureK2"));
    if (!k2)
        result.warnings.emplace_back("curvatureK2 yok — konkav klamp atlandi (yalniz global test guvence).");
    // The normals filter reads its input only; run it on a shallow copy so the
    // target's own pipeline information is never touched.
    auto view = vtkSmartPointer<vtkPolyData>::New();
    view->ShallowCopy(target);
    vtkSmartPointer<vtkFloatArray> normals = outwardUnitPointNormals(view);
    const vtkIdType n = target->GetNumberOfPoints();
    if (!normals || normals->GetNumberOfTuples() != n) {
        result.warnings.emplace_back("Normal hesabi basarisiz.");
        return result;
    }
    vtkPolyData* scan = readOnly(scanIn);
    std::vector<double> scanDistance;
    if (scan && scan->GetNumberOfPoints() > 0) {
        scanDistance = helmet::validation::signedPointSurfaceDistances(target, scan);
        result.contactFloorApplied = true;
    } else if (scan) {
        result.warnings.emplace_back("Tarama bos — liner temas tabani uygulanamadi.");
    }

    const std::vector<double> asked = askedClearance(n, clearance, k2, scanDistance, options, result);
    const std::vector<Vec3> at = pointsOf(target);
    const std::vector<double> liner = rateLimitedFromBelow(asked, sideNeighbours(target), at, kOffsetSlope);
    double farthest = 0.0;
    for (std::size_t k = 0; k < liner.size(); ++k) {
        const double raise = liner[k] - asked[k];
        if (raise > 0.0) {
            ++result.raisedCount;
            result.maxRaiseMm = std::max(result.maxRaiseMm, raise);
        }
        farthest = std::max(farthest, liner[k] + options.foamMm);
    }

    // Directions: the raw normals averaged over the farthest offset (one
    // point of each cube of a quarter radius keeps that cheap); the surface's
    // own normal over a couple of millimetres for the lengthening.
    const std::vector<Vec3> raw = tuplesOf(normals);
    std::vector<std::size_t> all(at.size());
    for (std::size_t k = 0; k < all.size(); ++k)
        all[k] = k;
    const double radius = std::clamp(farthest, kMinDirectionRadiusMm, kMaxDirectionRadiusMm);
    const std::vector<Vec3> direction = geom::normalsOverARadius(at, all, radius, radius / 4.0, raw);
    const std::vector<Vec3> local = geom::normalsOverARadius(at, all, kLocalNormalRadiusMm, 0.0, raw);
    auto directions = vtkSmartPointer<vtkDoubleArray>::New();
    directions->SetNumberOfComponents(3);
    directions->SetNumberOfTuples(n);
    std::vector<double> linerOffset(at.size()), shellOffset(at.size());
    for (std::size_t k = 0; k < at.size(); ++k) {
        directions->SetTuple(static_cast<vtkIdType>(k), direction[k].data());
        const double lengthen
            = 1.0 / std::max(kMinDirectionCosine, std::min(1.0, geom::vec3::dot(direction[k], local[k])));
        linerOffset[k] = liner[k] * lengthen;
        shellOffset[k] = (liner[k] + options.foamMm) * lengthen;
    }
    result.liner = offsetAlongNormals(target, directions, linerOffset);
    result.shellInner = offsetAlongNormals(target, directions, shellOffset);
    result.ok = result.liner && result.shellInner;
    return result;
}
