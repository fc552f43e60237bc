/*
 * Splits a surface mesh along a curve, or sorts its cells by the side of a loop they lie on. Both
 * jobs start from a CutBand, which holds the curve on the mesh and a signed distance for each mesh
 * point, and from a mask of the cells near the curve. A closed loop has its band clipped at
 * distance 0 and each side rebuilt on its own; an open line has the strip around it removed and
 * the remains welded back to the untouched cells. The helpers rely on cell masks and distances
 * being indexed by the ids of band.mesh, so band pieces keep the full point list until the final
 * merge or cleanup.
 */
#include "tools/cut/SplineLoopCutService.h"

#include "scene/GeometryInputChecks.h"
#include "tools/cut/CropLoopUtilities.h"
#include "tools/cut/CutBandService.h"
#include "tools/cut/CutDebugDump.h"
#include "tools/cut/SurfaceCurve.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkIdList.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolygon.h>
#include <vtkStaticPointLocator.h>

#include <tbb/parallel_invoke.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <string>

namespace {

using Progress = SplineLoopCutService::Progress;

// Shared by all cuts in the process; the atomic increment gives cuts running at the same time
// different file numbers. Numbering starts again at 0 with each process.
std::atomic<int> gOpenBandDumpCounter {0};

/// Name of the temporary point array that carries the band distances through
/// the clip of a closed band; removed from the clip outputs.
constexpr const char* kClipDistanceArray = "__cut_band_distance";

// Calling an empty std::function throws, so callers without a progress display go through this
// check.
void report(const Progress& progress, int percent)
{
    if (progress)
        progress(percent);
}

// Detaches a filter's output from its pipeline: the copy owns its arrays, so it outlives the
// filter and can be edited without touching data shared with other objects.
vtkSmartPointer<vtkPolyData> deepCopy(vtkPolyData* source)
{
    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(source);
    return copy;
}

void dumpInput(vtkPolyData* mesh, vtkPolyData* curve)
{
    const std::string dir = cutdump::directory("CRACK_DUMP_IN");
    if (dir.empty())
        return;
    cutdump::write(mesh, dir + "/crop_in_mesh.vtp");
    cutdump::write(curve, dir + "/crop_in_spline.vtp");
}

// Numbers are taken only when dumping is on, so the first band written is 0_band.vtp, the next
// 1_band.vtp, whichever thread writes it.
void dumpOpenBand(vtkPolyData* bandPiece)
{
    const std::string dir = cutdump::directory("CRACK_DUMP_OPEN");
    if (dir.empty())
        return;
    const int k = gOpenBandDumpCounter.fetch_add(1);
    cutdump::write(bandPiece, dir + "/" + std::to_string(k) + "_band.vtp");
}

/// Inserts at `target` of every array of `out` the tuple `source` of the
/// array of the same name in `from`, or zeros where `from` has none, so that
/// every array keeps one tuple per point or cell.
void insertTupleByName(vtkFieldData* out, vtkIdType target, vtkFieldData* from, vtkIdType source)
{
    // Walks the arrays of `out`, not of `from`: an array that exists only in the source, such as
    // the temporary "kerf" distances, never reaches the result.
    for (int a = 0; a < out->GetNumberOfArrays(); ++a) {
        vtkDataArray* dst = out->GetArray(a);
        // GetArray gives null for arrays that are not numeric, such as string arrays; these are
        // left as they are.
        if (!dst)
            continue;
        vtkDataArray* src = dst->GetName() ? from->GetArray(dst->GetName()) : nullptr;
        // The component counts must agree because the tuple is copied whole; a 3-component normal
        // cannot fill a 1-component scalar. A mismatch falls through to the zeros.
        if (src && source < src->GetNumberOfTuples() && src->GetNumberOfComponents() == dst->GetNumberOfComponents()) {
            dst->InsertTuple(target, source, src);
        } else {
            std::vector<double> zeros(static_cast<std::size_t>(dst->GetNumberOfComponents()), 0.0);
            dst->InsertTuple(target, zeros.data());
        }
    }
}

/// Calls `visit(cellId, pointIds)` for every polygon cell (3 points or more,
/// not deleted) outside the band mask, in id order.
template <typename Visit>
void forEachWholePoly(vtkPolyData* mesh, const std::vector<char>& mask, Visit visit)
{
    // One id list is refilled for each cell, so a visitor has to copy the ids it wants to keep
    // beyond its call.
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Cells past the end of a short mask count as outside the band. collectMaskedPolys ignores
        // the same cells, so a polygon lands either in the band or among the whole cells, not in
        // both.
        if ((i < mask.size() && mask[i]) || mesh->GetCellType(c) == VTK_EMPTY_CELL)
            continue;
        mesh->GetCellPoints(c, ids);
        if (ids->GetNumberOfIds() >= 3)
            visit(c, ids.Get());
    }
}

