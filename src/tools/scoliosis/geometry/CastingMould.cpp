/*
 * Plans the torso mould, builds its closed solid for export, and samples sections and surface maps
 * from a mesh. buildMould checks the torso, and planNumbers fills in the heights, stock size,
 * shifts, block fit and sheet figures; a call that isn't for export ends there. mouldSolid and
 * trimLine read their heights and shifts from the same result, so the planning must come first,
 * and the shared shifts keep solid and trim lines in one coordinate system. Failures travel as a
 * key in the result's error. Sections are cut from just the polygons that reach the height, where
 * the mesh allows it.
 */
#include "tools/scoliosis/geometry/CastingMould.h"

#include "core/io/AtomicFileWrite.h"
#include "scene/GeometryInputChecks.h"
#include "scene/SegmentChains.h"
#include "tools/geom/PolyDataCells.h"
#include "tools/scoliosis/geometry/BraceShell.h"

#include <vtkAppendPolyData.h>
#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkClipPolyData.h>
#include <vtkContourTriangulator.h>
#include <vtkDataArray.h>
#include <vtkDoubleArray.h>
#include <vtkFillHolesFilter.h>
#include <vtkFloatArray.h>
#include <vtkIdList.h>
#include <vtkMassProperties.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTriangleFilter.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_map>
#include <vector>

