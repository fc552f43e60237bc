#include "tools/volume/AnchorExtensionFusion.h"

#include "scene/GeometryInputChecks.h"
#include "scene/ProductMeshCheck.h"
#include "tools/geom/BoundaryLoops.h"
#include "tools/geom/FilterCancel.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeBuilderDetail.h"
#include "tools/volume/VolumeCompositionStrategy.h"

#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>
#include <vector>

namespace volume {
namespace {

using pipeline::builder_detail::Vec;
namespace detail = pipeline::builder_detail;

/// How far the lowest ring of a plug is drawn into its block (mm, inward and down) ...
constexpr double kIntoBlockMm = 0.5;
/// ... from a ring this far above the block's top (mm).
constexpr double kAboveBlockMm = 0.01;
/// The cavity cutter reaches this far above the highest plug point (mm) ...
constexpr double kCutterAbovePlugsMm = 10.0;
/// ... and each of its rims is closed by a cone rising this far into the cavity (mm).
constexpr double kCutterCapRiseMm = 5.0;
/// Share of the mean wall by which the cavity cutter lies outside the limb:
/// well inside the wall material, also where a graded wall is thinner.
constexpr double kCutterWallShare = 0.35;

Vec pointOf(vtkPoints* points, vtkIdType id)
{
    Vec p;
    points->GetPoint(id, p.data());
    return p;
}

/// The polygons of `mesh` as id lists (polys only).
std::vector<std::vector<vtkIdType>> polygonsOf(vtkPolyData* mesh)
{
    std::vector<std::vector<vtkIdType>> out;
    out.reserve(static_cast<std::size_t>(mesh->GetNumberOfPolys()));
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* polys = mesh->GetPolys();
    for (polys->InitTraversal(); polys->GetNextCell(count, ids);)
        if (count >= 3)
            out.emplace_back(ids, ids + count);
    return out;
}

/// A polydata of `polygons` over the points of `source` they use, in order of first use.
vtkSmartPointer<vtkPolyData> compactPart(
    vtkPolyData* source, const std::vector<std::vector<vtkIdType>>& polygons)
{
    std::vector<vtkIdType> local(static_cast<std::size_t>(source->GetNumberOfPoints()), -1);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> mapped;
    for (const auto& polygon : polygons) {
        mapped.clear();
        for (const vtkIdType id : polygon) {
            vtkIdType& out = local[static_cast<std::size_t>(id)];
            if (out < 0)
                out = points->InsertNextPoint(source->GetPoint(id));
            mapped.push_back(out);
        }
        cells->InsertNextCell(static_cast<vtkIdType>(mapped.size()), mapped.data());
    }
    auto part = vtkSmartPointer<vtkPolyData>::New();
    part->SetPoints(points);
    part->SetPolys(cells);
    return part;
}

/// The face-connected parts of `mesh` (polygons sharing points), each with its own points.
std::vector<vtkSmartPointer<vtkPolyData>> connectedParts(vtkPolyData* mesh)
{
    const std::vector<std::vector<vtkIdType>> polygons = polygonsOf(mesh);
    std::vector<vtkIdType> parent(static_cast<std::size_t>(mesh->GetNumberOfPoints()));
    std::iota(parent.begin(), parent.end(), vtkIdType {0});
    const auto root = [&parent](vtkIdType v) {
        while (parent[static_cast<std::size_t>(v)] != v)
            v = parent[static_cast<std::size_t>(v)]
                = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(v)])];
        return v;
    };
    for (const auto& polygon : polygons)
        for (std::size_t k = 1; k < polygon.size(); ++k)
            parent[static_cast<std::size_t>(root(polygon[k]))] = root(polygon[0]);
    std::vector<int> partOfRoot(parent.size(), -1);
    std::vector<std::vector<std::vector<vtkIdType>>> grouped;
    for (const auto& polygon : polygons) {
        int& part = partOfRoot[static_cast<std::size_t>(root(polygon[0]))];
        if (part < 0) {
            part = static_cast<int>(grouped.size());
            grouped.emplace_back();
        }
        grouped[static_cast<std::size_t>(part)].push_back(polygon);
    }
    std::vector<vtkSmartPointer<vtkPolyData>> parts;
    for (const auto& group : grouped)
        parts.push_back(compactPart(mesh, group));
    return parts;
}