/// A curve whose last point repeats its first is meant as a loop: one through
/// fewer than three distinct points (A, B, A) encloses nothing.
bool closedLoopUnusable(vtkPolyData* curve)
{
    // The end points are compared exactly. A curve that merely ends near its start passes here and
    // is judged later, once it lies on the mesh.
    const std::vector<geom::Point3> points = geom::pointsOf(curve);
    return points.size() >= 2 && points.front() == points.back()
        && geom::checkCutLoop(points) == geom::CutLoopFault::TooFewPoints;
}

/// The closed loop as the cut follows it (draped on the mesh) must enclose
/// something and must not cross or touch itself, seen across the mean surface
/// normal under it, or across its fitted plane where the surface under it
/// faces every way (a loop round a whole head). Such a loop has no inside:
/// the two sides of the blade would be cut anyway.
bool drapedLoopUnusable(const CutBand& band)
{
    std::vector<geom::Point3> loop(static_cast<std::size_t>(band.curvePoints->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < band.curvePoints->GetNumberOfPoints(); ++i)
        band.curvePoints->GetPoint(i, loop[static_cast<std::size_t>(i)].data());
    // Adds up the normals of the cells under the loop. A cell met by several curve points counts
    // once for each, so the sum is weighted by how the points are spread along the loop.
    geom::Point3 sum {0.0, 0.0, 0.0};
    double magnitudes = 0.0;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    for (const vtkIdType cell : band.curveCellIds) {
        if (cell < 0 || cell >= band.mesh->GetNumberOfCells())
            continue;
        double n[3] = {0.0, 0.0, 0.0};
        band.mesh->GetCellPoints(cell, ids);
        if (ids->GetNumberOfIds() >= 3)
            vtkPolygon::ComputeNormal(
                band.mesh->GetPoints(), static_cast<int>(ids->GetNumberOfIds()), ids->GetPointer(0), n);
        for (int k = 0; k < 3; ++k)
            sum[k] += n[k];
        // Each usable normal adds 1 and a degenerate cell adds 0, so this is the length the sum
        // would have if all normals were parallel.
        magnitudes += std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    }
    // The ratio of the two lengths tells how well the normals agree. Two equal groups at right
    // angles give 0.71 and still count as one direction; two opposite groups give 0, and the check
    // then gets no normal.
    const double length = std::sqrt(sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]);
    // The fitted plane of a long narrow loop over a curved crown stands on edge: its two
    // sides would look as one, so the surface's own normal decides where it has one.
    const bool facesOneWay = magnitudes > 0.0 && length >= 0.5 * magnitudes;
    return geom::checkCutLoop(loop, {}, facesOneWay ? &sum : nullptr) != geom::CutLoopFault::None;
}

} // namespace

