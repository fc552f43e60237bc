/*
 * Chooses where openings go on a surface by greedy rejection over a shuffled list of mesh points,
 * and draws openings as flat polygon actors. generateSurfacePattern() gathers the rim through
 * collectBoundaryPoints() when a border offset is set, tests each candidate against the rim and
 * the openings accepted so far, and hands the survivors to fitPatternNormals(). An accepted
 * opening is never withdrawn, so the visiting order decides the layout. Preview polygons take
 * their side count from patternSideCount(), as the cutting field does.
 */
#include "tools/hsd/geometry/PatternPlacementService.h"

#include "tools/hsd/geometry/HoleLayout.h"
#include "tools/hsd/geometry/PatternField.h"

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkDataArray.h>
#include <vtkFeatureEdges.h>
#include <vtkIdList.h>
#include <vtkMath.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkPolyDataNormals.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>

namespace {

using Vec3 = std::array<double, 3>;

double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
Vec3 sub(const Vec3& a, const Vec3& b)
{
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

bool cancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load();
}

/// Semi-axes (w, h) along (u, v): support distance of that ellipse in the
/// direction of d projected onto the plane of n (0 for a direction along n).
double supportExtent(const Vec3& d, const PatternFrame& f, double w, double h)
{
    const Vec3 inPlane = sub(d, {f.n[0] * dot(d, f.n), f.n[1] * dot(d, f.n), f.n[2] * dot(d, f.n)});
    const double len = std::sqrt(dot(inPlane, inPlane));
    if (len < 1e-12)
        return 0.0;
    // Scaling the unit direction's components by the semi-axes gives the ellipse's support
    // distance. With w = 3, h = 1 and a direction at 45 degrees it is sqrt(4.5 + 0.5) = 2.24. A
    // polygon with its vertices on the ellipse reaches no further, so gaps computed from this are
    // not overestimated by the polygon's shape.
    const double du = dot(inPlane, f.u) / len * w;
    const double dv = dot(inPlane, f.v) / len * h;
    return std::sqrt(du * du + dv * dv);
}

// What later candidates need to measure their gap to an accepted opening. The frame is the one
// from before the normals are refitted.
struct Accepted {
    Vec3 centre;
    PatternFrame frame;
    double w, h;
};

} // namespace

std::vector<vtkIdType> PatternPlacementService::collectBoundaryPoints(vtkPolyData* mesh)
{
    std::vector<vtkIdType> ids;
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return ids;
    // The filter's output has its own point numbering, so its points have to be matched back to
    // mesh ids by position.
    vtkNew<vtkFeatureEdges> edges;
    edges->SetInputData(mesh);
    edges->BoundaryEdgesOn();
    edges->FeatureEdgesOff();
    edges->ManifoldEdgesOff();
    edges->NonManifoldEdgesOff();
    edges->Update();
    vtkPoints* points = edges->GetOutput()->GetPoints();
    if (!points || points->GetNumberOfPoints() == 0)
        return ids;
    // The first mesh point (in id order) within 1e-3 mm of each edge point,
    // found through a locator rather than a scan of the whole mesh.
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    vtkNew<vtkIdList> near;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        locator->FindPointsWithinRadius(1e-3, p, near);
        vtkIdType first = -1;
        for (vtkIdType k = 0; k < near->GetNumberOfIds(); ++k) {
            const vtkIdType id = near->GetId(k);
            // Taking the lowest id makes the choice among coincident points independent of the
            // order in which the locator returns them. Two edge points can still resolve to the
            // same id, so the result may hold duplicates.
            if (vtkMath::Distance2BetweenPoints(mesh->GetPoint(id), p) < 1e-6 && (first < 0 || id < first))
                first = id;
        }
        if (first >= 0)
            ids.push_back(first);
    }
    return ids;
}