Vec centroidOf(vtkPoints* points, const std::vector<vtkIdType>& loop)
{
    Vec c {0.0, 0.0, 0.0};
    for (const vtkIdType id : loop)
        c = detail::add(c, pointOf(points, id));
    return detail::scale(c, 1.0 / static_cast<double>(loop.size()));
}

/// Closes `loop` of `mesh` by a fan to `apex` (a new point).
void capLoop(vtkPolyData* mesh, const std::vector<vtkIdType>& loop, const Vec& apex)
{
    const vtkIdType tip = mesh->GetPoints()->InsertNextPoint(apex.data());
    vtkCellArray* polys = mesh->GetPolys();
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const vtkIdType tri[3] = {loop[k], loop[(k + 1) % loop.size()], tip};
        polys->InsertNextCell(3, tri);
    }
    polys->Modified();
    mesh->Modified();
}

/// The connection shell closed into a plug; null when its rim is not two closed loops.
vtkSmartPointer<vtkPolyData> plugOf(vtkPolyData* shell)
{
    const auto loops = geom::findBoundaryLoops(shell, false, 3);
    if (loops.size() != 2)
        return nullptr;
    vtkPoints* points = shell->GetPoints();
    const bool firstIsLower = centroidOf(points, loops[0])[2] < centroidOf(points, loops[1])[2];
    const std::vector<vtkIdType>& lower = firstIsLower ? loops[0] : loops[1];
    const std::vector<vtkIdType>& upper = firstIsLower ? loops[1] : loops[0];
    // The lowest ring lies on the block's top edges, where a Boolean would
    // meet them within round-off. It is drawn inward over the block's top,
    // just above it (the layer above it lies higher), and a new ring drops
    // from there into the block: that one crosses the top face upright.
    const Vec lowCentre = centroidOf(points, lower);
    std::vector<vtkIdType> dropped;
    dropped.reserve(lower.size());
    for (const vtkIdType id : lower) {
        Vec p = pointOf(points, id);
        const double dx = lowCentre[0] - p[0], dy = lowCentre[1] - p[1];
        const double len = std::hypot(dx, dy);
        const double step = len > 1e-9 ? std::min(kIntoBlockMm, 0.25 * len) / len : 0.0;
        p = {p[0] + dx * step, p[1] + dy * step, lowCentre[2]};
        points->SetPoint(id, p[0], p[1], p[2] + kAboveBlockMm);
        dropped.push_back(points->InsertNextPoint(p[0], p[1], p[2] - kIntoBlockMm));
    }
    vtkCellArray* polys = shell->GetPolys();
    for (std::size_t k = 0; k < lower.size(); ++k) {
        const std::size_t next = (k + 1) % lower.size();
        const vtkIdType a[3] = {lower[k], lower[next], dropped[next]};
        const vtkIdType b[3] = {lower[k], dropped[next], dropped[k]};
        polys->InsertNextCell(3, a);
        polys->InsertNextCell(3, b);
    }
    points->Modified();
    capLoop(shell, dropped, centroidOf(points, dropped));
    capLoop(shell, upper, centroidOf(points, upper));
    return shell;
}

/// Area of the polygons of `mesh` (fan triangles), mm^2.
double surfaceArea(vtkPolyData* mesh)
{
    double area = 0.0;
    vtkPoints* points = mesh->GetPoints();
    for (const auto& polygon : polygonsOf(mesh))
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
            area += detail::triangleArea(
                pointOf(points, polygon[0]), pointOf(points, polygon[k]), pointOf(points, polygon[k + 1]));
    return area;
}