// Runs the whole cut: checks, band, mask, then one of two ways to rebuild the mesh. A null result
// at any stage ends the call without the final 92, so a caller can't take 85 or less as success.
vtkSmartPointer<vtkPolyData> SplineLoopCutService::cut(
    vtkPolyData* mesh, vtkPolyData* curve, const Progress& progress, double width)
{
    // The finite check on width matters because NaN would pass through the halving below into the
    // band, and comparisons such as width > 0 would silently be false.
    if (!mesh || !curve || curve->GetNumberOfPoints() <= 2 || !geom::pointsUsable(mesh)
        || !geom::pointsUsable(curve) || !std::isfinite(width))
        return nullptr;
    // Placed after the basic checks, so a null or non-finite input leaves no dump, while a loop
    // refused further down does.
    dumpInput(mesh, curve);

    // Looks at the raw curve first because this is cheap compared with building the band.
    if (closedLoopUnusable(curve))
        return nullptr;
    // The band takes a half-width: a width of 3 mm gives 1.5 on either side of the line.
    CutBand band = CutBandService::buildBand(mesh, curve, 1, progress, width * 0.5);
    if (!band.valid || (band.closed && drapedLoopUnusable(band)))
        return nullptr;

    // One entry per cell of band.mesh, nonzero for cells the cut may touch. Cells left at 0 are
    // carried over whole, so a cell crossed by the cut but missing here would stay uncut.
    std::vector<char> mask;
    if (band.closed) {
        mask = CutBandService::bandCellMask(band.mesh, band.pointDistance, band.curveCellIds);
    } else {
        const std::vector<char> near
            = CutBandService::nearBandCellMask(band.mesh, band.pointDistance, band.kerfHalfWidth);
        // An all-zero mask is passed on as null, not as a mask that excludes every cell.
        const bool anyNear = std::find(near.begin(), near.end(), 1) != near.end();
        mask = CutBandService::trimmedBandCellMask(band.mesh, band.pointDistance, band.curveCellIds,
            band.curvePoints, anyNear ? &near : nullptr, width > 0.0 ? band.kerfHalfWidth : 2.0 * band.halfWidth);
    }

    vtkSmartPointer<vtkCellArray> bandCells;
    std::vector<vtkIdType> bandIds;
    // bandCells and bandIds run in parallel: polygon k of the band piece is cell bandIds[k] of
    // band.mesh, which is how its cell data is found.
    geom::collectMaskedPolys(band.mesh, mask, bandCells, bandIds);
    report(progress, 45);
    // The piece keeps all points of band.mesh, so band.pointDistance can be used with its point
    // ids without any remapping.
    vtkSmartPointer<vtkPolyData> bandPiece = geom::makePolySubset(band.mesh, bandCells, bandIds);

    if (band.closed) {
        auto result = splitClosedBand(band.mesh, band.pointDistance, mask, bandPiece, band.distanceFunction,
            band.mergeTolerance, progress);
        if (!result)
            return nullptr;
        report(progress, 92);
        return result;
    }

    // Without band cells an open line would remove nothing, so this is reported as a failure
    // instead of returning the mesh unchanged.
    if (bandIds.empty())
        return nullptr;
    dumpOpenBand(bandPiece);
    auto result
        = kerfCut(band.mesh, mask, bandPiece, band.pointDistance, band.kerfHalfWidth, band.mergeTolerance);
    if (!result || result->GetNumberOfCells() == 0)
        return nullptr;
    // kerfCut leaves the points of removed cells in the list. They are dropped for a kerf of real
    // width; with width 0 the mesh's own point ids stay valid in the result.
    if (width > 0.0)
        result = geom::removeUnusedPoints(result);
    report(progress, 92);
    return result;
}