void PatternPlacementService::fitPatternNormals(
    vtkPolyData* mesh, std::vector<PatternPoint>& openings, double radius)
{
    if (!mesh || !mesh->GetPoints() || mesh->GetNumberOfPoints() == 0 || radius <= 0.0 || openings.empty())
        return;
    vtkNew<vtkStaticPointLocator> locator;
    locator->SetDataSet(mesh);
    locator->BuildLocator();
    vtkNew<vtkIdList> near;
    for (PatternPoint& o : openings) {
        locator->FindPointsWithinRadius(radius, o.position.data(), near);
        const vtkIdType n = near->GetNumberOfIds();
        // Fewer than three points do not determine a plane.
        if (n < 3)
            continue;
        double mean[3] = {0.0, 0.0, 0.0};
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = mesh->GetPoint(near->GetId(k));
            for (int a = 0; a < 3; ++a)
                mean[a] += p[a] / static_cast<double>(n);
        }
        // The sums are not divided by n: that would scale the eigenvalues but leave the
        // eigenvectors, the only part used, unchanged.
        double cov[3][3] = {};
        for (vtkIdType k = 0; k < n; ++k) {
            const double* p = mesh->GetPoint(near->GetId(k));
            const double d[3] = {p[0] - mean[0], p[1] - mean[1], p[2] - mean[2]};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    cov[r][c] += d[r] * d[c];
        }
        double* rows[3] = {cov[0], cov[1], cov[2]};
        double values[3];
        double vec[3][3];
        double* vecRows[3] = {vec[0], vec[1], vec[2]};
        if (vtkMath::Jacobi(rows, values, vecRows) == 0)
            continue;
        // Jacobi sorts eigenvalues in decreasing order: the last column is the normal.
        Vec3 fitted {vec[0][2], vec[1][2], vec[2][2]};
        const double len = std::sqrt(dot(fitted, fitted));
        if (len < 1e-9)
            continue;
        fitted = {fitted[0] / len, fitted[1] / len, fitted[2] / len};
        // This is a cosine only if the incoming normal has unit length, as the normals from
        // generateSurfacePattern() do. A value of -0.8 flips the fit and accepts a turn of about
        // 37 degrees; 0.3 means about 73 degrees, and the old normal stays.
        const double cosTurn = dot(fitted, o.normal);
        if (cosTurn < 0.0)
            fitted = {-fitted[0], -fitted[1], -fitted[2]};
        if (std::fabs(cosTurn) >= 0.5)
            o.normal = fitted;
    }
}