namespace scoliosis {

namespace {

// Oven range in °C. Both limits are 0 for a material that is not thermoformable.
struct MaterialOven {
    bool thermoformable;
    int minC;
    int maxC;
};

MaterialOven ovenOf(ShellMaterial material)
{
    switch (material) {
    case ShellMaterial::PP:
        return {true, 180, 200};
    case ShellMaterial::PE:
        return {true, 160, 180};
    case ShellMaterial::PA12:
    case ShellMaterial::PA11:
        return {false, 0, 0};
    case ShellMaterial::PETG:
        return {true, 140, 160};
    }
    return {true, 0, 0};
}

vtkSmartPointer<vtkPolyData> triangulated(vtkAlgorithmOutput* port)
{
    auto triangles = vtkSmartPointer<vtkTriangleFilter>::New();
    triangles->SetInputConnection(port);
    triangles->PassVertsOff();
    triangles->PassLinesOff();
    // Update runs the whole chain behind the port, so callers hand over filters they have not run
    // themselves. The deep copy detaches the result from that chain.
    triangles->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(triangles->GetOutput());
    return out;
}

/// Appends to `cells` the ids of the cells of the visited cell array whose
/// points' heights (heightOf) span z, bounds included; reads the offsets and
/// connectivity in place.
struct CellsSpanningHeight {
    template <typename State, typename HeightOf>
    void operator()(State& state, const HeightOf& heightOf, double z, std::vector<vtkIdType>& cells) const
    {
        // Cell c owns the connectivity entries from offsets[c] up to, not including, offsets[c +
        // 1]. The types are left to auto because Visit may hand over 32-bit or 64-bit storage.
        const auto* offsets = state.GetOffsets()->GetPointer(0);
        const auto* connectivity = state.GetConnectivity()->GetPointer(0);
        const vtkIdType count = state.GetNumberOfCells();
        for (vtkIdType c = 0; c < count; ++c) {
            // Starting from an inverted range means that a cell without points fails the test
            // below and is left out.
            double lo = std::numeric_limits<double>::infinity();
            double hi = -lo;
            for (auto k = offsets[c]; k < offsets[c + 1]; ++k) {
                const double h = heightOf(static_cast<vtkIdType>(connectivity[k]));
                lo = std::min(lo, h);
                hi = std::max(hi, h);
            }
            // Heights 98, 101 and 103 span 100. A cell that only touches 100 with a corner counts
            // too, since the cut may run through that corner.
            if (lo <= z && z <= hi)
                cells.push_back(c);
        }
    }
};

/// The polygons of `mesh` that reach height z (touching it included), over
/// only the points they use, with those points' data. Null when the mesh has
/// cells other than polygons; then the cut takes the whole mesh.
vtkSmartPointer<vtkPolyData> polygonsReachingHeight(vtkPolyData* mesh, double z)
{
    vtkPoints* points = mesh->GetPoints();
    vtkCellArray* polys = mesh->GetPolys();
    // Only the polygon array is scanned below, so cells of another kind would vanish from the
    // section.
    if (points == nullptr || polys == nullptr || mesh->GetNumberOfVerts() > 0 || mesh->GetNumberOfLines() > 0
        || mesh->GetNumberOfStrips() > 0)
        return nullptr;
    std::vector<vtkIdType> cells;
    vtkDataArray* coordinates = points->GetData();
    // Float and double coordinates are read straight from memory, z being entry 3 * id + 2. Other
    // array types take the slower access by component.
    if (auto* floats = vtkFloatArray::FastDownCast(coordinates)) {
        const float* xyz = floats->GetPointer(0);
        polys->Visit(
            CellsSpanningHeight {}, [xyz](vtkIdType id) { return double(xyz[3 * id + 2]); }, z, cells);
    } else if (auto* doubles = vtkDoubleArray::FastDownCast(coordinates)) {
        const double* xyz = doubles->GetPointer(0);
        polys->Visit(
            CellsSpanningHeight {}, [xyz](vtkIdType id) { return xyz[3 * id + 2]; }, z, cells);
    } else {
        polys->Visit(
            CellsSpanningHeight {}, [coordinates](vtkIdType id) { return coordinates->GetComponent(id, 2); },
            z, cells);
    }

    auto band = vtkSmartPointer<vtkPolyData>::New();
    auto bandPoints = vtkSmartPointer<vtkPoints>::New();
    // Same precision as the source, so that the band's points equal the originals.
    bandPoints->SetDataType(points->GetDataType());
    auto bandPolys = vtkSmartPointer<vtkCellArray>::New();
    vtkPointData* inData = mesh->GetPointData();
    vtkPointData* outData = band->GetPointData();
    // Must come before the CopyData calls, which write into the arrays prepared here.
    outData->CopyAllocate(inData);
    std::unordered_map<vtkIdType, vtkIdType> bandId;
    vtkNew<vtkIdList> cell;
    for (vtkIdType c : cells) {
        polys->GetCellAtId(c, cell);
        for (vtkIdType k = 0; k < cell->GetNumberOfIds(); ++k) {
            const vtkIdType id = cell->GetId(k);
            // The next free index is offered as the new id, and the point is appended right after,
            // so the two agree. Cells (7, 9, 12) and (9, 12, 15) become (0, 1, 2) and (1, 2, 3):
            // shared points stay shared, which lets the cut segments join into lines.
            const auto [it, added] = bandId.try_emplace(id, bandPoints->GetNumberOfPoints());
            if (added) {
                bandPoints->InsertNextPoint(points->GetPoint(id));
                outData->CopyData(inData, id, it->second);
            }
            cell->SetId(k, it->second);
        }
        bandPolys->InsertNextCell(cell);
    }
    band->SetPoints(bandPoints);
    band->SetPolys(bandPolys);
    return band;
}

/// The plane cut of a scan needs only the few polygons around the plane:
/// cutting those instead of the whole mesh gives the same lines and keeps a
/// section of a million-triangle scan interactive on the main thread.
vtkSmartPointer<vtkPolyData> sectionLines(vtkPolyData* mesh, double z)
{
    const vtkSmartPointer<vtkPolyData> band = mesh ? polygonsReachingHeight(mesh, z) : nullptr;
    // Falls back to the whole mesh when no band could be made.
    return mesh::horizontalSectionLines(band ? band.Get() : mesh, z);
}

/// Which points a polygon or strip uses. A scan's stray vertices, which no
/// face uses, are no part of the torso and must not widen the mould.
std::vector<char> facePoints(vtkPolyData* mesh)
{
    std::vector<char> used(std::size_t(mesh->GetNumberOfPoints()), 0);
    for (vtkCellArray* cells : {mesh->GetPolys(), mesh->GetStrips()}) {
        // The flat id list is enough here: where one cell ends and the next begins doesn't matter
        // for marking points.
        vtkDataArray* ids = cells ? cells->GetConnectivityArray() : nullptr;
        for (vtkIdType i = 0; ids && i < ids->GetNumberOfTuples(); ++i) {
            const auto id = static_cast<vtkIdType>(ids->GetComponent(i, 0));
            // An id outside the point range is ignored, which keeps the write inside the array.
            if (id >= 0 && id < mesh->GetNumberOfPoints())
                used[std::size_t(id)] = 1;
        }
    }
    return used;
}

/// Steps 2-8: range, footprint, sizes, block fit, layers, girth and the sheet. False with `error` set.
bool planNumbers(const RectifiedTorso& r, const BraceDesign& design, MouldResult& out)
{
    vtkPolyData* mesh = r.fullTorso;
    const MouldBlock& block = design.mouldBlock;
    const std::vector<char> used = facePoints(mesh);
    // Only the two z entries are used. They start inverted, so a mesh whose points no face uses
    // fails the height test below as too short.
    double b[6]
        = {0.0, 0.0, 0.0, 0.0, std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (!used[std::size_t(i)])
            continue;
        const double z = mesh->GetPoint(i)[2];
        b[4] = std::min(b[4], z);
        b[5] = std::max(b[5], z);
    }
    const auto& lower = r.trimHeights.lower;
    const auto& upper = r.trimHeights.upper;
    // The range is held at least 2 mm inside the scan, so both planes cut through the body and not
    // past its ends. With a lowest trim of 40, a margin of 20 and a scan starting at 25, the
    // bottom is max(20, 27) = 27.
    out.bottomZ = std::max(*std::min_element(lower.begin(), lower.end()) - block.margin, b[4] + 2.0);
    out.topZ = std::min(*std::max_element(upper.begin(), upper.end()) + block.margin, b[5] - 2.0);
    if (out.topZ - out.bottomZ < 50.0) {
        out.error = kMouldTooShort;
        return false;
    }
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest()};
    bool any = false;
    double p[3];
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (!used[std::size_t(i)])
            continue;
        mesh->GetPoint(i, p);
        if (p[2] < out.bottomZ || p[2] > out.topZ)
            continue;
        any = true;
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    }
    // The clip at the two heights makes points on the edges that cross them,
    // which may lie further out than any point kept: the footprint holds them
    // too, or the mould would reach into its allowance.
    polydata_cells::forEachPolygon(mesh, [&](vtkIdType count, const vtkIdType* ids) {
        // Visits the polygon's edges, with the modulo joining the last point to the first.
        for (vtkIdType k = 0; k < count; ++k) {
            const double* a = mesh->GetPoint(ids[k]);
            // Copied because the next GetPoint call may reuse the buffer behind the returned
            // pointer.
            const double pa[3] = {a[0], a[1], a[2]};
            const double* q = mesh->GetPoint(ids[(k + 1) % count]);
            for (const double cut : {out.bottomZ, out.topZ}) {
                // The product is negative only when the ends lie strictly on opposite sides. An
                // end exactly on the cut was already taken by the loop above, and the division
                // below never meets a zero height difference.
                if (!((pa[2] - cut) * (q[2] - cut) < 0.0))
                    continue;
                // Fraction of the way along the edge: from z 10 to z 20 with a cut at 12 it is
                // 0.2, so x from 100 to 110 gives 102.
                const double t = (cut - pa[2]) / (q[2] - pa[2]);
                any = true;
                for (int c = 0; c < 2; ++c) {
                    const double v = pa[c] + t * (q[c] - pa[c]);
                    lo[c] = std::min(lo[c], v);
                    hi[c] = std::max(hi[c], v);
                }
            }
        }
    });
    if (!any) {
        out.error = kMouldMissing;
        return false;
    }
    const double a = block.allowance;
    out.sizeX = hi[0] - lo[0];
    out.sizeY = hi[1] - lo[1];
    out.sizeZ = out.topZ - out.bottomZ;
    // Allowance is added on both sides, and the shifts put the lowest corner at the allowance. For
    // x from -150 to 150 and an allowance of 10 the stock is 320 and the shift 160, so the body
    // runs from 10 to 310.
    out.stockX = out.sizeX + 2.0 * a;
    out.stockY = out.sizeY + 2.0 * a;
    out.stockZ = out.sizeZ + 2.0 * a;
    out.shiftX = a - lo[0];
    out.shiftY = a - lo[1];
    out.shiftZ = a - out.bottomZ;
    // Only the footprint is compared, since height is reached by stacking layers. The quarter turn
    // is tried second, so fitsRotated is set just when the block as it lies is too small.
    if (out.stockX <= block.width && out.stockY <= block.depth) {
        out.fits = true;
    } else if (out.stockX <= block.depth && out.stockY <= block.width) {
        out.fits = true;
        out.fitsRotated = true;
    }
    // A part layer needs a whole block: 430 of stock on blocks of 100 takes 5. The lower bound of
    // 1 prevents a division by zero.
    out.layers = static_cast<int>(std::ceil(out.stockZ / std::max(block.height, 1.0)));
    double radius = 0.0;
    // Takes the largest profile radius, sampled every 10 mm, and treats it as a circle: 150 gives
    // a girth of about 942.
    for (double z = out.bottomZ; z <= out.topZ; z += 10.0)
        radius = std::max(radius, profileRadiusAt(r.profile, z));
    out.maxGirth = 2.0 * std::numbers::pi * radius;