// Builds four pieces, a clipped and a whole one for each side, and joins them in pairs. Points are
// merged before the two sides meet, which is what keeps the cut open.
vtkSmartPointer<vtkPolyData> SplineLoopCutService::splitClosedBand(vtkPolyData* mesh,
    const std::vector<double>& distances, const std::vector<char>& mask, vtkPolyData* bandPiece,
    vtkImplicitPolyDataDistance* distanceFunction, double tolerance, const Progress& progress)
{
    if (!mesh || !bandPiece)
        return nullptr;
    // The clip needs the ribbon distance at the band's points. They are the
    // values already evaluated for every mesh point, so the clip reads them as
    // scalars instead of evaluating the function again over the whole shared
    // point set; the function is the fallback when they do not match.
    auto clipInput = vtkSmartPointer<vtkPolyData>::New();
    // A second polydata sharing the piece's arrays but with its own array lists: the distance
    // array and the change of active scalars stay out of bandPiece.
    clipInput->SetPoints(bandPiece->GetPoints());
    clipInput->SetPolys(bandPiece->GetPolys());
    clipInput->GetPointData()->ShallowCopy(bandPiece->GetPointData());
    clipInput->GetCellData()->ShallowCopy(bandPiece->GetCellData());
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    // The distances fit only if there is one per point of both mesh and piece. A piece with a
    // compacted point list fails this test and uses the distance function instead.
    const bool haveDistances = static_cast<vtkIdType>(distances.size()) == mesh->GetNumberOfPoints()
        && mesh->GetNumberOfPoints() == bandPiece->GetNumberOfPoints();
    if (haveDistances) {
        // As active scalars, the distances decide the clip. It cuts an edge with values -1 and 3 a
        // quarter of the way along, where the interpolated distance is 0.
        clipInput->GetPointData()->AddArray(CutBandService::distanceArray(kClipDistanceArray, distances));
        clipInput->GetPointData()->SetActiveScalars(kClipDistanceArray);
    } else if (distanceFunction) {
        clip->SetClipFunction(distanceFunction);
    } else {
        return nullptr;
    }
    clip->SetInputData(clipInput);
    clip->SetValue(0.0);
    // Makes one clip give both halves: the main output has the part above 0, the clipped output
    // the part below. Both come from the same crossing points, so the two rims match.
    clip->GenerateClippedOutputOn();
    clip->Update();
    const char* activeName = mesh->GetPointData()->GetScalars() ? mesh->GetPointData()->GetScalars()->GetName() : nullptr;
    // Removes the helper array and makes the mesh's own scalars active again, since the clip ran
    // with the distances in that role.
    auto tidy = [&](vtkPolyData* part) {
        auto copy = deepCopy(part);
        copy->GetPointData()->RemoveArray(kClipDistanceArray);
        if (activeName)
            copy->GetPointData()->SetActiveScalars(activeName);
        return copy;
    };
    vtkSmartPointer<vtkPolyData> positiveBand = tidy(clip->GetOutput());
    vtkSmartPointer<vtkPolyData> negativeBand = tidy(clip->GetClippedOutput());
    report(progress, 62);

    const std::vector<signed char> labels = CutBandService::labelWholeSides(mesh, distances, mask);
    auto positiveCells = vtkSmartPointer<vtkCellArray>::New();
    auto negativeCells = vtkSmartPointer<vtkCellArray>::New();
    std::vector<vtkIdType> positiveIds, negativeIds;
    forEachWholePoly(mesh, mask, [&](vtkIdType c, vtkIdList* ids) {
        const auto i = static_cast<std::size_t>(c);
        // Only -1 goes to the negative side. A cell with another label, or none, joins the
        // positive side, so no whole polygon is lost from the result.
        const bool negative = i < labels.size() && labels[i] == -1;
        (negative ? negativeCells : positiveCells)->InsertNextCell(ids);
        (negative ? negativeIds : positiveIds).push_back(c);
    });
    // Both subsets still carry every mesh point; the unused ones go when each side is cleaned in
    // mergeCoincidentPoints.
    vtkSmartPointer<vtkPolyData> positiveWhole = geom::makePolySubset(mesh, positiveCells, positiveIds);
    vtkSmartPointer<vtkPolyData> negativeWhole = geom::makePolySubset(mesh, negativeCells, negativeIds);
    report(progress, 76);

    // Each side is assembled and merged on its own (never across the cut); the
    // two are independent, so they run side by side.
    auto assembleSide = [tolerance](vtkPolyData* bandPart, vtkPolyData* wholePart) -> vtkSmartPointer<vtkPolyData> {
        auto side = vtkSmartPointer<vtkAppendPolyData>::New();
        int inputs = 0;
        for (vtkPolyData* part : {bandPart, wholePart})
            if (part->GetNumberOfCells() > 0) {
                // Empty parts are left out, and a side with no parts at all stays null. A loop
                // that leaves cells on one side only therefore still gives a result.
                side->AddInputData(part);
                ++inputs;
            }
        if (inputs == 0)
            return nullptr;
        side->Update();
        // This merge joins the clipped band cells to their whole neighbours, which until now had
        // separate copies of the shared corners.
        return mergeCoincidentPoints(side->GetOutputPort(), tolerance);
    };
    vtkSmartPointer<vtkPolyData> positiveSide, negativeSide;
    // Each task writes only its own result pointer. Both read the shared mesh arrays, so nothing
    // may change those until parallel_invoke returns.
    tbb::parallel_invoke([&]() { positiveSide = assembleSide(positiveBand, positiveWhole); },
        [&]() { negativeSide = assembleSide(negativeBand, negativeWhole); });

    // Appending without point merging leaves a rim point in the list twice, once per side. A merge
    // added after this step would close the cut again.
    auto result = vtkSmartPointer<vtkAppendPolyData>::New();
    int resultInputs = 0;
    for (vtkPolyData* merged : {positiveSide.Get(), negativeSide.Get()})
        if (merged && merged->GetNumberOfCells() > 0) {
            result->AddInputData(merged);
            ++resultInputs;
        }
    if (resultInputs == 0)
        return nullptr;
    result->Update();
    report(progress, 85);
    if (result->GetOutput()->GetNumberOfCells() == 0)
        return nullptr;
    return deepCopy(result->GetOutput());
}

