/*
 * Samples the distance to a triangle mesh on a regular grid, clamped to a maximum reach. Triangles
 * are first reduced to the box of sample indices they can influence, then sorted into z-slices,
 * and the slices are filled in parallel from their own lists. The outer boundary is overwritten
 * last and the result is copied into a VTK image. Samples are stored with x running fastest, then
 * y, then z, in each of these steps.
 */
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "scene/VoxelDistanceField.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkFloatArray.h>
#include <vtkImageData.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace mesh {

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

/// Squared distance from p to triangle (a, b, c): the closest point is found
/// by the Voronoi region of p (vertex, edge or face), as in Ericson,
/// "Real-Time Collision Detection", section 5.1.5.
double distance2ToTriangle(const Vec& p, const Vec& a, const Vec& b, const Vec& c)
{
    // The values d1 to d6 are p seen from each corner in turn, projected on ab and ac; the region
    // tests below need nothing else.
    const Vec ab = sub(b, a), ac = sub(c, a), ap = sub(p, a);
    const double d1 = dot(ab, ap), d2 = dot(ac, ap);
    const auto dist2To = [&p](const Vec& q) {
        const Vec d = sub(p, q);
        return dot(d, d);
    };
    if (d1 <= 0 && d2 <= 0)
        return dist2To(a);
    const Vec bp = sub(p, b);
    const double d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return dist2To(b);
    // A value of vc at or below zero puts p beyond edge ab. The difference d1 - d3 equals the
    // squared length of ab, so t is the fraction along it. With a=(0,0,0), b=(4,0,0), c=(0,4,0)
    // and p=(1,-2,0), d1=4 and d3=-12 give t=0.25, the point (1,0,0) and a squared distance of 4.
    const double vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) {
        const double t = d1 / (d1 - d3);
        return dist2To({a[0] + t * ab[0], a[1] + t * ab[1], a[2] + t * ab[2]});
    }
    const Vec cp = sub(p, c);
    const double d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return dist2To(c);
    const double vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) {
        const double t = d2 / (d2 - d6);
        return dist2To({a[0] + t * ac[0], a[1] + t * ac[1], a[2] + t * ac[2]});
    }
    // Edge bc is measured from both ends: d4 - d3 is the projection from b towards c, d5 - d6 the
    // one from c towards b.
    const double va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) {
        const double t = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        return dist2To({b[0] + t * (c[0] - b[0]), b[1] + t * (c[1] - b[1]), b[2] + t * (c[2] - b[2])});
    }
    const double denom = va + vb + vc;
    if (!(std::fabs(denom) > 0)) // degenerate triangle: nearest of its corners
        return std::min({dist2To(a), dist2To(b), dist2To(c)});
    // Inside the face, v and w are the barycentric weights of b and c. For the triangle above and
    // p=(1,1,3), va=128 and vb=vc=64, so both weights are 0.25, the foot point is (1,1,0) and the
    // squared distance is 9.
    const double v = vb / denom, w = vc / denom;
    return dist2To({a[0] + ab[0] * v + ac[0] * w, a[1] + ab[1] * v + ac[1] * w, a[2] + ab[2] * v + ac[2] * w});
}

struct Triangle {
    Vec a, b, c;
    int lo[3], hi[3]; ///< sample index box within reach
};

std::vector<Triangle> trianglesInGrid(vtkPolyData* mesh, const DistanceFieldGrid& g, const double spacing[3])
{
    std::vector<Triangle> out;
    vtkCellArray* polys = mesh->GetPolys();
    if (!polys)
        return out;
    out.reserve(std::size_t(polys->GetNumberOfCells()));
    auto it = vtk::TakeSmartPointer(polys->NewIterator());
    vtkIdType n = 0;
    const vtkIdType* ids = nullptr;
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        it->GetCurrentCell(n, ids);
        if (n != 3)
            continue;
        Triangle t;
        mesh->GetPoint(ids[0], t.a.data());
        mesh->GetPoint(ids[1], t.b.data());
        mesh->GetPoint(ids[2], t.c.data());
        for (int axis = 0; axis < 3; ++axis) {
            // The box is widened by the reach and rounded inwards to samples. On an axis starting
            // at 0 with spacing 0.5 and reach 1, a triangle from 2.2 to 3.1 covers 1.2 to 4.1,
            // which gives samples 3 to 8, both included.
            const double lo = std::min({t.a[axis], t.b[axis], t.c[axis]}) - g.reach;
            const double hi = std::max({t.a[axis], t.b[axis], t.c[axis]}) + g.reach;
            t.lo[axis] = std::max(0, int(std::ceil((lo - g.bounds[2 * axis]) / spacing[axis])));
            t.hi[axis] = std::min(g.dimensions[axis] - 1, int(std::floor((hi - g.bounds[2 * axis]) / spacing[axis])));
        }
        // An empty range on one axis means that no sample lies within reach, so the triangle is
        // dropped.
        if (t.lo[0] <= t.hi[0] && t.lo[1] <= t.hi[1] && t.lo[2] <= t.hi[2])
            out.push_back(t);
    }
    return out;
}