std::vector<PatternPoint> PatternPlacementService::generateSurfacePattern(vtkSmartPointer<vtkPolyData> mesh,
    const std::vector<vtkIdType>& candidateIds, std::function<void(int)> progress,
    const std::atomic<bool>* cancel, double spacing, double borderOffset, double shapeWidth,
    double shapeHeight, std::function<double(const double*)> sizeAt) const
{
    const auto report = [&progress](int p) {
        if (progress)
            progress(p);
    };
    if (!mesh)
        return {};
    vtkSmartPointer<vtkPolyData> work = mesh;
    if (!mesh->GetPointData()->GetNormals() && mesh->GetNumberOfPoints() > 0) {
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(mesh);
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        // Splitting would duplicate points along sharp edges. Without it the point ids remain
        // those of `mesh`, which candidateIds refers to.
        normals->SplittingOff();
        normals->ConsistencyOn();
        normals->AutoOrientNormalsOn();
        normals->Update();
        work = normals->GetOutput();
    }
    const vtkIdType pointCount = work->GetNumberOfPoints();
    if (pointCount == 0)
        return {};

    std::vector<vtkIdType> candidates = candidateIds;
    if (candidates.empty()) {
        candidates.resize(static_cast<std::size_t>(pointCount));
        for (vtkIdType i = 0; i < pointCount; ++i)
            candidates[static_cast<std::size_t>(i)] = i;
    }
    report(5);
    if (cancelled(cancel))
        return {};

    const double L = std::max(shapeWidth, shapeHeight);
    // Boundary points and accepted openings are looked up in hash grids whose
    // cells are as large as the pre-filter radii, so every point that could
    // reject a candidate is visited.
    std::vector<Vec3> boundary;
    HoleHashGrid boundaryGrid(std::max(L + borderOffset, 1e-6));
    if (borderOffset > 0.0) {
        for (vtkIdType id : collectBoundaryPoints(work)) {
            double p[3];
            work->GetPoint(id, p);
            // The stored number is the index the point is about to get in `boundary`, so the
            // insertion has to come before the push_back.
            boundaryGrid.insert({p[0], p[1], p[2]}, static_cast<int>(boundary.size()));
            boundary.push_back({p[0], p[1], p[2]});
        }
    }
    report(15);
    if (cancelled(cancel))
        return {};

    std::vector<double> size;
    if (sizeAt) {
        size.assign(static_cast<std::size_t>(pointCount), 0.001);
        for (vtkIdType id : candidates) {
            if (id < 0 || id >= pointCount)
                continue;
            const double s = sizeAt(work->GetPoint(id));
            // NaN needs its own test: std::max(NaN, 0.001) returns NaN, and every later gap
            // comparison with it would be false, so the opening would never be rejected for its
            // spacing.
            size[static_cast<std::size_t>(id)] = std::isnan(s) ? 0.001 : std::max(s, 0.001);
        }
    }

    // Mesh points are often numbered along the surface, and visiting them in that order would pack
    // openings in rows from one side. The fixed seed repeats the layout, but the standard leaves
    // the distribution's algorithm open, so another standard library may give a different one.
    if (candidates.size() >= 2) {
        std::mt19937 rng(42);
        for (std::size_t i = 0; i + 1 < candidates.size(); ++i) {
            std::uniform_int_distribution<std::size_t> pick(0, candidates.size() - 1 - i);
            std::swap(candidates[i], candidates[i + pick(rng)]);
        }
    }

    vtkDataArray* normals = work->GetPointData()->GetNormals();
    const std::size_t count = candidates.size();
    // About fifty checkpoints for cancelling and progress, or one per candidate in short lists.
    // With 1000 candidates, j = 500 reports 15 + 40 = 55.
    const std::size_t every = std::max<std::size_t>(1, count / 50);
    int lastReported = 15;
    std::vector<PatternPoint> accepted;
    std::vector<Accepted> shapes;
    HoleHashGrid acceptedGrid(std::max(2.0 * L + spacing, 1e-6));
    const double borderReach2 = (L + borderOffset) * (L + borderOffset);
    // Outlines with semi-axes up to L can be closer than `spacing` only if their centres are
    // closer than this. Squared, so that most pairs need no square root.
    const double spacingReach2 = (2.0 * L + spacing) * (2.0 * L + spacing);

    for (std::size_t j = 0; j < count; ++j) {
        if (j % every == 0) {
            if (cancelled(cancel))
                return {};
            const int p = 15 + static_cast<int>(80.0 * static_cast<double>(j) / static_cast<double>(count));
            if (p > lastReported) {
                report(p);
                lastReported = p;
            }
        }
        const vtkIdType id = candidates[j];
        // Ids outside the mesh are skipped here, before they index the points, normals or sizes.
        if (id < 0 || id >= pointCount)
            continue;
        double pos[3];
        work->GetPoint(id, pos);
        const Vec3 c {pos[0], pos[1], pos[2]};
        Vec3 n {0.0, 0.0, 1.0};
        if (normals) {
            double raw[3];
            normals->GetTuple(id, raw);
            const double len = std::sqrt(raw[0] * raw[0] + raw[1] * raw[1] + raw[2] * raw[2]);
            if (len > 1e-9)
                n = {raw[0] / len, raw[1] / len, raw[2] / len};
        }
        const PatternFrame frame = patternFrame(n);
        const double w = sizeAt ? size[static_cast<std::size_t>(id)] : shapeWidth;
        const double h = sizeAt ? size[static_cast<std::size_t>(id)] : shapeHeight;

        bool rejected = false;
        if (borderOffset > 0.0) {
            boundaryGrid.forEachNear(c, [&](int i) {
                const Vec3 d = sub(boundary[static_cast<std::size_t>(i)], c);
                const double dist2 = dot(d, d);
                // The test on `rejected` also protects the verdict: without it, a later point that
                // is far enough away would overwrite true with false.
                if (rejected || dist2 >= borderReach2)
                    return;
                // Compares the gap left between outline and rim point. With a border offset of 1,
                // a circle of radius 2 and a rim point 2.5 away in the plane, the gap is 0.5 and
                // the candidate is dropped.
                rejected = borderOffset > std::sqrt(dist2) - supportExtent(d, frame, w, h);
            });
        }
        if (!rejected) {
            acceptedGrid.forEachNear(c, [&](int i) {
                const Accepted& a = shapes[static_cast<std::size_t>(i)];
                const Vec3 toA = sub(a.centre, c);
                const double dist2 = dot(toA, toA);
                if (rejected || dist2 >= spacingReach2)
                    return;
                const double dist = std::sqrt(dist2);
                const Vec3 toC {-toA[0], -toA[1], -toA[2]};
                // Coincident centres are rejected whatever the spacing, which also drops repeated
                // candidate ids. Otherwise both extents are taken off the centre distance: two
                // coplanar circles of radius 2 set 4.8 apart leave 0.8, too little for a spacing
                // of 1.
                rejected = dist < 1e-9
                    || spacing
                        > dist - supportExtent(toA, frame, w, h) - supportExtent(toC, a.frame, a.w, a.h);
            });
        }
        if (rejected)
            continue;
        PatternPoint opening;
        opening.position = c;
        opening.normal = n;
        opening.radius = sizeAt ? size[static_cast<std::size_t>(id)] : -1.0;
        // The grid stores indices into `shapes`, so the size has to be read before the push_back.
        acceptedGrid.insert(c, static_cast<int>(shapes.size()));
        shapes.push_back({c, frame, w, h});
        accepted.push_back(opening);
    }

    if (L > 0.0 && !accepted.empty()) {
        if (cancelled(cancel))
            return {};
        // Runs after the selection, so refitting turns the openings but does not change which ones
        // were accepted.
        fitPatternNormals(work, accepted, L);
    }
    report(95);
    return accepted;
}