// The tolerance is absolute because the filter's default is a fraction of the bounding box, which
// would treat a small and a large side differently. The filter also drops unused points, and a
// triangle with two corners merged comes out as a line.
vtkSmartPointer<vtkPolyData> SplineLoopCutService::mergeCoincidentPoints(vtkAlgorithmOutput* input, double tolerance)
{
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(input);
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(tolerance);
    clean->Update();
    return deepCopy(clean->GetOutput());
}

// Starts from the full point list of the mesh, copies the whole cells with their ids unchanged,
// then adds what is left of the band cells, mapping their points back to mesh points where they
// coincide.
vtkSmartPointer<vtkPolyData> SplineLoopCutService::kerfCut(vtkPolyData* mesh, const std::vector<char>& mask,
    vtkPolyData* bandPiece, const std::vector<double>& distances, double halfWidth, double tolerance)
{
    if (!mesh || !bandPiece)
        return nullptr;
    // Adds the distances to the caller's band piece itself, which is left with "kerf" as its
    // active scalars.
    auto kerf = CutBandService::distanceArray("kerf", distances);
    bandPiece->GetPointData()->AddArray(kerf);
    bandPiece->GetPointData()->SetActiveScalars("kerf");

    auto kerfPart = vtkSmartPointer<vtkAppendPolyData>::New();
    int kerfInputs = 0;
    // The first pass keeps distances above +halfWidth, the second those below -halfWidth. With a
    // half-width of 0.5, a spot at 0.8 survives the first, one at -0.8 the second, and one at 0.2
    // neither, which opens the kerf.
    for (bool below : {false, true}) {
        auto clip = vtkSmartPointer<vtkClipPolyData>::New();
        clip->SetInputData(bandPiece);
        clip->SetValue(below ? -halfWidth : halfWidth);
        clip->SetInsideOut(below);
        clip->GenerateClipScalarsOff();
        clip->Update();
        if (clip->GetOutput()->GetNumberOfCells() > 0) {
            kerfPart->AddInputData(deepCopy(clip->GetOutput()));
            ++kerfInputs;
        }
    }

    auto out = vtkSmartPointer<vtkPolyData>::New();
    auto points = vtkSmartPointer<vtkPoints>::New();
    // A deep copy, because new rim points are appended below and the mesh's own list must not
    // grow.
    points->DeepCopy(mesh->GetPoints());
    vtkPointData* outPd = out->GetPointData();
    outPd->DeepCopy(mesh->GetPointData());
    vtkCellData* meshCd = mesh->GetCellData();
    vtkCellData* outCd = out->GetCellData();
    outCd->CopyAllocate(meshCd, mesh->GetNumberOfCells());

    // Holds only the original mesh points. Points added later are not found by it, so new rim
    // points are never welded to one another here.
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(mesh);
    locator->BuildLocator();

    auto polys = vtkSmartPointer<vtkCellArray>::New();
    auto ids = vtkSmartPointer<vtkIdList>::New();
    // Index of the next output cell, raised only when a polygon is inserted. It runs on through
    // the kerf parts so that cell data and polygons stay in step.
    vtkIdType nextCell = 0;
    forEachWholePoly(mesh, mask, [&](vtkIdType c, vtkIdList* cellIds) {
        polys->InsertNextCell(cellIds);
        outCd->CopyData(meshCd, c, nextCell++);
    });

    if (kerfInputs > 0) {
        kerfPart->Update();
        vtkPolyData* part = kerfPart->GetOutput();
        vtkPointData* partPd = part->GetPointData();
        std::vector<vtkIdType> map(static_cast<std::size_t>(part->GetNumberOfPoints()));
        for (vtkIdType p = 0; p < part->GetNumberOfPoints(); ++p) {
            double x[3], dist2 = 0.0;
            part->GetPoint(p, x);
            // An uncut band corner finds its original id and so joins the whole cells around it. A
            // rim point within the tolerance of a mesh point snaps to it; any other becomes a new
            // point.
            vtkIdType id = locator->FindClosestPointWithinRadius(tolerance, x, dist2);
            if (id < 0) {
                id = points->InsertNextPoint(x);
                insertTupleByName(outPd, id, partPd, p);
            }
            map[static_cast<std::size_t>(p)] = id;
        }
        vtkCellData* partCd = part->GetCellData();
        auto mapped = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType c = 0; c < part->GetNumberOfCells(); ++c) {
            part->GetCellPoints(c, ids);
            const vtkIdType n = ids->GetNumberOfIds();
            if (n < 3)
                continue;
            mapped->SetNumberOfIds(n);
            // Snapping can pull two corners onto one id: corners mapped to 5, 9, 5 enclose
            // nothing, so the polygon is skipped and uses up no cell index.
            bool degenerate = false;
            for (vtkIdType k = 0; k < n && !degenerate; ++k) {
                const vtkIdType id = map[static_cast<std::size_t>(ids->GetId(k))];
                for (vtkIdType j = 0; j < k; ++j)
                    degenerate = degenerate || mapped->GetId(j) == id;
                mapped->SetId(k, id);
            }
            if (degenerate)
                continue;
            polys->InsertNextCell(mapped);
            insertTupleByName(outCd, nextCell++, partCd, c);
        }
    }

    out->SetPoints(points);
    out->SetPolys(polys);
    if (vtkDataArray* active = mesh->GetPointData()->GetScalars(); active && active->GetName())
        outPd->SetActiveScalars(active->GetName());
    return out;
}

