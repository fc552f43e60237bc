// VolumeBuilder::closeRim: joins the two faces of a wall into one shell, with
// bulging rim strips (rim mode) or tapered edges and side walls (taper mode).
#include "tools/volume/VolumeBuilder.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/FilterCancel.h"
#include "tools/volume/VolumeBuilderDetail.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkWindowedSincPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <memory>
#include <set>

namespace volume::pipeline {
namespace {

using namespace builder_detail;

/// Side walls for the boundary edges no rim strip bridges, in the shell's
/// numbering (inner face 0..n-1, outer face n..2n-1).
void appendSideWalls(const std::vector<geom::DirectedEdge>& edges,
    const std::set<std::pair<vtkIdType, vtkIdType>>& bridged, vtkIdType n, vtkCellArray* cells)
{
    for (const auto& [from, to] : edges) {
        if (bridged.count({from, to}) != 0)
            continue;
        const vtkIdType a[3] = {to, from, from + n};
        const vtkIdType b[3] = {to, from + n, to + n};
        cells->InsertNextCell(3, a);
        cells->InsertNextCell(3, b);
    }
}

/// The inner face, the outer face, the strips and the walls in one mesh. The
/// strips and walls use the faces' own point ids, so they are joined to the
/// faces by construction; the merge afterwards joins whatever else coincides.
/// The positions are taken over: each copy goes as soon as the next phase has
/// what it needs, so the largest phases do not hold every earlier one.
vtkSmartPointer<vtkPolyData> assemble(vtkPolyData* innerFace, vtkPolyData* outerFace,
    std::vector<Vec>&& inner, std::vector<Vec>&& outer, RimStrips&& strips,
    const std::vector<geom::DirectedEdge>& edges, const std::set<std::pair<vtkIdType, vtkIdType>>& bridged,
    bool taper, const std::atomic<bool>* cancel)
{
    const auto n = static_cast<vtkIdType>(inner.size());
    std::vector<Vec> all = std::move(inner);
    all.insert(all.end(), outer.begin(), outer.end());
    std::vector<Vec>().swap(outer);
    all.insert(all.end(), strips.points.begin(), strips.points.end());
    std::vector<Vec>().swap(strips.points);
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> shifted;
    for (const auto& [face, offset] : {std::pair {innerFace, vtkIdType {0}}, std::pair {outerFace, n}}) {
        if (face->GetPolys() == nullptr)
            continue;
        auto it = vtk::TakeSmartPointer(face->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType k = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(k, ids);
            shifted.assign(ids, ids + k);
            for (auto& id : shifted)
                id += offset;
            cells->InsertNextCell(k, shifted.data());
        }
    }
    if (strips.triangles != nullptr)
        cells->Append(strips.triangles);
    strips.triangles = nullptr;
    appendSideWalls(edges, bridged, n, cells);
    auto shell = vtkSmartPointer<vtkPolyData>::New();
    writePoints(shell, all);
    std::vector<Vec>().swap(all);
    shell->SetPolys(cells);
    cells = nullptr;

    auto compact = VolumeBuilder::compactPoints(mergeCoincidentPoints(shell, cancel));
    shell = nullptr;
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    auto solid = VolumeBuilder::dropDegeneratePolygons(compact);
    compact = nullptr;
    if (solid->GetNumberOfPolys() == 0)
        return solid;

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(solid);
    normals->ComputePointNormalsOn();
    normals->ComputeCellNormalsOff();
    normals->SplittingOff();
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->NonManifoldTraversalOff();
    geom::abortWhenCancelled(normals, cancel);

    // In taper mode every point belongs to one of the two faces: the inner
    // face lies on the designed surface (a helmet target that touches the
    // head) and the outer face the set wall away from it. Smoothing the whole
    // thin shell would pull both a few tenths of a millimetre inward, into the
    // head and off the wall thickness, and the taper is smooth already.
    if (taper) {
        normals->Update();
        if (geom::cancelled(cancel))
            return vtkSmartPointer<vtkPolyData>::New();
        auto oriented = vtkSmartPointer<vtkPolyData>::New();
        oriented->ShallowCopy(normals->GetOutput());
        return oriented;
    }

    // The oriented shell alone goes on to the smoothing: the shell before the
    // normals and the normals filter are released first.
    normals->Update();
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    auto oriented = vtkSmartPointer<vtkPolyData>::New();
    oriented->ShallowCopy(normals->GetOutput());
    normals = nullptr;
    solid = nullptr;

    auto smooth = vtkSmartPointer<vtkWindowedSincPolyDataFilter>::New();
    smooth->SetInputData(oriented);
    smooth->SetNumberOfIterations(10);
    smooth->BoundarySmoothingOff();
    smooth->FeatureEdgeSmoothingOff();
    smooth->SetFeatureAngle(120.0);
    smooth->SetPassBand(0.5);
    smooth->NonManifoldSmoothingOn();
    smooth->NormalizeCoordinatesOn();
    geom::abortWhenCancelled(smooth, cancel);
    smooth->Update();
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();

    // The filters are local, so their output is shared with nobody.
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->ShallowCopy(smooth->GetOutput());
    return result;
}

/// closeRim after its entry checks.
vtkSmartPointer<vtkPolyData> closeRimChecked(vtkPolyData* inner, vtkPolyData* outer, int rimResolution,
    int taperEdges, double rimBulge, const std::atomic<bool>* cancel)
{
    // The faces are only read: their positions are copied out, changed there
    // and written into the new shell.
    const auto edges = VolumeBuilder::boundaryEdgePairs(inner);
    const auto loops
        = geom::selectClosedLoops(geom::chainBoundaryEdges(edges, inner->GetNumberOfPoints()), 3);
    std::vector<Vec> innerPts = readPoints(inner);
    std::vector<Vec> outerPts = readPoints(outer);
    const std::size_t ref = edges.empty() ? 0 : static_cast<std::size_t>(edges.front().first);
    const double w0 = length(sub(outerPts[ref], innerPts[ref]));
    const double bulge = geom::clampFinite(rimBulge, 0.0, std::numeric_limits<double>::max(), 0.0);
    // Only the strips and the taper walk the point-cell links; they go before the assembly.
    auto links = std::make_unique<const PointCells>(buildPointCells(inner));

    std::set<std::pair<vtkIdType, vtkIdType>> bridged;
    RimStrips strips;
    if (taperEdges != 0) {
        taperTowardRims(*links, edges, loops, w0, bulge, innerPts, outerPts);
    } else {
        for (const auto& loop : loops)
            for (std::size_t j = 0; j < loop.size(); ++j) {
                const vtkIdType a = loop[j], b = loop[(j + 1) % loop.size()];
                bridged.insert({a, b});
                bridged.insert({b, a});
            }
        strips = buildRimStrips(
            *links, loops, w0, bulge, std::clamp(rimResolution, 1, kMaxRimRows), innerPts, outerPts);
    }
    links.reset();
    if (geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    return assemble(inner, outer, std::move(innerPts), std::move(outerPts), std::move(strips), edges, bridged,
        taperEdges != 0, cancel);
}

} // namespace

vtkSmartPointer<vtkPolyData> VolumeBuilder::dropDegeneratePolygons(vtkPolyData* mesh)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr)
        return out;
    auto points = vtkSmartPointer<vtkPoints>::New();
    if (mesh->GetPoints() != nullptr)
        points->DeepCopy(mesh->GetPoints());
    out->SetPoints(points);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    if (mesh->GetPolys() != nullptr) {
        auto it = vtk::TakeSmartPointer(mesh->GetPolys()->NewIterator());
        for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
            vtkIdType k = 0;
            const vtkIdType* ids = nullptr;
            it->GetCurrentCell(k, ids);
            if (k < 3)
                continue;
            Vec a, b, c;
            points->GetPoint(ids[0], a.data());
            points->GetPoint(ids[1], b.data());
            points->GetPoint(ids[2], c.data());
            if (triangleArea(a, b, c) > 1e-8)
                polys->InsertNextCell(k, ids);
        }
    }
    out->SetPolys(polys);
    return out;
}

vtkSmartPointer<vtkPolyData> VolumeBuilder::closeRim(vtkPolyData* inner, vtkPolyData* outer,
    int rimResolution, int taperEdges, double rimBulge, const std::atomic<bool>* cancel)
{
    // Mismatched or empty faces cannot be paired point by point.
    if (inner == nullptr || outer == nullptr || inner->GetNumberOfPoints() == 0
        || inner->GetNumberOfPoints() != outer->GetNumberOfPoints() || !geom::pointsUsable(inner)
        || !geom::pointsUsable(outer) || geom::cancelled(cancel))
        return vtkSmartPointer<vtkPolyData>::New();
    try {
        return closeRimChecked(inner, outer, rimResolution, taperEdges, rimBulge, cancel);
    } catch (const std::exception&) { // std::bad_alloc among others: no shell
        return vtkSmartPointer<vtkPolyData>::New();
    }
}

} // namespace volume::pipeline
