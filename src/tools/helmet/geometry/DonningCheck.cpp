/*
 * Judges whether a rigid shell can pass over the head, and carries zone types from a surface to
 * the head's vertices. The donning check takes the median rim height as the reference level and
 * compares the rim's x and y extents with those of the head from that level up. Only when the head
 * is larger by more than the allowance does it find the head's widest level and cut the shell
 * horizontally on the way there, measuring the gap in each section. The zone transfer is
 * independent of this and fills two flag lists indexed by head point id.
 */
#include "tools/helmet/geometry/DonningCheck.h"

#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCleanPolyData.h>
#include <vtkCutter.h>
#include <vtkDataArray.h>
#include <vtkPlane.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace helmet::validation {

namespace {

// Bounds in x and y only; z is ignored. The infinite start values let the first point set both
// ends, and the sizes check `empty` so that an extent without points reads 0 instead of minus
// infinity.
struct Extent {
    double minX = std::numeric_limits<double>::infinity(), maxX = -std::numeric_limits<double>::infinity();
    double minY = std::numeric_limits<double>::infinity(), maxY = -std::numeric_limits<double>::infinity();
    bool empty = true;
    void add(const double p[3])
    {
        minX = std::min(minX, p[0]);
        maxX = std::max(maxX, p[0]);
        minY = std::min(minY, p[1]);
        maxY = std::max(maxY, p[1]);
        empty = false;
    }
    double sizeX() const { return empty ? 0.0 : maxX - minX; }
    double sizeY() const { return empty ? 0.0 : maxY - minY; }
};

/// The gap between the open ends of one shell section at height z: -1 when
/// the plane misses the shell, 0 for a closed ring, else the smallest
/// distance between two open ends.
double sectionSlit(vtkPolyData* shell, double cx, double cy, double z)
{
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(cx, cy, z);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(shell);
    cutter->SetCutFunction(plane);
    cutter->Update();
    vtkPolyData* cut = cutter->GetOutput();
    // One or two points make at most a single segment, too little to judge as a section, so this
    // is reported like a plane that misses the shell.
    if (cut->GetNumberOfPoints() <= 2)
        return -1.0;
    // Counting ends works only if neighbouring segments share point ids. Points that coincide
    // within a millionth of the section's size are merged here; otherwise each unmerged joint
    // would look like two open ends with almost no gap.
    auto clean = vtkSmartPointer<vtkCleanPolyData>::New();
    clean->SetInputData(cut);
    clean->PointMergingOn();
    clean->ToleranceIsAbsoluteOff();
    clean->SetTolerance(1e-6);
    clean->Update();
    vtkPolyData* section = clean->GetOutput();
    // Counts how many segments touch each point. Inside a chain a point is used twice, at an open
    // end once, so a closed ring has no point with a count of 1.
    std::vector<int> uses(static_cast<std::size_t>(section->GetNumberOfPoints()), 0);
    auto it = vtk::TakeSmartPointer(section->GetLines()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType npts = 0;
        const vtkIdType* pts = nullptr;
        it->GetCurrentCell(npts, pts);
        for (vtkIdType k = 0; k + 1 < npts; ++k) {
            ++uses[static_cast<std::size_t>(pts[k])];
            ++uses[static_cast<std::size_t>(pts[k + 1])];
        }
    }
    std::vector<vtkIdType> ends;
    for (std::size_t i = 0; i < uses.size(); ++i)
        if (uses[i] == 1)
            ends.push_back(static_cast<vtkIdType>(i));
    if (ends.size() < 2)
        return 0.0;
    // Compares every pair of ends, whether or not they belong to the same piece. A single arc
    // whose ends lie 12 mm apart gives 12; with several pieces the closest two ends decide.
    double slit = std::numeric_limits<double>::infinity();
    for (std::size_t a = 0; a < ends.size(); ++a)
        for (std::size_t b = a + 1; b < ends.size(); ++b) {
            double p[3], q[3];
            section->GetPoint(ends[a], p);
            section->GetPoint(ends[b], q);
            slit = std::min(slit, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1])
                                      + (p[2] - q[2]) * (p[2] - q[2])));
        }
    return slit;
}

/// Centre height of the first 2 mm bin above the rim where the head is widest.
double widestLevel(vtkPolyData* head, double rimZ, double topZ)
{
    // Halving the height gives the bin number for 2 mm bins. A head reaching 7 mm above the rim
    // gives a span of 3.5, so lastBin is 3 and there are four bins; below 2 mm there is just one.
    const double span = (topZ - rimZ) * 0.5;
    const int lastBin = span < 1.0 ? 0 : static_cast<int>(span);
    std::vector<Extent> bins(static_cast<std::size_t>(lastBin) + 1);
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] < rimZ)
            continue;
        // The clamp keeps the index inside the list, whatever the rounding at the top of the head.
        const int bin = std::min(lastBin, static_cast<int>((p[2] - rimZ) * 0.5));
        bins[static_cast<std::size_t>(bin)].add(p);
    }
    double best = -1.0;
    double level = rimZ;
    for (std::size_t k = 0; k < bins.size(); ++k) {
        if (bins[k].empty)
            continue;
        const double width = bins[k].sizeX() + bins[k].sizeY();
        // Width is the x size plus the y size. The strict comparison keeps the lowest of equally
        // wide bins, and a result from bin 3 is reported at its middle, rimZ + 7.
        if (width > best) {
            best = width;
            level = rimZ + 2.0 * static_cast<double>(k) + 1.0;
        }
    }
    return level;
}

} // namespace