    const MaterialOven oven = ovenOf(design.shell.material);
    out.thermoformable = oven.thermoformable;
    out.ovenMinC = oven.minC;
    out.ovenMaxC = oven.maxC;
    // Sheet thickness needed for three quarters of it to equal the wall. The small deduction keeps
    // rounding from pushing an exact fit to the next size: a wall of 3 needs 4 and gets 4, a wall
    // of 4 needs 5.33 and gets 6. Above 8 the preset 10 stays.
    const double t = design.shell.wall / 0.75 - 1e-6;
    out.sheetThickness = 10.0;
    for (double sheet : {3.0, 4.0, 5.0, 6.0, 8.0})
        if (sheet >= t) {
            out.sheetThickness = sheet;
            break;
        }
    out.sheetWidth = out.maxGirth + 80.0 + 100.0;
    out.sheetLength = out.sizeZ + 200.0;
    // One and a half minutes per millimetre, rounded: 6 mm gives 9, and 5 mm gives 8 from 7.5.
    out.heatMinutes = static_cast<int>(std::lround(out.sheetThickness * 1.5));
    return true;
}

/// Steps 10-13: the clipped, capped and closed solid, outward, in stock coordinates.
vtkSmartPointer<vtkPolyData> mouldSolid(vtkPolyData* mesh, const MouldResult& m)
{
    // The caps are cut from the same unclipped mesh at the same two heights as the clips, so their
    // rims meet the clipped rims and can be welded.
    auto body = clipAtHeight(clipAtHeight(mesh, true, m.bottomZ), false, m.topZ);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(body);
    append->AddInputData(capAtHeight(mesh, m.bottomZ));
    append->AddInputData(capAtHeight(mesh, m.topZ));
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputConnection(append->GetOutputPort());
    // Makes the tolerance a length, 0.01 mm, where the filter would otherwise take a fraction of
    // the bounding box. This weld joins wall and caps into one surface.
    clean->ToleranceIsAbsoluteOn();
    clean->SetAbsoluteTolerance(0.01);
    vtkSmartPointer<vtkPolyData> solid = triangulated(clean->GetOutputPort());
    // Hole filling runs only when the weld left open edges. The size limit is set far above the
    // mould's dimensions so that it does not hold a hole back.
    if (countBoundaryEdges(solid) > 0) {
        auto fill = vtkSmartPointer<vtkFillHolesFilter>::New();
        fill->SetInputData(solid);
        fill->SetHoleSize(1000000.0);
        fill->Update();
        solid = vtkSmartPointer<vtkPolyData>::New();
        solid->DeepCopy(fill->GetOutput());
    }
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(solid);
    // Consistent winding comes first, then the outward direction, which the filter can settle only
    // on a closed surface.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    // Splitting would duplicate the points along the sharp cap rims, and the duplicates would open
    // the solid again.
    normals->SplittingOff();
    normals->ComputeCellNormalsOff();
    vtkSmartPointer<vtkPolyData> oriented = triangulated(normals->GetOutputPort());

    // Only triangles of three distinct points, shifted into stock coordinates.
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    vtkCellArray* source = oriented->GetPolys();
    for (source->InitTraversal(); source->GetNextCell(count, ids);)
        if (count == 3 && ids[0] != ids[1] && ids[1] != ids[2] && ids[0] != ids[2])
            polys->InsertNextCell(3, ids);
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(oriented->GetNumberOfPoints());
    double p[3];
    for (vtkIdType i = 0; i < oriented->GetNumberOfPoints(); ++i) {
        oriented->GetPoint(i, p);
        points->SetPoint(i, p[0] + m.shiftX, p[1] + m.shiftY, p[2] + m.shiftZ);
    }
    auto kept = vtkSmartPointer<vtkPolyData>::New();
    kept->SetPoints(points);
    kept->SetPolys(polys);
    auto unused = vtkSmartPointer<vtkCleanPolyData>::New();
    unused->SetInputData(kept);
    // With merging off, this pass just drops points that no triangle uses and cannot weld or
    // collapse anything further.
    unused->PointMergingOff();
    unused->Update();
    auto result = vtkSmartPointer<vtkPolyData>::New();
    result->DeepCopy(unused->GetOutput());
    // Discards the point data, including the normals computed above, and leaves the bare geometry.
    result->GetPointData()->Initialize();
    return result;
}