/// Capping: the grid's outer boundary holds the far value, so that every
/// iso-surface below it closes.
void capBoundary(std::vector<float>& distance, const int dims[3], float far)
{
    const auto at = [&](int i, int j, int k) -> float& {
        return distance[(std::size_t(k) * std::size_t(dims[1]) + std::size_t(j)) * std::size_t(dims[0])
                        + std::size_t(i)];
    };
    for (int k = 0; k < dims[2]; ++k)
        for (int j = 0; j < dims[1]; ++j) {
            // Rows on an outer face are filled whole; inner rows touch the boundary just at their
            // two ends. With two samples on some axis, the entire grid is boundary and holds the
            // far value.
            const bool wholeRow = k == 0 || j == 0 || k == dims[2] - 1 || j == dims[1] - 1;
            if (wholeRow) {
                for (int i = 0; i < dims[0]; ++i)
                    at(i, j, k) = far;
            } else {
                at(0, j, k) = far;
                at(dims[0] - 1, j, k) = far;
            }
        }
}

} // namespace

vtkSmartPointer<vtkImageData> unsignedDistanceField(vtkPolyData* triangles, const DistanceFieldGrid& grid)
{
    const int* dims = grid.dimensions;
    if (!triangles || dims[0] < 2 || dims[1] < 2 || dims[2] < 2 || !(grid.reach > 0))
        return nullptr;
    double spacing[3];
    for (int axis = 0; axis < 3; ++axis) {
        // The samples include both ends of the bounds, so 8 samples over 7 mm are 1 mm apart. The
        // negated test below also rejects NaN.
        spacing[axis] = (grid.bounds[2 * axis + 1] - grid.bounds[2 * axis]) / double(dims[axis] - 1);
        if (!(spacing[axis] > 0))
            return nullptr;
    }
    const std::vector<Triangle> tris = trianglesInGrid(triangles, grid, spacing);

    // Each z-slice is filled by one task from the triangles that reach it.
    std::vector<std::vector<std::size_t>> bySlice(static_cast<std::size_t>(dims[2]));
    // A triangle is listed in each slice it reaches. The lists are complete before the parallel
    // loop starts and are just read there.
    for (std::size_t t = 0; t < tris.size(); ++t)
        for (int k = tris[t].lo[2]; k <= tris[t].hi[2]; ++k)
            bySlice[std::size_t(k)].push_back(t);

    const std::size_t sliceSize = std::size_t(dims[0]) * std::size_t(dims[1]);
    const double reach2 = grid.reach * grid.reach;
    std::vector<float> distance(sliceSize * std::size_t(dims[2]));
    tbb::parallel_for(tbb::blocked_range<int>(0, dims[2]), [&](const tbb::blocked_range<int>& range) {
        std::vector<double> best;
        for (int k = range.begin(); k != range.end(); ++k) {
            // Starting from the squared reach clamps farther samples without a separate test.
            // Squares are compared in double, and one root per sample is taken at the end.
            best.assign(sliceSize, reach2);
            const double z = grid.bounds[4] + k * spacing[2];
            for (std::size_t t : bySlice[std::size_t(k)]) {
                const Triangle& tri = tris[t];
                for (int j = tri.lo[1]; j <= tri.hi[1]; ++j) {
                    const double y = grid.bounds[2] + j * spacing[1];
                    for (int i = tri.lo[0]; i <= tri.hi[0]; ++i) {
                        const Vec p{grid.bounds[0] + i * spacing[0], y, z};
                        double& slot = best[std::size_t(j) * std::size_t(dims[0]) + std::size_t(i)];
                        slot = std::min(slot, distance2ToTriangle(p, tri.a, tri.b, tri.c));
                    }
                }
            }
            // A slice writes to its own stretch of the array, so the tasks need no lock.
            float* out = distance.data() + std::size_t(k) * sliceSize;
            for (std::size_t s = 0; s < sliceSize; ++s)
                out[s] = float(std::sqrt(best[s]));
        }
    });

    // This must follow the loop, since it replaces distances already computed at the border.
    capBoundary(distance, dims, float(grid.reach));

    auto scalars = vtkSmartPointer<vtkFloatArray>::New();
    scalars->SetName("distance");
    scalars->SetNumberOfValues(vtkIdType(distance.size()));
    std::copy(distance.begin(), distance.end(), scalars->GetPointer(0));
    auto image = vtkSmartPointer<vtkImageData>::New();
    image->SetDimensions(dims[0], dims[1], dims[2]);
    image->SetOrigin(grid.bounds[0], grid.bounds[2], grid.bounds[4]);
    image->SetSpacing(spacing);
    image->GetPointData()->SetScalars(scalars);
    return image;
}

} // namespace mesh
