/*
 * Finds the mirror plane of a mesh by reflecting sample points across a candidate plane and
 * measuring how far they land from the surface. detectSymmetryPlane picks a start plane, from
 * landmarks through a PCA fit or else the x plane through the box centre, and stores it with the
 * search axes and limits in a SymmetryRefineContext. A Nelder–Mead search then varies two tilt
 * angles and an offset; planeFromParameters turns each trial into a plane and symmetryScore rates
 * it, lower being better. The refined plane replaces the start plane only if it gains enough, and
 * a final score that is too high falls back to the x plane.
 */
#include "tools/helmet/geometry/SymmetryPlane.h"

#include "tools/geom/SerialVtkSmp.h"

#include <vtkDataSet.h>
#include <vtkGeometryFilter.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMath.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace helmet {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kThreeDegreesRad = 0.05235987755982988;
constexpr double kTinyLength = 1e-12;

const char* const kWarnEmpty = "Bos mesh \xe2\x80\x94 tespit yapilamadi.";
const char* const kWarnFewPoints = "Mesh < minPoints \xe2\x86\x92 x=0 fallback, dusuk kalite.";
const char* const kWarnNoGain = "Rafine %5 esigini gecemedi \xe2\x86\x92 baslangic duzlemi korundu.";
const char* const kWarnHighScore =
    "Rafine sonrasi skor > R_max \xe2\x86\x92 x=0 fallback, manuel duzeltme gerekli.";