/// Step 15: for each 3-degree angle the outermost point within 4 mm of the
/// trim height and 2 degrees of the angle, found in one pass over the points.
std::vector<Vec3> trimLine(const RectifiedTorso& r, bool upperLine, const MouldResult& m)
{
    constexpr int kAngles = 120;
    const auto packed = r.trimHeights.packed();
    double heights[kAngles];
    double lowest = std::numeric_limits<double>::max(), highest = std::numeric_limits<double>::lowest();
    for (int k = 0; k < kAngles; ++k) {
        double up = 0.0, low = 0.0;
        // Gives both trim heights at the angle. The lowest and highest of the chosen line are kept
        // for the quick rejection below.
        trimBandAt(packed.data(), up, low, 3.0 * k);
        heights[k] = upperLine ? up : low;
        lowest = std::min(lowest, heights[k]);
        highest = std::max(highest, heights[k]);
    }
    double best[kAngles];
    vtkIdType bestId[kAngles];
    // Below any real distance, so the first matching point wins its slot. An id of -1 marks an
    // angle without one.
    std::fill(best, best + kAngles, -1.0);
    std::fill(bestId, bestId + kAngles, vtkIdType {-1});
    vtkPolyData* mesh = r.fullTorso;
    const std::vector<char> used = facePoints(mesh);
    Vec3 p;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (!used[std::size_t(i)])
            continue;
        mesh->GetPoint(i, p.data());
        // Rejects most of a scan by height before the costlier angle is worked out.
        if (p[2] < lowest - 4.0 || p[2] > highest + 4.0)
            continue;
        const double angle = profileAngleAt(r.profile, p);
        const int nearest = static_cast<int>(std::lround(angle / 3.0));
        // Slots are 3 degrees apart but reach 2 degrees each way, so a point can serve two. At 4.4
        // degrees it is 1.4 from slot 1 and 1.6 from slot 2, and it competes in both.
        for (int k = nearest - 1; k <= nearest + 1; ++k) {
            // The remainder of a negative number is negative in C++, so the count is added and
            // reduced once more: -1 becomes 119.
            const int slot = ((k % kAngles) + kAngles) % kAngles;
            // Shortest signed difference around the circle: 359 against slot 0 is -1.
            const double diff = std::remainder(angle - 3.0 * slot, 360.0);
            if (std::abs(diff) > 2.0 || std::abs(p[2] - heights[slot]) > 4.0)
                continue;
            const double d = profileDistance(r.profile, p);
            if (d > best[slot]) {
                best[slot] = d;
                bestId[slot] = i;
            }
        }
    }
    std::vector<Vec3> line;
    for (int k = 0; k < kAngles; ++k) {
        // An angle without a point is left out, so the line may hold fewer than 120 points.
        if (bestId[k] < 0)
            continue;
        mesh->GetPoint(bestId[k], p.data());
        // Height is the planned trim height, not that of the point found, which may lie up to 4 mm
        // away.
        line.push_back({p[0] + m.shiftX, p[1] + m.shiftY, heights[k] + m.shiftZ});
    }
    // Step 16: cyclic 5-point mean in x and y from the unsmoothed points.
    const auto n = static_cast<int>(line.size());
    // Five different neighbours are needed for the mean; a shorter line stays as it is.
    if (n > 4) {
        const std::vector<Vec3> raw = line;
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c) {
                double sum = 0.0;
                // The index wraps at both ends: for i = 0 the mean covers n - 2, n - 1, 0, 1 and
                // 2. z is not smoothed.
                for (int j = -2; j <= 2; ++j)
                    sum += raw[static_cast<std::size_t>(((i + j) % n + n) % n)][c];
                line[static_cast<std::size_t>(i)][c] = sum / 5.0;
            }
    }
    return line;
}