/// Enclosed volume of a closed, consistently oriented mesh, mm^3 (unsigned).
double enclosedVolume(vtkPolyData* mesh)
{
    double six = 0.0;
    vtkPoints* points = mesh->GetPoints();
    for (const auto& polygon : polygonsOf(mesh)) {
        const Vec a = pointOf(points, polygon[0]);
        for (std::size_t k = 1; k + 1 < polygon.size(); ++k)
            six += detail::dot(
                a, detail::cross(pointOf(points, polygon[k]), pointOf(points, polygon[k + 1])));
    }
    return std::abs(six) / 6.0;
}

/// The closed solid cut out of the plugs and blocks: the limb below `zTop`,
/// offset outward by `offsetMm`, each rim closed by a cone rising into the
/// cavity. Null when that part of the limb does not end in one or two loops.
vtkSmartPointer<vtkPolyData> cavityCutter(vtkPolyData* limb, double zTop, double offsetMm)
{
    std::vector<std::vector<vtkIdType>> below;
    vtkPoints* limbPoints = limb->GetPoints();
    for (auto& polygon : polygonsOf(limb))
        if (std::all_of(polygon.begin(), polygon.end(),
                [&](vtkIdType id) { return limbPoints->GetPoint(id)[2] <= zTop; }))
            below.push_back(std::move(polygon));
    if (below.empty())
        return nullptr;
    vtkSmartPointer<vtkPolyData> cup = compactPart(limb, below);

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(cup);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOff();
    normals->NonManifoldTraversalOff();
    normals->Update();
    vtkDataArray* n = normals->GetOutput()->GetPointData()->GetNormals();
    if (!n || normals->GetOutput()->GetNumberOfPoints() != cup->GetNumberOfPoints())
        return nullptr;
    vtkPoints* points = cup->GetPoints();
    const vtkIdType count = cup->GetNumberOfPoints();
    Vec centre {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < count; ++i)
        centre = detail::add(centre, pointOf(points, i));
    centre = detail::scale(centre, 1.0 / static_cast<double>(count));
    // Outward is away from the cup's centre, whichever way its polygons run.
    double outward = 0.0;
    for (vtkIdType i = 0; i < count; ++i) {
        const Vec normal {n->GetComponent(i, 0), n->GetComponent(i, 1), n->GetComponent(i, 2)};
        outward += detail::dot(normal, detail::sub(pointOf(points, i), centre));
    }
    const double signedOffset = outward < 0.0 ? -offsetMm : offsetMm;
    auto moved = vtkSmartPointer<vtkPoints>::New();
    moved->SetDataTypeToDouble();
    moved->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i) {
        const Vec p = pointOf(points, i);
        moved->SetPoint(i, p[0] + signedOffset * n->GetComponent(i, 0),
            p[1] + signedOffset * n->GetComponent(i, 1), p[2] + signedOffset * n->GetComponent(i, 2));
    }
    cup->SetPoints(moved);

    const auto loops = geom::findBoundaryLoops(cup, false, 3);
    if (loops.empty() || loops.size() > 2)
        return nullptr;
    for (const auto& loop : loops) {
        Vec apex = centroidOf(moved, loop);
        apex[2] += kCutterCapRiseMm;
        capLoop(cup, loop, apex);
    }
    return cup;
}

bool usableMesh(vtkPolyData* mesh)
{
    return mesh && mesh->GetNumberOfPolys() > 0 && geom::pointsUsable(mesh);
}

