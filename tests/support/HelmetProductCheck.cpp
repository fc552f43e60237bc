/*
 * Measures a finished helmet mesh against the head it covers, from geometry alone. Topology comes
 * first and uses only the helmet; the rest works on a copy with outward face normals, a cell
 * locator over that copy, and a centre averaged from the head points at or above the helmet's
 * lowest level. Rays from that centre pick the head points whose clearance counts, and directions
 * from it sort faces into outer wall and opening sides, so all these figures depend on it. Too
 * little input returns early with the remaining figures at their defaults.
 */
#include "support/HelmetProductCheck.h"

#include "scene/ProductMeshCheck.h"
#include "support/ProgramFlow.h"

#include <vtkCellArray.h>
#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkGenericCell.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSmartPointer.h>
#include <vtkStaticCellLocator.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace testsupport {

namespace {

using P3 = std::array<double, 3>;

P3 along(const P3& p, double t, const P3& u)
{
    return {p[0] + t * u[0], p[1] + t * u[1], p[2] + t * u[2]};
}

/// Crossings of the surface by the ray from `p` along `u` (400 mm).
int crossings(vtkStaticCellLocator* surface, vtkGenericCell* cell, const P3& p, const P3& u)
{
    int count = 0;
    P3 from = p;
    const P3 to = along(p, 400.0, u);
    // Each hit restarts the search 1e-4 mm further on, so the same face is not met again. `u` must
    // have unit length for that step and the 400 mm reach to hold. The guard ends the loop after
    // 64 crossings.
    for (int guard = 0; guard < 64; ++guard) {
        double t = 0.0, hit[3], pcoords[3];
        int sub = 0;
        vtkIdType id = -1;
        if (!surface->IntersectWithLine(from.data(), to.data(), 1e-9, t, hit, pcoords, sub, id, cell))
            break;
        ++count;
        from = along({hit[0], hit[1], hit[2]}, 1e-4, u);
    }
    return count;
}

P3 centroidOf(vtkPolyData* mesh, vtkIdType cell)
{
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    // The index counts polygons, so it matches the cell id only while the mesh holds no vertex or
    // line cells.
    mesh->GetPolys()->GetCellAtId(cell, n, ids);
    P3 c {0, 0, 0};
    for (vtkIdType k = 0; k < n; ++k) {
        double q[3];
        mesh->GetPoint(ids[k], q);
        for (int a = 0; a < 3; ++a)
            c[a] += q[a] / double(n);
    }
    return c;
}

} // namespace