void appendNumber(QByteArray& text, double value)
{
    char buffer[64];
    // Six significant digits, so 1234.5678 becomes 1234.57. to_chars ignores the locale: a decimal
    // comma would split the value into two CSV columns. It writes no terminating zero, hence the
    // explicit length.
    const auto end = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::general, 6);
    text.append(buffer, static_cast<qsizetype>(end.ptr - buffer));
}

void appendRows(QByteArray& text, const char* name, const std::vector<Vec3>& line)
{
    // Column order must match the header line that writeTrimLinesCsv puts first.
    for (const Vec3& p : line) {
        text.append(name);
        for (double v : p) {
            text.append(',');
            appendNumber(text, v);
        }
        text.append('\n');
    }
}

} // namespace

MouldResult buildMould(const RectifiedTorso& r, const BraceDesign& design, bool forExport)
{
    MouldResult out;
    vtkPolyData* mesh = r.fullTorso;
    if (!r.torso || !r.error.empty() || mesh == nullptr || mesh->GetNumberOfPoints() == 0) {
        out.error = kMouldMissing;
        return out;
    }
    // Comes before the planning, which compares and adds up the coordinates.
    if (!geom::pointsUsable(mesh)) {
        out.error = kScanNotUsable;
        return out;
    }
    // The planning runs in both cases. A call that is not for export returns with the figures
    // alone, without solid, volumes or trim lines, and is ok when no error was set.
    if (!planNumbers(r, design, out) || !forExport) {
        out.ok = out.error.empty();
        return out;
    }
    out.mould = mouldSolid(mesh, out);
    out.watertight = countBoundaryEdges(out.mould) == 0;
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(out.mould);
    mass->Update();
    // mm³ to cm³. A solid without polygons counts as 0 instead of asking the filter for a volume.
    out.mouldVolumeCm3 = out.mould->GetNumberOfPolys() > 0 ? mass->GetVolume() / 1000.0 : 0.0;
    out.stockVolumeCm3 = out.stockX * out.stockY * out.stockZ / 1000.0;
    // Share of the stock milled away: 30000 cm³ out of 50000 leaves 40 percent. An empty stock
    // gives 0 rather than a division by zero.
    out.wastePercent
        = out.stockVolumeCm3 > 0.0 ? (1.0 - out.mouldVolumeCm3 / out.stockVolumeCm3) * 100.0 : 0.0;
    // 1e-6 turns cm³ into m³, and the factor is a density in kg/m³. A stock of 41600 cm³ is 0.0416
    // m³, or about 1.25 kg at 30.
    out.foamMassKg = out.stockVolumeCm3 * 1e-6 * (design.mouldBlock.foam ? 30.0 : 160.0);
    out.lowerTrimLine = trimLine(r, false, out);
    out.upperTrimLine = trimLine(r, true, out);
    // The milling files are made from these figures: one of no number is no
    // mould, whatever the design behind it held.
    const bool finite = std::isfinite(out.mouldVolumeCm3) && std::isfinite(out.wastePercent)
        && std::all_of(out.lowerTrimLine.begin(), out.lowerTrimLine.end(), geom::finitePoint)
        && std::all_of(out.upperTrimLine.begin(), out.upperTrimLine.end(), geom::finitePoint);
    if (!finite) {
        const MouldResult refused;
        // Replaces the whole result, so no partly computed figure is left beside the error.
        out = refused;
        out.error = kMouldNotFinite;
        return out;
    }
    out.ok = true;
    return out;
}