double dot(const SymmetryVec3& a, const SymmetryVec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

SymmetryVec3 cross(const SymmetryVec3& a, const SymmetryVec3& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// Unit vector of v, or (1, 0, 0) when v is shorter than 1e-12.
SymmetryVec3 unitOrX(const SymmetryVec3& v)
{
    const double length = std::sqrt(dot(v, v));
    if (length < kTinyLength)
        return {1.0, 0.0, 0.0};
    return {v[0] / length, v[1] / length, v[2] / length};
}

// A null axis selects the fallback as given. A supplied axis is normalised, because rotateAbout
// needs unit axes; one of near-zero length becomes x, not the fallback.
SymmetryVec3 axisOrDefault(const double* axis, const SymmetryVec3& fallback)
{
    if (!axis)
        return fallback;
    return unitOrX({axis[0], axis[1], axis[2]});
}

/// Rodrigues' rotation of v about the unit axis k by theta radians.
SymmetryVec3 rotateAbout(const SymmetryVec3& v, const SymmetryVec3& k, double theta)
{
    const double c = std::cos(theta);
    const double s = std::sin(theta);
    const SymmetryVec3 kxv = cross(k, v);
    const double kv = dot(k, v) * (1.0 - c);
    return {v[0] * c + kxv[0] * s + k[0] * kv, v[1] * c + kxv[1] * s + k[1] * kv,
            v[2] * c + kxv[2] * s + k[2] * kv};
}

/// Turns n so that its x component is not negative, then normalises it.
SymmetryVec3 towardsPositiveX(SymmetryVec3 n)
{
    // n and -n describe the same plane, so fixing the sign makes results comparable between runs
    // and start planes.
    if (n[0] < 0.0)
        n = {-n[0], -n[1], -n[2]};
    return unitOrX(n);
}

/// Every stride-th point of the mesh, the stride keeping about `sampleCount`
/// to 2 x `sampleCount` samples.
std::vector<SymmetryVec3> strideSamples(vtkDataSet* mesh, int sampleCount)
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    // At least 1, so that the division below cannot be by zero.
    const vtkIdType s = std::max(1, sampleCount);
    // The integer division rounds down, so the count can exceed the request: 5999 points with
    // sampleCount 3000 give stride 1 and 5999 samples, while 6000 points give stride 2 and 3000.
    const vtkIdType stride = std::max<vtkIdType>(1, n / s);
    std::vector<SymmetryVec3> samples;
    samples.reserve(static_cast<std::size_t>(n / stride + 1));
    for (vtkIdType i = 0; i < n; i += stride) {
        SymmetryVec3 p;
        mesh->GetPoint(i, p.data());
        samples.push_back(p);
    }
    return samples;
}

/// Start plane from the landmarks when they are enough for a fit, else the
/// x plane through the box centre; sets `landmarkCount` on success.
void landmarkStartPlane(const SymmetryLandmarks& landmarks, SymmetryVec3& origin, SymmetryVec3& normal,
                        int& landmarkCount)
{
    const std::size_t midline = landmarks.midlinePoints.size();
    // fitPlanePca needs three points: either three on the midline, or two plus the midpoint of the
    // lateral pair added below.
    if (!(midline >= 3 || (midline == 2 && landmarks.hasLateralPair)))
        return;
    std::vector<SymmetryVec3> points = landmarks.midlinePoints;
    SymmetryVec3 prior{1.0, 0.0, 0.0};
    if (landmarks.hasLateralPair) {
        const auto& a = landmarks.lateralA;
        const auto& b = landmarks.lateralB;
        points.push_back({(a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5, (a[2] + b[2]) * 0.5});
        // The line joining the lateral pair crosses the symmetry plane, so its direction serves as
        // the expected normal.
        prior = unitOrX({b[0] - a[0], b[1] - a[1], b[2] - a[2]});
    }
    SymmetryVec3 centroid;
    SymmetryVec3 fitted;
    // If the fit fails, origin, normal and landmarkCount keep the caller's values.
    if (fitPlanePca(points, landmarks.hasLateralPair, prior, centroid, fitted)) {
        origin = centroid;
        normal = fitted;
        // Includes the lateral midpoint: two midline points and a pair count as 3, which earns the
        // full quality factor in detectSymmetryPlane.
        landmarkCount = static_cast<int>(points.size());
    }
}

/// Nelder–Mead over (alpha, beta, d) with the fixed start simplex; returns the
/// best vertex and its score.
struct SimplexVertex {
    // Alpha and beta in radians, then the offset along the start normal. The values are not
    // clamped here; planeFromParameters does that when the vertex is scored.
    SymmetryVec3 x{0.0, 0.0, 0.0};
    double f = 0.0;
};

// The start plane is vertex 0 and the best vertex is never replaced by a worse one, so the result
// scores no worse than the start. The budget is tested only between passes, and a pass costs up to
// 5 evaluations, so the total can exceed maxEvaluations by up to 4.
SimplexVertex refinePlane(double diagonal, int maxEvaluations,
                          const std::function<double(const SymmetryVec3&)>& score)
{
    std::array<SimplexVertex, 4> v;
    v[0].x = {0.0, 0.0, 0.0};
    v[1].x = {kThreeDegreesRad, 0.0, 0.0};
    v[2].x = {0.0, kThreeDegreesRad, 0.0};
    v[3].x = {0.0, 0.0, 0.05 * diagonal};
    for (auto& vertex : v)
        vertex.f = score(vertex.x);
    int count = 4;

    auto order = [&v]() {
        // Best score first. Stability keeps tied vertices in their present order, so the start
        // plane stays ahead of trials that merely equal it.
        std::stable_sort(v.begin(), v.end(),
                         [](const SimplexVertex& a, const SimplexVertex& b) { return a.f < b.f; });
    };
    auto combine = [](const SymmetryVec3& g, const SymmetryVec3& x, double t) {
        // The point g + t(x - g). With g at 0 and the worst vertex at 4, t = -1 reflects to -4, t
        // = 2 applied to that reflection expands to -8, and t = 0.5 on the worst vertex contracts
        // to 2.
        return SymmetryVec3{g[0] + t * (x[0] - g[0]), g[1] + t * (x[1] - g[1]), g[2] + t * (x[2] - g[2])};
    };

    while (count < maxEvaluations) {
        order();
        // Converged once the best and worst scores nearly agree; the size of the simplex is not
        // tested.
        if (std::abs(v[3].f - v[0].f) < 0.001)
            break;
        // Centroid of the three better vertices; the worst, v[3], is left out because it is the
        // one being moved.
        SymmetryVec3 g{0.0, 0.0, 0.0};
        for (int i = 0; i < 3; ++i)
            for (int c = 0; c < 3; ++c)
                g[c] += v[i].x[c] / 3.0;
        const SymmetryVec3 r = combine(g, v[3].x, -1.0);
        const double fr = score(r);
        // The reflection beats the best vertex, so a step twice as long is tried and the better of
        // the two is kept.
        if (fr < v[0].f) {
            const SymmetryVec3 e = combine(g, r, 2.0);
            const double fe = score(e);
            v[3] = fe < fr ? SimplexVertex{e, fe} : SimplexVertex{r, fr};
            count += 2;
        } else if (fr < v[2].f) {
            // Better than the second-worst vertex but not a new best: accepted without further
            // trials.
            v[3] = {r, fr};
            count += 1;
        } else {
            // Reflection was not good enough, so the point halfway between the centroid and the
            // old worst vertex is tried.
            const SymmetryVec3 k = combine(g, v[3].x, 0.5);
            const double fk = score(k);
            if (fk < v[3].f) {
                v[3] = {k, fk};
                count += 2;
            } else {
                // Contraction failed too: the other vertices move halfway towards the best one and
                // must be scored again at their new places. Three scores here plus the reflection
                // and contraction make 5.
                for (int i = 1; i < 4; ++i) {
                    v[i].x = combine(v[0].x, v[i].x, 0.5);
                    v[i].f = score(v[i].x);
                }
                count += 5;
            }
        }
    }
    // The loop can end on the budget just after a vertex was replaced, so v[0] is only certain to
    // be the best after another sort.
    order();
    return v[0];
}

} // namespace

// Least-squares plane through the points: it passes through their mean, and its normal is the
// direction in which they spread least. Returns false for fewer than three points and then leaves
// both outputs untouched.
bool fitPlanePca(const std::vector<SymmetryVec3>& points, bool usePrior, const SymmetryVec3& prior,
                 SymmetryVec3& centroid, SymmetryVec3& normal)
{
    if (points.size() < 3)
        return false;
    SymmetryVec3 m{0.0, 0.0, 0.0};
    for (const auto& p : points)
        for (int c = 0; c < 3; ++c)
            m[c] += p[c];
    for (double& c : m)
        c /= static_cast<double>(points.size());

    double scatter[3][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
    for (const auto& p : points) {
        const SymmetryVec3 d{p[0] - m[0], p[1] - m[1], p[2] - m[2]};
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                scatter[i][j] += d[i] * d[j];
    }
    if (usePrior) {
        const SymmetryVec3 n = unitOrX(prior);
        // Subtracting half the trace along the prior makes that direction look less spread, which
        // draws the smallest eigenvector towards it. This also settles collinear points, whose
        // normal is otherwise ambiguous: a scatter of diag(0, 0, 10) with prior x becomes diag(-5,
        // 0, 10), so x wins.
        const double u = -0.5 * (scatter[0][0] + scatter[1][1] + scatter[2][2]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                scatter[i][j] += u * n[i] * n[j];
    }

    double eigenvalues[3];
    double vectors[3][3];
    double* rows[3] = {scatter[0], scatter[1], scatter[2]};
    double* vectorRows[3] = {vectors[0], vectors[1], vectors[2]};
    vtkMath::Jacobi(rows, eigenvalues, vectorRows);
    // Eigenvalues come in decreasing order, eigenvectors as columns.
    centroid = m;
    // The last column belongs to the smallest eigenvalue. Its sign is arbitrary;
    // detectSymmetryPlane settles it with towardsPositiveX.
    normal = unitOrX({vectors[0][2], vectors[1][2], vectors[2][2]});
    return true;
}

// Moves p back along the normal by twice its signed distance. For the plane x = 1, (3, 1, 0) has s
// = 4 and maps to (-1, 1, 0). A normal of near-zero length returns p unchanged.
SymmetryVec3 reflectPointAcrossPlane(const SymmetryVec3& p, const SymmetryVec3& origin,
                                     const SymmetryVec3& normal)
{
    const double length = std::sqrt(dot(normal, normal));
    if (length < kTinyLength)
        return p;
    const SymmetryVec3 n{normal[0] / length, normal[1] / length, normal[2] / length};
    const double s = 2.0 * ((p[0] - origin[0]) * n[0] + (p[1] - origin[1]) * n[1] + (p[2] - origin[2]) * n[2]);
    return {p[0] - s * n[0], p[1] - s * n[1], p[2] - s * n[2]};
}

// Median absolute distance from the mirrored samples to the surface. A median rather than a mean
// keeps asymmetry confined to a minority of samples from dominating the score. Without a distance
// function or samples it returns a huge value, so such a plane ranks as very poor.
double symmetryScore(vtkImplicitFunction* distance, const std::vector<SymmetryVec3>& samples,
                     const SymmetryVec3& origin, const SymmetryVec3& normal)
{
    if (!distance || samples.empty())
        return 1e30;
    const SymmetryVec3 n = unitOrX(normal);
    std::vector<double> values;
    values.reserve(samples.size());
    for (const auto& q : samples) {
        SymmetryVec3 mirrored = reflectPointAcrossPlane(q, origin, n);
        values.push_back(std::abs(distance->EvaluateFunction(mirrored.data())));
    }
    const std::size_t k = values.size();
    // Index of the median, taking the upper of the two middle values for an even count: 5 values
    // give index 2, and so do 4.
    const auto middle = static_cast<std::size_t>(std::floor((static_cast<double>(k) - 1.0) * 0.5 + 0.5));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle), values.end());
    return values[middle];
}

// Clamping here keeps the unconstrained simplex search within the limits, as parameters beyond
// them give the same plane as the limit itself. Beta is applied before alpha, and the order
// matters because rotations do not commute. The offset runs along the start normal, not the tilted
// one, and all-zero parameters give back the start plane.
void planeFromParameters(const SymmetryRefineContext& context, const SymmetryVec3& parameters,
                         SymmetryVec3& origin, SymmetryVec3& normal)
{
    const double alpha = std::clamp(parameters[0], -context.maxAngleRad, context.maxAngleRad);
    const double beta = std::clamp(parameters[1], -context.maxAngleRad, context.maxAngleRad);
    const double d = std::clamp(parameters[2], -context.maxOffset, context.maxOffset);
    const SymmetryVec3 turned = rotateAbout(context.startNormal, context.betaAxis, beta);
    normal = unitOrX(rotateAbout(turned, context.alphaAxis, alpha));
    const auto& o = context.startOrigin;
    const auto& m = context.startNormal;
    origin = {o[0] + d * m[0], o[1] + d * m[1], o[2] + d * m[2]};
}

SymmetryPlaneResult detectSymmetryPlane(vtkDataSet* mesh, const SymmetryLandmarks& landmarks,
                                        const double* alphaAxis, const double* betaAxis,
                                        const SymmetryPlaneOptions& options)
{
    SymmetryPlaneResult result;
    // The only exit that does not set valid.
    if (!mesh || mesh->GetNumberOfPoints() == 0) {
        result.warnings.emplace_back(kWarnEmpty);
        return result;
    }

    double bounds[6];
    mesh->GetBounds(bounds);
    const SymmetryVec3 centre{(bounds[0] + bounds[1]) * 0.5, (bounds[2] + bounds[3]) * 0.5,
                              (bounds[4] + bounds[5]) * 0.5};
    const double diagonal = std::sqrt((bounds[1] - bounds[0]) * (bounds[1] - bounds[0]) +
                                      (bounds[3] - bounds[2]) * (bounds[3] - bounds[2]) +
                                      (bounds[5] - bounds[4]) * (bounds[5] - bounds[4]));
    if (mesh->GetNumberOfPoints() < options.minPoints) {
        // Too few points to score: the box centre is used with the result's initial normal, and no
        // landmarks are consulted.
        result.origin = centre;
        result.fallback = true;
        result.quality = 0.2;
        result.valid = true;
        result.warnings.emplace_back(kWarnFewPoints);
        return result;
    }

    SymmetryRefineContext context;
    context.startOrigin = centre;
    context.startNormal = {1.0, 0.0, 0.0};
    int landmarkCount = 0;
    landmarkStartPlane(landmarks, context.startOrigin, context.startNormal, landmarkCount);
    // Done before the context is used, since the offset in planeFromParameters is a true length
    // only along a unit normal.
    context.startNormal = towardsPositiveX(context.startNormal);
    context.alphaAxis = axisOrDefault(alphaAxis, {0.0, 0.0, 1.0});
    context.betaAxis = axisOrDefault(betaAxis, {0.0, 1.0, 0.0});
    context.maxAngleRad = options.maxAngleDeg * kPi / 180.0;
    context.maxOffset = options.maxOffsetFraction * diagonal;

    const std::vector<SymmetryVec3> samples = strideSamples(mesh, options.sampleCount);

    // The distance function's cell locator is built with VTK's SMP tools on
    // one thread (the process-wide scope), warmed up by one evaluation.
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    auto surface = vtkSmartPointer<vtkPolyData>::New();
    // Polygonal input is used directly; for other dataset types the outer surface is extracted
    // first, as the distance function needs polygons.
    if (auto* poly = vtkPolyData::SafeDownCast(mesh)) {
        surface->ShallowCopy(poly);
    } else {
        auto outer = vtkSmartPointer<vtkGeometryFilter>::New();
        outer->SetInputData(mesh);
        outer->Update();
        surface->ShallowCopy(outer->GetOutput());
    }
    geom::runWithSerialVtkSmp([&]() {
        distance->SetInput(surface);
        double warmUp[3] = {context.startOrigin[0], context.startOrigin[1], context.startOrigin[2]};
        distance->EvaluateFunction(warmUp);
    });

    result.initialScore = symmetryScore(distance, samples, context.startOrigin, context.startNormal);
    auto scoreOf = [&](const SymmetryVec3& parameters) {
        SymmetryVec3 origin;
        SymmetryVec3 normal;
        planeFromParameters(context, parameters, origin, normal);
        return symmetryScore(distance, samples, origin, normal);
    };
    const SimplexVertex best = refinePlane(diagonal, options.maxEvaluations, scoreOf);

    SymmetryVec3 origin = context.startOrigin;
    SymmetryVec3 normal = context.startNormal;
    double score = result.initialScore;
    // The gain is relative: with minImprovement 0.05, going from 2.0 to 1.85 gains 0.075 and is
    // accepted, while 1.95 gains 0.025 and is not. The first test avoids dividing by zero and
    // keeps a start plane that already fits almost exactly.
    if (result.initialScore > 1e-9 &&
        (result.initialScore - best.f) / result.initialScore >= options.minImprovement) {
        planeFromParameters(context, best.x, origin, normal);
        score = best.f;
    } else {
        result.warnings.emplace_back(kWarnNoGain);
    }

    result.origin = origin;
    result.normal = towardsPositiveX(normal);
    result.score = score;
    result.landmarkCount = landmarkCount;
    result.valid = true;
    // Only the plane is replaced; score and landmarkCount still describe the rejected one. Since
    // that score exceeds the limit, the quality below comes out as 0.
    if (score > options.maxScoreMm) {
        result.origin = centre;
        result.normal = {1.0, 0.0, 0.0};
        result.fallback = true;
        result.warnings.emplace_back(kWarnHighScore);
    }
    // Falls linearly from 1 at a perfect score to 0 at maxScoreMm. A score of 1 with a limit of 4
    // gives 0.75, reduced to 0.45 when the start plane did not come from landmarks.
    const double fit = options.maxScoreMm > 0.0 ? std::clamp(1.0 - score / options.maxScoreMm, 0.0, 1.0) : 0.0;
    result.quality = fit * (landmarkCount >= 3 ? 1.0 : 0.6);
    return result;
}

} // namespace helmet