HelmetProductCheck checkHelmetProduct(vtkPolyData* helmet, vtkPolyData* head, double edgeMarginMm)
{
    HelmetProductCheck check;
    if (!helmet || helmet->GetNumberOfCells() == 0 || !head)
        return check;
    // The program's own judgement of the file, every shell counted as a part.
    check.product = mesh::checkProductMesh(helmet, {.expectedParts = 0});
    check.triangles = check.product.triangles;
    check.openEdges = check.product.openEdges;
    check.nonManifoldEdges = check.product.nonManifoldEdges;
    check.parts = check.product.parts;
    const auto uses = edgeUses(helmet);
    // Points that no edge uses are left out, since a stray vertex would raise the Euler number
    // below.
    std::vector<char> used(static_cast<std::size_t>(helmet->GetNumberOfPoints()), 0);
    for (const auto& [edge, n] : uses)
        used[static_cast<std::size_t>(edge.first)] = used[static_cast<std::size_t>(edge.second)] = 1;
    const long long usedPoints = std::count(used.begin(), used.end(), 1);
    const long long euler = usedPoints - static_cast<long long>(uses.size()) + check.triangles;
    // For closed surfaces V - E + F sums to 2 per part less 2 per through-hole. A tetrahedron
    // gives 4 - 6 + 4 = 2, hence (2 - 2) / 2 = 0 handles; a single ring-shaped solid gives 0,
    // hence 1.
    check.handles = (2 * check.parts - euler) / 2;

    // Outward normals per face, the head's centre above the rim.
    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(helmet);
    normals->ComputePointNormalsOff();
    normals->ComputeCellNormalsOn();
    normals->ConsistencyOn();
    // Turning normals outward needs a closed surface; the wall sampling below tells outer from
    // inner faces by this sign.
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    vtkPolyData* oriented = normals->GetOutput();
    vtkDataArray* faceNormals = oriented->GetCellData()->GetNormals();
    auto surface = vtkSmartPointer<vtkStaticCellLocator>::New();
    // Built on the oriented copy, so the cell ids it returns also index `faceNormals`.
    surface->SetDataSet(oriented);
    surface->BuildLocator();
    auto cell = vtkSmartPointer<vtkGenericCell>::New();
    double box[6];
    oriented->GetBounds(box);
    P3 centre {0, 0, 0};
    long long above = 0;
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        const double* p = head->GetPoint(i);
        if (p[2] < box[4])
            continue;
        for (int a = 0; a < 3; ++a)
            centre[a] += p[a];
        ++above;
    }
    if (above == 0)
        return check;
    for (double& c : centre)
        c /= double(above);

    // Signed clearance of the covered head points.
    check.minClearanceMm = std::numeric_limits<double>::infinity();
    check.maxClearanceMm = -std::numeric_limits<double>::infinity();
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        P3 p {};
        head->GetPoint(i, p.data());
        P3 u {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
        if (vtkMath::Normalize(u.data()) < 1e-9)
            continue;
        // The segment runs from the centre to 40 mm past the point, so a helmet surface on either
        // side of the point counts as cover, while one further out does not.
        const P3 beyond = along(p, 40.0, u);
        double t = 0.0, hit[3], pcoords[3];
        int sub = 0;
        vtkIdType id = -1;
        if (!surface->IntersectWithLine(centre.data(), beyond.data(), 1e-9, t, hit, pcoords, sub, id, cell))
            continue;
        ++check.coveredHeadPoints;
        double nearest[3], d2 = 0.0;
        surface->FindClosestPoint(p.data(), nearest, cell, id, sub, d2);
        double distance = std::sqrt(d2);
        if (distance < 6.0) { // deeper in, a point of the material would lie in a wall thicker than 12 mm
            // An odd number of crossings means the point lies inside the closed solid. Three
            // directions vote because a ray through an edge can miscount: 1, 3 and 2 crossings
            // give two odd votes and a negative distance.
            int odd = 0;
            const P3 tilted1 {u[0] + 0.31, u[1] - 0.17, u[2] + 0.05};
            const P3 tilted2 {u[0] - 0.23, u[1] + 0.29, u[2] - 0.11};
            for (P3 direction : {u, tilted1, tilted2}) {
                vtkMath::Normalize(direction.data());
                odd += crossings(surface, cell, p, direction) % 2;
            }
            if (odd >= 2)
                distance = -distance;
        }
        check.minClearanceMm = std::min(check.minClearanceMm, distance);
        check.maxClearanceMm = std::max(check.maxClearanceMm, distance);
    }

    // Openings: the faces that look sideways (rim, vent and slot walls).
    auto sides = vtkSmartPointer<vtkPolyData>::New();
    {
        auto sideCells = vtkSmartPointer<vtkCellArray>::New();
        for (vtkIdType c = 0; c < oriented->GetNumberOfCells(); ++c) {
            const P3 at = centroidOf(oriented, c);
            P3 radial {at[0] - centre[0], at[1] - centre[1], at[2] - centre[2]};
            vtkMath::Normalize(radial.data());
            double n[3];
            faceNormals->GetTuple(c, n);
            if (std::abs(vtkMath::Dot(n, radial.data())) < 0.5) {
                vtkIdType count = 0;
                const vtkIdType* ids = nullptr;
                oriented->GetPolys()->GetCellAtId(c, count, ids);
                sideCells->InsertNextCell(count, ids);
            }
        }
        sides->SetPoints(oriented->GetPoints());
        sides->SetPolys(sideCells);
    }
    auto openings = vtkSmartPointer<vtkStaticCellLocator>::New();
    const bool anyOpening = sides->GetNumberOfCells() > 0;
    if (anyOpening) {
        openings->SetDataSet(sides);
        openings->BuildLocator();
    }

    // Wall: from outer faces (looking away from the centre) straight in.
    std::vector<double> walls;
    // An odd stride: the shell builder may list the inner and the outer
    // face's triangles in turn, and an even one would sample one face only.
    const vtkIdType stride = std::max<vtkIdType>(1, oriented->GetNumberOfCells() / 40000) | 1;
    // 100,000 faces give 100000 / 40000 = 2, made 3 by the low bit, so about 33,000 are tried;
    // below 80,000 every face is.
    for (vtkIdType c = 0; c < oriented->GetNumberOfCells(); c += stride) {
        const P3 at = centroidOf(oriented, c);
        P3 n {};
        faceNormals->GetTuple(c, n.data());
        P3 radial {at[0] - centre[0], at[1] - centre[1], at[2] - centre[2]};
        // Keeps faces whose normal is within about 37° of the outward direction; inner faces look
        // towards the centre and give a negative product.
        if (vtkMath::Dot(n.data(), radial.data()) < 0.8 * vtkMath::Norm(radial.data()))
            continue;
        if (anyOpening) {
            double nearest[3], d2 = 0.0;
            vtkIdType id = -1;
            int sub = 0;
            openings->FindClosestPoint(at.data(), nearest, cell, id, sub, d2);
            if (std::sqrt(d2) < edgeMarginMm)
                continue;
        }
        // Starts just under the face so that the ray does not hit the face it leaves; a wall
        // thicker than 40 mm gives no sample.
        const P3 from = along(at, -1e-3, n);
        const P3 to = along(at, -40.0, n);
        double t = 0.0, hit[3], pcoords[3];
        int sub = 0;
        vtkIdType id = -1;
        if (!surface->IntersectWithLine(from.data(), to.data(), 1e-9, t, hit, pcoords, sub, id, cell))
            continue;
        double m[3];
        faceNormals->GetTuple(id, m);
        if (vtkMath::Dot(m, n.data()) > -0.8) // not the opposite wall
            continue;
        walls.push_back(std::sqrt(vtkMath::Distance2BetweenPoints(at.data(), hit)));
    }
    check.wallSamples = static_cast<long long>(walls.size());
    if (!walls.empty()) {
        // With an even count this is the upper of the two middle values: 3.8, 4.0, 4.1 and 4.2
        // give 4.1.
        const auto middle = walls.begin() + static_cast<std::ptrdiff_t>(walls.size() / 2);
        std::nth_element(walls.begin(), middle, walls.end());
        check.medianWallMm = *middle;
        check.thinnestWallMm = *std::min_element(walls.begin(), walls.end());
    }
    return check;
}

} // namespace testsupport