bool writeTrimLinesCsv(const MouldResult& mould, const std::string& pathUtf8)
{
    QByteArray text("line,x_mm,y_mm,z_mm\n");
    appendRows(text, "upper", mould.upperTrimLine);
    appendRows(text, "lower", mould.lowerTrimLine);
    return ortivex::io::writeFileAtomically(QString::fromStdString(pathUtf8), text).ok;
}

SurfaceMap sampleSurfaceMap(vtkPolyData* mesh, const TorsoProfile& axis, const char* arrayName, int angleBins,
    double step, double zMin, double zMax)
{
    // Negated comparisons also turn away NaN limits and a NaN step, which would otherwise reach
    // the row count.
    if (mesh == nullptr || mesh->GetPoints() == nullptr || !(zMax > zMin) || !(step > 0.0) || angleBins < 8
        || !geom::pointsUsable(mesh))
        return {};
    vtkDataArray* values = nullptr;
    // Without a name the map shows the distance from the profile instead. A name the mesh doesn't
    // have gives an empty map.
    if (arrayName != nullptr) {
        values = mesh->GetPointData()->GetArray(arrayName);
        if (values == nullptr)
            return {};
    }
    SurfaceMap map;
    map.columns = angleBins;
    // Rows are whole steps, so the upper end may move past zMax: 0 to 95 in steps of 10 gives 10
    // rows and an end of 100. Points up to that end are sampled.
    map.rows = std::max(static_cast<int>(std::ceil((zMax - zMin) / step)), 1);
    map.zStart = zMin;
    map.zEnd = zMin + map.rows * step;
    const std::size_t cells = static_cast<std::size_t>(map.rows) * map.columns;
    std::vector<double> sum(cells, 0.0);
    std::vector<int> count(cells, 0);
    // A stray vertex at torso height would show as a spike in its cell; a
    // point set without faces is read point by point.
    const bool faces = mesh->GetNumberOfPolys() + mesh->GetNumberOfStrips() > 0;
    const std::vector<char> used = faces ? facePoints(mesh) : std::vector<char>();
    Vec3 p;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        if (faces && !used[std::size_t(i)])
            continue;
        mesh->GetPoint(i, p.data());
        // The upper end is excluded, so a point exactly on it belongs to no row.
        if (p[2] < map.zStart || p[2] >= map.zEnd)
            continue;
        const double angle = profileAngleAt(axis, p);
        const int row = std::clamp(static_cast<int>((p[2] - map.zStart) / step), 0, map.rows - 1);
        // Column 0 starts at -180 degrees; with 72 columns, angle 0 falls in column 36. An angle
        // of exactly 180 would give one column too many and is clamped to the last.
        const int column
            = std::clamp(static_cast<int>((angle + 180.0) / 360.0 * map.columns), 0, map.columns - 1);
        // By default the signed radial difference: positive where the surface stands outside the
        // profile radius at that height.
        const double v
            = values ? values->GetComponent(i, 0) : profileDistance(axis, p) - profileRadiusAt(axis, p[2]);
        const std::size_t cell = static_cast<std::size_t>(row) * map.columns + column;
        sum[cell] += v;
        ++count[cell];
    }
    // NaN marks a cell without samples, which keeps it apart from a true value of 0.
    map.values.assign(cells, std::numeric_limits<float>::quiet_NaN());
    for (std::size_t c = 0; c < cells; ++c)
        if (count[c] > 0)
            map.values[c] = static_cast<float>(sum[c] / count[c]);
    // Each pass lets values grow by one cell into a gap. What three passes can't reach stays NaN.
    for (int pass = 0; pass < 3; ++pass) {
        // Reading from a copy keeps a cell filled in this pass from feeding its neighbours, so the
        // result doesn't depend on the scan order.
        const std::vector<float> previous = map.values;
        for (int row = 0; row < map.rows; ++row)
            for (int column = 0; column < map.columns; ++column) {
                const std::size_t cell = static_cast<std::size_t>(row) * map.columns + column;
                if (!std::isnan(previous[cell]))
                    continue;
                double total = 0.0;
                int found = 0;
                for (int dr = -1; dr <= 1; ++dr) {
                    const int rr = row + dr;
                    if (rr < 0 || rr >= map.rows)
                        continue;
                    for (int dc = -1; dc <= 1; ++dc) {
                        // Columns wrap around the torso, while rows stop at the top and bottom.
                        const int cc = (column + dc + map.columns) % map.columns;
                        const float v = previous[static_cast<std::size_t>(rr) * map.columns + cc];
                        if (!std::isnan(v)) {
                            total += v;
                            ++found;
                        }
                    }
                }
                // Three filled neighbours are required, so a lone sample does not spread.
                if (found >= 3)
                    map.values[cell] = static_cast<float>(total / found);
            }
    }
    return map;
}