AnchorFusionResult fuse(vtkPolyData* wall, vtkPolyData* extension, const AnchorFusionParams& params)
{
    AnchorFusionResult out;
    const auto stop = [&]() {
        out.cancelled = geom::cancelled(params.cancel);
        return out.cancelled;
    };
    std::vector<vtkSmartPointer<vtkPolyData>> plugs, blocks;
    double plugTop = -1e300;
    // The connection shell is one grid of shared points; a block may come
    // with a point per face corner (a cube source), so its faces are only
    // joined by merging their coincident points, apart from the shell (whose
    // lowest ring may pass exactly through the block's top corners).
    std::vector<vtkPolyData*> pieces;
    std::vector<vtkSmartPointer<vtkPolyData>> parts = connectedParts(extension);
    for (vtkSmartPointer<vtkPolyData>& part : parts) {
        if (isClosedManifold(part)) {
            blocks.push_back(part);
        } else if (geom::findBoundaryLoops(part, false, 3).size() == 2) {
            vtkSmartPointer<vtkPolyData> plug = plugOf(part);
            double b[6];
            plug->GetBounds(b);
            plugTop = std::max(plugTop, b[5]);
            plugs.push_back(plug);
        } else {
            pieces.push_back(part);
        }
    }
    if (!pieces.empty()) {
        vtkSmartPointer<vtkPolyData> joined
            = detail::mergeCoincidentPoints(appendPolyDataList(pieces), params.cancel);
        if (stop())
            return out;
        for (vtkSmartPointer<vtkPolyData>& part : connectedParts(joined)) {
            if (!isClosedManifold(part)) {
                out.failure
                    = "anchor extension: a part that is neither a closed block nor a connection shell";
                return out;
            }
            blocks.push_back(part);
        }
    }
    if (plugs.empty()) { // blocks alone: the cutter reaches above them
        for (vtkPolyData* block : blocks) {
            double b[6];
            block->GetBounds(b);
            plugTop = std::max(plugTop, b[5]);
        }
    }
    const double limbArea = surfaceArea(params.limb);
    const double offset = kCutterWallShare * enclosedVolume(wall) / limbArea;
    if (!std::isfinite(offset) || offset <= 0.0) {
        out.failure = "anchor extension: no wall thickness to cut the cavity inside";
        return out;
    }
    vtkSmartPointer<vtkPolyData> cutter = cavityCutter(params.limb, plugTop + kCutterAbovePlugsMm, offset);
    if (!cutter) {
        out.failure = "anchor extension: the limb below the extension does not end in one or two rims";
        return out;
    }
    if (stop())
        return out;

    std::vector<vtkPolyData*> solids;
    for (const auto& plug : plugs)
        solids.push_back(plug);
    for (const auto& block : blocks)
        solids.push_back(block);
    if (solids.empty()) {
        out.failure = "anchor extension: nothing to join";
        return out;
    }
    vtkSmartPointer<vtkPolyData> joined
        = composeSolids(solids.front(), nullptr, {solids.begin() + 1, solids.end()}, params.cancel);
    if (!joined) {
        if (stop())
            return out;
        out.failure = "anchor extension: the plugs and blocks could not be united";
        return out;
    }
    if (stop())
        return out;
    vtkSmartPointer<vtkPolyData> outside = composeSolids(joined, cutter, {}, params.cancel);
    if (!outside) {
        if (stop())
            return out;
        out.failure = "anchor extension: the socket cavity could not be cut out of it";
        return out;
    }
    if (stop())
        return out;
    vtkSmartPointer<vtkPolyData> solid = composeSolids(wall, nullptr, {outside}, params.cancel);
    if (!solid) {
        if (stop())
            return out;
        out.failure = "anchor extension: it could not be united with the wall";
        return out;
    }
    // The union comes rid of its round-off slivers; a socket is only handed
    // on when it is the one product the export will accept.
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(solid, {.expectedParts = 1});
    if (!check.passed) {
        out.failure = "anchor extension: the joined socket is no clean solid (" + check.messageKey + ": "
            + check.detail + ")";
        return out;
    }
    if (stop())
        return out;
    out.solid = solid;
    return out;
}

} // namespace

AnchorFusionResult fuseAnchorExtension(
    vtkPolyData* wall, vtkPolyData* extension, const AnchorFusionParams& params)
{
    AnchorFusionResult out;
    if (!usableMesh(wall) || !isClosedManifold(wall)) {
        out.failure = "anchor extension: the wall is not a closed, usable shell";
        return out;
    }
    if (!usableMesh(extension) || !usableMesh(params.limb)) {
        out.failure = "anchor extension: the extension or the limb is empty or not usable";
        return out;
    }
    if (geom::cancelled(params.cancel)) {
        out.cancelled = true;
        return out;
    }
    try {
        return fuse(wall, extension, params);
    } catch (const std::exception& e) { // bad_alloc among others
        out.failure = std::string("anchor extension: ") + e.what();
        return out;
    }
}

} // namespace volume