std::vector<vtkSmartPointer<vtkActor>> PatternPlacementService::buildPreviewActors(
    const std::vector<PatternPoint>& openings, int shape, double radiusU, double radiusV) const
{
    std::vector<vtkSmartPointer<vtkActor>> actors;
    actors.reserve(openings.size());
    for (const PatternPoint& o : openings) {
        // The same choice as in the field: an opening's own positive radius replaces both
        // defaults.
        const double ru = o.radius > 0.0 ? o.radius : radiusU;
        const double rv = o.radius > 0.0 ? o.radius : radiusV;
        const double H = std::max(ru, rv);
        const int sides = hsd_detail::patternSideCount(static_cast<PatternShape>(shape), H);
        const Vec3 axis = patternFrame(o.normal).n;
        // The lift keeps the polygon from being buried in a curved surface; a larger semi-axis of
        // 2 raises it by 0.3.
        const Vec3 lifted {o.position[0] + 0.15 * H * axis[0], o.position[1] + 0.15 * H * axis[1],
            o.position[2] + 0.15 * H * axis[2]};

        vtkNew<vtkPoints> points;
        vtkNew<vtkCellArray> polys;
        const auto outline = patternOutline(lifted, axis, sides, ru, rv);
        // The cell announces its point count first, so exactly that many InsertCellPoint calls
        // must follow.
        polys->InsertNextCell(static_cast<vtkIdType>(outline.size()));
        for (const Vec3& p : outline)
            polys->InsertCellPoint(points->InsertNextPoint(p.data()));
        auto polygon = vtkSmartPointer<vtkPolyData>::New();
        polygon->SetPoints(points);
        polygon->SetPolys(polys);

        // A static setting shared by all mappers in the process, not just the one created here.
        vtkMapper::SetResolveCoincidentTopologyToPolygonOffset();
        vtkNew<vtkPolyDataMapper> mapper;
        mapper->SetInputData(polygon);
        auto actor = vtkSmartPointer<vtkActor>::New();
        actor->SetMapper(mapper);
        actor->GetProperty()->SetColor(0.2, 0.8, 1.0);
        actor->GetProperty()->SetOpacity(0.85);
        actors.push_back(actor);
    }
    return actors;
}

void PatternPlacementService::removePreviewActors(
    const std::vector<vtkSmartPointer<vtkActor>>& actors, vtkSmartPointer<vtkRenderer> renderer) const
{
    if (!renderer)
        return;
    // Only the renderer's hold on the actors ends; the caller's vector still keeps them alive.
    for (const auto& actor : actors)
        renderer->RemoveActor(actor);
}