std::vector<std::array<double, 2>> sectionContourAt(vtkPolyData* mesh, double z)
{
    std::vector<std::array<double, 2>> contour;
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return contour;
    auto lines = sectionLines(mesh, z);
    vtkCellArray* cells = lines->GetLines();
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    // Below any length, so that even a line of length 0 is taken when there is nothing longer.
    double bestLength = -1.0;
    std::vector<vtkIdType> best;
    for (cells->InitTraversal(); cells->GetNextCell(count, ids);) {
        double length = 0.0;
        for (vtkIdType i = 1; i < count; ++i) {
            const double* a = lines->GetPoint(ids[i - 1]);
            const double ax = a[0], ay = a[1];
            const double* b = lines->GetPoint(ids[i]);
            length += std::hypot(b[0] - ax, b[1] - ay);
        }
        // Only the longest line is kept, in its own point order; shorter pieces cut at the same
        // height are dropped. Of equal lengths the first wins.
        if (length > bestLength) {
            bestLength = length;
            best.assign(ids, ids + count);
        }
    }
    for (vtkIdType id : best) {
        const double* p = lines->GetPoint(id);
        contour.push_back({p[0], p[1]});
    }
    return contour;
}

std::vector<std::array<double, 2>> sectionOutlineAt(vtkPolyData* mesh, double z)
{
    std::vector<std::array<double, 2>> outline;
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return outline;
    auto lines = sectionLines(mesh, z);
    vtkCellArray* cells = lines->GetLines();
    // Lines share points where they meet or close, and the flags let each point into the outline
    // once.
    std::vector<char> used(std::size_t(lines->GetNumberOfPoints()), 0);
    const vtkIdType* ids = nullptr;
    vtkIdType count = 0;
    // NewIterator hands over a reference that TakeSmartPointer adopts, so the iterator is released
    // at the end of the scope.
    auto iterator = vtk::TakeSmartPointer(cells->NewIterator());
    for (iterator->GoToFirstCell(); !iterator->IsDoneWithTraversal(); iterator->GoToNextCell()) {
        iterator->GetCurrentCell(count, ids);
        for (vtkIdType i = 0; i < count; ++i)
            if (!used[std::size_t(ids[i])]) {
                used[std::size_t(ids[i])] = 1;
                const double* p = lines->GetPoint(ids[i]);
                outline.push_back({p[0], p[1]});
            }
    }
    if (outline.empty())
        return outline;
    double cx = 0.0, cy = 0.0;
    for (const auto& p : outline) {
        cx += p[0];
        cy += p[1];
    }
    cx /= double(outline.size());
    cy /= double(outline.size());
    // Unlike sectionContourAt, this takes the points of all lines and orders them by angle about
    // their mean, from -180 to 180 degrees. That order follows the shape where a ray from the mean
    // meets it once.
    std::sort(outline.begin(), outline.end(), [cx, cy](const auto& a, const auto& b) {
        return std::atan2(a[1] - cy, a[0] - cx) < std::atan2(b[1] - cy, b[0] - cx);
    });
    return outline;
}

vtkSmartPointer<vtkPolyData> clipAtHeight(vtkPolyData* mesh, bool keepAbove, double z)
{
    // A null mesh gives empty polydata, not null, so the result can go straight into another
    // filter.
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr)
        return out;
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, z);
    // The clip filter keeps the side the normal points to, so turning the normal over selects the
    // part below.
    plane->SetNormal(0.0, 0.0, keepAbove ? 1.0 : -1.0);
    auto clip = vtkSmartPointer<vtkClipPolyData>::New();
    clip->SetInputData(mesh);
    clip->SetClipFunction(plane);
    clip->Update();
    out->DeepCopy(clip->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> capAtHeight(vtkPolyData* mesh, double z)
{
    auto out = vtkSmartPointer<vtkPolyData>::New();
    if (mesh == nullptr || mesh->GetNumberOfCells() == 0)
        return out;
    // Fills the closed loops of the section with polygons; a loop inside another is treated as a
    // hole.
    auto triangulator = vtkSmartPointer<vtkContourTriangulator>::New();
    triangulator->SetInputData(sectionLines(mesh, z));
    triangulator->Update();
    out->DeepCopy(triangulator->GetOutput());
    return out;
}

} // namespace scoliosis