void vertexZoneTypes(vtkPolyData* head, vtkPolyData* zoneSurface, std::vector<unsigned char>& insideMask,
    std::vector<unsigned char>& holdingFlags, double radius)
{
    insideMask.clear();
    holdingFlags.clear();
    if (!head || !zoneSurface || zoneSurface->GetNumberOfPoints() == 0)
        return;
    const vtkIdType n = head->GetNumberOfPoints();
    // From here on both lists have one entry per head vertex, and a vertex skipped below keeps 0
    // in both.
    insideMask.assign(static_cast<std::size_t>(n), 0);
    holdingFlags.assign(static_cast<std::size_t>(n), 0);
    vtkDataArray* types = zoneSurface->GetPointData()->GetArray("helmetZoneType");
    auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
    locator->SetDataSet(zoneSurface);
    locator->BuildLocator();
    const double r2 = radius * radius;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        head->GetPoint(i, p);
        double dist2 = 0.0;
        // Only the single nearest point counts: if its type is 255 the vertex stays outside, even
        // when a point of another type also lies within the radius.
        const vtkIdType nearest = locator->FindClosestPointWithinRadius(std::sqrt(std::max(r2, 0.0)), p, dist2);
        if (nearest < 0 || dist2 > r2)
            continue;
        const auto k = static_cast<std::size_t>(i);
        // Without types a nearby vertex is inside, but nothing marks it as holding.
        if (!types) {
            insideMask[k] = 1;
            continue;
        }
        const auto t = static_cast<long long>(std::llround(types->GetComponent(nearest, 0)));
        if (t == 255)
            continue;
        insideMask[k] = 1;
        holdingFlags[k] = t == 0 ? 1 : 0;
    }
}

DonningReport checkDonning(vtkPolyData* head, vtkPolyData* shell, double allowanceMm)
{
    DonningReport report;
    if (!head || head->GetNumberOfPoints() == 0 || !shell)
        return report;
    vtkSmartPointer<vtkPolyData> rim = helmet::boundaryEdgeLines(shell);
    const vtkIdType rimCount = rim->GetNumberOfPoints();
    if (rimCount <= 7)
        return report;
    std::vector<double> rimZ;
    Extent opening;
    for (vtkIdType i = 0; i < rimCount; ++i) {
        double p[3];
        rim->GetPoint(i, p);
        rimZ.push_back(p[2]);
        opening.add(p);
    }
    // The median keeps a few rim points that lie much higher or lower from shifting the reference
    // level.
    const double zr = helmet::selectMedian(rimZ);
    report.openingSizeXMm = opening.sizeX();
    report.openingSizeYMm = opening.sizeY();

    Extent above;
    double top = -std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] >= zr) {
            above.add(p);
            top = std::max(top, p[2]);
        }
    }
    // The whole head lies below the rim level. The opening sizes are already filled in, but
    // `assessed` stays false.
    if (above.empty)
        return report;
    report.headSizeXMm = above.sizeX();
    report.headSizeYMm = above.sizeY();
    // The worse axis decides. A 160 × 190 head, a 150 × 188 opening and an allowance of 4 give 6
    // in x and -2 in y, so the undercut is 6; a head that fits gives exactly 0.
    report.undercutMm = std::max({0.0, report.headSizeXMm - report.openingSizeXMm - allowanceMm,
        report.headSizeYMm - report.openingSizeYMm - allowanceMm});
    report.assessed = true;
    // The exact comparison works because the maximum includes a literal 0. No section is cut in
    // this case, so `openingVerified` stays false although the head fits; read it together with
    // `undercutMm`.
    if (report.undercutMm == 0.0)
        return report;

    const double cx = (above.minX + above.maxX) / 2.0, cy = (above.minY + above.maxY) / 2.0;
    const double widest = widestLevel(head, zr, top);
    double narrowest = 1e30;
    // The exit test is at the end, so at least one level is examined. With the rim at 100 and the
    // widest level at 109 the levels are 102, 105 and 108.
    for (double z = zr + 2.0;; z += 3.0) {
        const double slit = sectionSlit(shell, cx, cy, z);
        if (slit < 0.0) {
            // A level where the plane misses the shell is not counted as a ring; it enters the
            // minimum as 1000, so that the -1 never becomes the narrowest slit.
            narrowest = std::min(narrowest, 1000.0);
        } else {
            narrowest = std::min(narrowest, slit);
            if (slit < 3.0)
                ++report.closedRingLevels;
        }
        if (!(z + 3.0 <= widest + 1e-6))
            break;
    }
    report.narrowestSlitMm = narrowest;
    report.openingVerified = report.closedRingLevels == 0;
    report.cutRequired = report.closedRingLevels > 0;
    return report;
}

} // namespace helmet::validation
