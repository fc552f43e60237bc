/*
 * Builds a closed, more symmetric head from a scan by cutting it at rising heights and rebuilding
 * each outline as a ring of radii. The cut segments are joined into polylines, one is kept per
 * height, and ringFromOutline() resamples it by angle, edits its Fourier terms and blends the
 * result with the scan. surfaceFromRings() then stitches the rings and caps both ends. The core
 * works for a plane x = planeX; synthesizeAcrossPlane() turns other planes into that position
 * first and turns the result back. Nothing is kept between calls.
 */
#include "tools/cranial/SymmetricHeadShape.h"

#include "scene/GeometryInputChecks.h"
#include "scene/SegmentChains.h"

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkPlane.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cranial {
namespace {

constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kPi = 3.14159265358979323846;

// One slice of the result: radii at K equal angle steps around the point (planeX, ym, z). All
// rings of a surface need the same K, since points are joined by index.
struct Ring {
    std::vector<double> radii;
    double ym = 0.0;
    double z = 0.0;
};

// An outline point in polar form, with theta from 0 up to 2 pi.
struct AngleSample {
    double theta = 0.0;
    double r = 0.0;
};

/// The polyline with the most points per slice height; empty id lists where a
/// slice has none.
std::vector<std::vector<vtkIdType>> longestLinePerSlice(vtkPolyData* lines, const std::vector<double>& heights)
{
    std::vector<std::vector<vtkIdType>> kept(heights.size());
    vtkCellArray* cells = lines->GetLines();
    if (!cells)
        return kept;
    auto iter = vtkSmartPointer<vtkCellArrayIterator>::Take(cells->NewIterator());
    for (iter->GoToFirstCell(); !iter->IsDoneWithTraversal(); iter->GoToNextCell()) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        iter->GetCurrentCell(count, ids);
        if (count < 2)
            continue;
        // The cuts are horizontal, so the first point gives the height of the whole line. It goes
        // to the nearest requested height, because computed coordinates need not match exactly.
        const double z = lines->GetPoint(ids[0])[2];
        std::size_t slice = 0;
        for (std::size_t k = 1; k < heights.size(); ++k)
            if (std::abs(heights[k] - z) < std::abs(heights[slice] - z))
                slice = k;
        // Point count stands in for length, and on a tie the earlier line stays. The ids are
        // copied because the iterator's pointer is good only until it moves on.
        if (static_cast<std::size_t>(count) > kept[slice].size())
            kept[slice].assign(ids, ids + count);
    }
    return kept;
}

/// Radius at each of the K angles 2 pi j / K, interpolated linearly between
/// the sorted samples that enclose it (wrapping across 2 pi).
std::vector<double> resample(const std::vector<AngleSample>& samples, int K)
{
    std::vector<double> radii(static_cast<std::size_t>(K));
    // Must be at least 1, as the wrap below reads the first and last samples; ringFromOutline()
    // passes 8 or more.
    const std::size_t n = samples.size();
    for (int j = 0; j < K; ++j) {
        const double theta = kTwoPi * j / K;
        const auto upper = std::lower_bound(samples.begin(), samples.end(), theta,
                                            [](const AngleSample& s, double t) { return s.theta < t; });
        AngleSample a;
        AngleSample b;
        // The angle lies in the gap between the last and first samples, so one of them is moved by
        // a full turn. With samples at 0.1 and 6.2 and theta 0, the last becomes about -0.083, and
        // t is about 0.45.
        if (upper == samples.begin() || upper == samples.end()) {
            a = samples[n - 1];
            b = samples[0];
            if (upper == samples.begin())
                a.theta -= kTwoPi;
            else
                b.theta += kTwoPi;
        } else {
            a = *(upper - 1);
            b = *upper;
        }
        const double span = b.theta - a.theta;
        // Two samples at the same angle would divide by zero; the first one's radius is used then.
        const double t = std::abs(span) < 1e-12 ? 0.0 : std::clamp((theta - a.theta) / span, 0.0, 1.0);
        radii[static_cast<std::size_t>(j)] = a.r + t * (b.r - a.r);
    }
    return radii;
}

/// One ring from a slice's outline, or false when it has too few samples.
bool ringFromOutline(vtkPolyData* lines, const std::vector<vtkIdType>& ids, double z, double planeX,
                     const SymmetricShapeParams& params, int K, int L, Ring& ring)
{
    if (ids.size() < 8)
        return false;
    // The centre's Y is the mean over the outline points, so densely sampled stretches weigh more.
    // Its X is planeX, not the outline's middle, so that left and right are compared across the
    // plane.
    double ym = 0.0;
    for (vtkIdType id : ids)
        ym += lines->GetPoint(id)[1];
    ym /= static_cast<double>(ids.size());

    std::vector<AngleSample> samples;
    samples.reserve(ids.size());
    for (vtkIdType id : ids) {
        const double* p = lines->GetPoint(id);
        const double dx = p[0] - planeX;
        const double dy = p[1] - ym;
        const double r = std::sqrt(dx * dx + dy * dy);
        // A point on the centre has no direction, so it is dropped.
        if (r < 1e-9)
            continue;
        // With dx first, angle 0 points along +Y and pi/2 along +X. Mirroring across the plane
        // turns theta into -theta, which makes cosine terms symmetric and sine terms not.
        // surfaceFromRings() must use the same convention.
        double theta = std::atan2(dx, dy);
        if (theta < 0.0)
            theta += kTwoPi;
        samples.push_back({theta, r});
    }
    if (samples.size() < 8)
        return false;
    std::sort(samples.begin(), samples.end(),
              [](const AngleSample& a, const AngleSample& b) { return a.theta < b.theta; });
    const std::vector<double> r = resample(samples, K);

    double R0 = 0.0;
    for (double v : r)
        R0 += v;
    R0 /= K;
    std::vector<double> a(static_cast<std::size_t>(L + 1), 0.0);
    std::vector<double> b(static_cast<std::size_t>(L + 1), 0.0);
    // Projects the radii onto each harmonic; the mean R0 stands for harmonic 0. The first cosine
    // term is left unedited below, so a shift along Y survives.
    for (int h = 1; h <= L; ++h) {
        for (int j = 0; j < K; ++j) {
            const double theta = kTwoPi * j / K;
            a[h] += r[j] * std::cos(h * theta);
            b[h] += r[j] * std::sin(h * theta);
        }
        a[h] *= 2.0 / K;
        b[h] *= 2.0 / K;
    }

    // Symmetry: the sine terms are the part of the outline odd in dx.
    const double keepOdd = params.sym < 0.0 ? 1.0 : 1.0 - std::min(1.0, params.sym);
    // A sym of 1 removes the sine terms, 0.25 keeps three quarters of them, and a negative value
    // keeps them whole.
    for (int h = 1; h <= L; ++h)
        b[h] *= keepOdd;
    if (params.ratio > 0.0 && R0 > 1e-6) {
        const double W = std::clamp(params.targetCephalicIndex / 100.0, 0.5, 1.2);
        // Taking the mean and second harmonic alone, half the length is R0 + a2 and half the width
        // R0 - a2. Setting their quotient to W gives this a2: for R0 = 90 and W = 0.8 it is 10, so
        // 80 over 100.
        const double wanted = R0 * (1.0 - W) / (1.0 + W);
        a[2] += std::min(1.0, params.ratio) * (wanted - a[2]);
    }
    if (params.local > 0.0 && R0 > 1e-6) {
        const double w = std::min(1.0, params.local);
        // With the default limit of 0.035 and R0 = 90, V is 3.15. A third harmonic of 5 becomes
        // 3.15 at full weight and 4.075 at half; one already within the limit is unchanged.
        const double V = params.thirdHarmonicLimit * R0;
        if (L >= 3)
            a[3] += w * (std::clamp(a[3], -V, V) - a[3]);
        // Full weight leaves 30 percent of these harmonics.
        for (int h = 4; h <= L; ++h) {
            a[h] *= 1.0 - 0.7 * w;
            b[h] *= 1.0 - 0.7 * w;
        }
    }

    std::vector<double> q(static_cast<std::size_t>(K));
    std::vector<double> ratios(static_cast<std::size_t>(K));
    for (int j = 0; j < K; ++j) {
        const double theta = kTwoPi * j / K;
        double v = R0;
        for (int h = 1; h <= L; ++h)
            v += a[h] * std::cos(h * theta) + b[h] * std::sin(h * theta);
        // The floor keeps the division below from meeting a zero or negative radius.
        q[j] = std::max(0.001, v);
        ratios[j] = r[j] / q[j];
    }
    std::sort(ratios.begin(), ratios.end());
    // Picks a high ratio of scan to synthetic radius, not the highest, so a few spikes do not
    // inflate the ring. For K = 120 the index is 116, or 89 with local smoothing. The scale is at
    // least 1, so the ring is not shrunk; angles still short of the scan are covered by the
    // maximum below.
    const double f = params.local > 0.0 ? 0.75 : 0.98;
    const double scale = std::max(1.0, ratios[static_cast<std::size_t>(std::floor(f * (K - 1)))]);

    ring.radii.resize(static_cast<std::size_t>(K));
    for (int j = 0; j < K; ++j) {
        const double A = r[j];
        const double B = scale * q[j];
        double m = std::max(A, B);
        // At a gap of 0 the added amount is 0.75, at 1.5 it is 0.1875, and at 3 it fades to
        // nothing without a step.
        const double delta = m - std::min(A, B);
        // Smooth maximum: where scan and symmetric ring nearly agree the ring
        // stays up to 0.75 mm outside, so it never lies inside the outline.
        if (delta < 3.0)
            m += (3.0 - delta) * (3.0 - delta) * 0.25 / 3.0;
        ring.radii[j] = m;
    }
    ring.ym = ym;
    ring.z = z;
    return true;
}

// Expects rings in rising order with K radii each, and at least one ring, since the caps read the
// first and last.
vtkSmartPointer<vtkPolyData> surfaceFromRings(const std::vector<Ring>& rings, int K, double planeX)
{
    const auto nr = static_cast<vtkIdType>(rings.size());
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(nr * K + 2);
    for (vtkIdType i = 0; i < nr; ++i) {
        const Ring& ring = rings[static_cast<std::size_t>(i)];
        for (int j = 0; j < K; ++j) {
            const double theta = kTwoPi * j / K;
            const double m = ring.radii[static_cast<std::size_t>(j)];
            points->SetPoint(i * K + j, planeX + m * std::sin(theta), ring.ym + m * std::cos(theta), ring.z);
        }
    }
    // The two cap centres follow the ring points, where point j of ring i has index i * K + j.
    // With 40 rings of 120 the centres are 4800 and 4801.
    const vtkIdType bottom = nr * K;
    const vtkIdType top = nr * K + 1;
    points->SetPoint(bottom, planeX, rings.front().ym, rings.front().z);
    points->SetPoint(top, planeX, rings.back().ym, rings.back().z);

    auto triangles = vtkSmartPointer<vtkCellArray>::New();
    for (vtkIdType i = 0; i + 1 < nr; ++i) {
        for (vtkIdType j = 0; j < K; ++j) {
            // Wraps the last column back to the first, which closes the band.
            const vtkIdType jn = (j + 1) % K;
            const vtkIdType t1[3] = {i * K + j, (i + 1) * K + j, (i + 1) * K + jn};
            const vtkIdType t2[3] = {i * K + j, (i + 1) * K + jn, i * K + jn};
            triangles->InsertNextCell(3, t1);
            triangles->InsertNextCell(3, t2);
        }
    }
    for (vtkIdType j = 0; j < K; ++j) {
        const vtkIdType jn = (j + 1) % K;
        const vtkIdType cap0[3] = {bottom, jn, j};
        const vtkIdType cap1[3] = {top, (nr - 1) * K + j, (nr - 1) * K + jn};
        triangles->InsertNextCell(3, cap0);
        triangles->InsertNextCell(3, cap1);
    }
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    surface->SetPoints(points);
    surface->SetPolys(triangles);

    auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
    normals->SetInputData(surface);
    // The caps are wound against the bands, so the winding has to be made consistent before it can
    // be oriented outwards, which relies on the surface being closed. Splitting would duplicate
    // points along sharp edges and open the seams.
    normals->ConsistencyOn();
    normals->AutoOrientNormalsOn();
    normals->SplittingOff();
    normals->Update();
    if (normals->GetOutput()->GetNumberOfCells() == 0)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(normals->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> transformed(vtkPolyData* poly, vtkAbstractTransform* transform)
{
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(poly);
    filter->SetTransform(transform);
    filter->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The copy is detached from the filter, which goes away on return.
    out->DeepCopy(filter->GetOutput());
    return out;
}

/// Every number the synthesis reads is finite and every height or position
/// within the coordinate range the kernels accept.
bool paramsUsable(const SymmetricShapeParams& p, double planeX)
{
    // The integer settings are not tested here, because the synthesis raises or clamps them
    // itself.
    const double m = geom::kMaxCoordinateMm;
    return std::isfinite(p.sym) && std::isfinite(p.ratio) && std::isfinite(p.local)
        && std::isfinite(p.targetCephalicIndex) && std::isfinite(p.thirdHarmonicLimit)
        && geom::finiteInRange(p.cutHeight, -m, m) && geom::finiteInRange(planeX, -m, m);
}

} // namespace

vtkSmartPointer<vtkPolyData> synthesizeSymmetricHeadShape(vtkPolyData* poly, const SymmetricShapeParams& params,
                                                          double planeX)
{
    if (!poly || poly->GetNumberOfPoints() < 100 || !paramsUsable(params, planeX))
        return nullptr;
    // The slice heights span the head the analysis measures: a stray vertex a
    // metre up would otherwise spread the slices over the empty air above it.
    const vtkSmartPointer<vtkPolyData> head = geom::measuredHead(poly).mesh;
    if (!head || head->GetNumberOfPoints() < 100)
        return nullptr;
    // At least 6 slices also keeps the division by u - 1 below away from zero.
    const int u = std::max(6, params.sliceCount);
    const int K = std::max(24, params.angularSamples);
    const int L = std::clamp(params.harmonics, 2, 12);

    double bounds[6];
    head->GetBounds(bounds);
    // A cut below the head starts at its lowest point instead.
    const double z0 = std::max(params.cutHeight, bounds[4]);
    const double H = bounds[5] - z0;
    if (H < 5.0)
        return nullptr;
    // Stops 2 percent short of the crown, where an outline would shrink to a point. From 0 to 100
    // mm with 40 slices, the last lies at 98 and the step is about 2.51.
    const double zTop = bounds[5] - 0.02 * H;
    std::vector<double> heights(static_cast<std::size_t>(u));
    for (int k = 0; k < u; ++k)
        heights[static_cast<std::size_t>(k)] = z0 + k * (zTop - z0) / (u - 1);

    // For this plane the cut function equals z, so the contour values can be the heights
    // themselves.
    auto plane = vtkSmartPointer<vtkPlane>::New();
    plane->SetOrigin(0.0, 0.0, 0.0);
    plane->SetNormal(0.0, 0.0, 1.0);
    auto cutter = vtkSmartPointer<vtkCutter>::New();
    cutter->SetInputData(head);
    cutter->SetCutFunction(plane);
    cutter->SetNumberOfContours(u);
    for (int k = 0; k < u; ++k)
        cutter->SetValue(k, heights[static_cast<std::size_t>(k)]);
    cutter->Update();
    // The cutter yields separate short segments; joined up, their point counts can be compared to
    // pick each slice's main outline.
    const vtkSmartPointer<vtkPolyData> joined = mesh::joinLineSegments(cutter->GetOutput());
    vtkPolyData* lines = joined;

    const auto kept = longestLinePerSlice(lines, heights);
    std::vector<Ring> rings;
    for (int k = 0; k < u; ++k) {
        Ring ring;
        if (ringFromOutline(lines, kept[static_cast<std::size_t>(k)], heights[static_cast<std::size_t>(k)], planeX,
                            params, K, L, ring))
            rings.push_back(std::move(ring));
    }
    // Slices without a usable outline are left out, and the bands span the gap between their
    // neighbours.
    if (rings.size() < 3)
        return nullptr;
    return surfaceFromRings(rings, K, planeX);
}

vtkSmartPointer<vtkPolyData> synthesizeAcrossPlane(vtkPolyData* poly, const SymmetricShapeParams& params,
                                                   const helmet::SymmetryVec3& origin,
                                                   const helmet::SymmetryVec3& n, double referenceX)
{
    if (!geom::usablePoint(origin) || !geom::finitePoint(n) || !std::isfinite(referenceX))
        return nullptr;
    const double d = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // No direction to turn from, so the reference plane is used. The origin has been checked even
    // though it is not needed here.
    if (d <= 1e-9)
        return synthesizeSymmetricHeadShape(poly, params, referenceX);
    const double c = std::clamp(n[0] / d, -1.0, 1.0);
    // The cosine is compared with its sign, so a normal near -X does not take this path.
    if (c > std::cos(0.2 * kPi / 180.0))
        return synthesizeSymmetricHeadShape(poly, params, referenceX);
    // The direct paths above leave this test to the synthesis; here the mesh is transformed first.
    if (!poly)
        return nullptr;

    // Turn the normal onto +X about the plane's origin.
    auto toPlaneFrame = vtkSmartPointer<vtkTransform>::New();
    // Applies the steps in the order written: plane origin to zero, turn, then back.
    toPlaneFrame->PostMultiply();
    toPlaneFrame->Translate(-origin[0], -origin[1], -origin[2]);
    // The cross product of the unit normal and +X. A normal of (0, 1, 0) gives the axis (0, 0, -1)
    // and 90 degrees, which takes +Y to +X. For exactly -X the axis vanishes and no turn is
    // needed, as the plane is the same.
    const double axis[3] = {0.0, n[2] / d, -n[1] / d};
    const double axisLength = std::sqrt(axis[1] * axis[1] + axis[2] * axis[2]);
    if (axisLength > 1e-9)
        toPlaneFrame->RotateWXYZ(std::acos(c) * 180.0 / kPi, axis[0] / axisLength, axis[1] / axisLength,
                                 axis[2] / axisLength);
    toPlaneFrame->Translate(origin[0], origin[1], origin[2]);

    const auto inFrame = transformed(poly, toPlaneFrame);
    // The origin is a fixed point of the turn, so the plane now lies at x = origin[0]. The cut
    // height is applied in this turned frame.
    const auto shape = synthesizeSymmetricHeadShape(inFrame, params, origin[0]);
    if (!shape)
        return nullptr;
    return transformed(shape, toPlaneFrame->GetLinearInverse());
}

} // namespace cranial