// Labels the whole cells by side, takes the label of the one nearest the seed, and sorts the
// others against it. The ids returned count the cells of band.mesh, and the mesh is not cut.
SplineLoopCutService::Partition SplineLoopCutService::partitionBySeed(
    vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    Partition partition;
    if (!mesh || !loop || !seed || loop->GetNumberOfPoints() <= 2)
        return partition;
    CutBand band = CutBandService::buildBand(mesh, loop, 0, {}, 0.0);
    if (!band.valid)
        return partition;
    const std::vector<char> mask = CutBandService::bandCellMask(band.mesh, band.pointDistance, band.curveCellIds);
    const std::vector<signed char> labels = CutBandService::labelWholeSides(band.mesh, band.pointDistance, mask);

    vtkPolyData* m = band.mesh;
    auto ids = vtkSmartPointer<vtkIdList>::New();
    double best = std::numeric_limits<double>::max();
    signed char seedLabel = 0;
    for (vtkIdType c = 0; c < m->GetNumberOfCells(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        // Band cells and unlabelled cells can't decide the side. A seed right on the loop
        // therefore takes the side of the nearest whole cell.
        if (mask[i] || labels[i] == 0 || m->GetCellType(c) == VTK_EMPTY_CELL)
            continue;
        m->GetCellPoints(c, ids);
        const vtkIdType n = ids->GetNumberOfIds();
        if (n == 0)
            continue;
        // Distance is measured to the mean of the corners, in a straight line and not along the
        // surface. A small cell nearby can thus win over a large one the seed lies on; on a tie
        // the lowest id stays.
        double centroid[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = m->GetPoint(ids->GetId(k));
            for (int a = 0; a < 3; ++a)
                centroid[a] += p[a] / static_cast<double>(n);
        }
        const double d2 = (centroid[0] - seed[0]) * (centroid[0] - seed[0])
            + (centroid[1] - seed[1]) * (centroid[1] - seed[1]) + (centroid[2] - seed[2]) * (centroid[2] - seed[2]);
        if (d2 < best) {
            best = d2;
            seedLabel = labels[i];
        }
    }
    // Still 0 when no cell qualified, for example when the band covers the whole mesh; both lists
    // then stay empty.
    if (seedLabel == 0)
        return partition;
    for (vtkIdType c = 0; c < m->GetNumberOfCells(); ++c) {
        const auto i = static_cast<std::size_t>(c);
        if (mask[i] || labels[i] == 0)
            continue;
        (labels[i] == seedLabel ? partition.seedSide : partition.otherSide).push_back(c);
    }
    return partition;
}

// Does the full partition and drops the other side. Where both sides are needed, one
// partitionBySeed call avoids building the band twice.
std::vector<vtkIdType> SplineLoopCutService::seedSideCells(vtkPolyData* mesh, vtkPolyData* loop, const double seed[3])
{
    return partitionBySeed(mesh, loop, seed).seedSide;
}
