/*
 * Rotates a mesh in place about the mean of its points so that its direction of greatest spread
 * lies along Z, the second along X and the third along Y. The axes come from the eigenvectors of
 * the points' covariance; when two spreads are too alike to tell apart, the mesh stays as it is.
 * If the option asks for it, a second step compares the two ends along Z and turns the mesh over
 * when the lower one is wider. Point and cell normals follow both turns.
 */
#include "tools/alignment/geometry/PrincipalAxesAlignment.h"

#include "scene/GeometryInputChecks.h"

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkMath.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Ties each eigenvalue to its vector so that sorting moves them together.
struct EigenPair {
    double value = 0.0;
    std::array<double, 3> vector{};
};

void normaliseIfNonZero(double v[3])
{
    const double length = vtkMath::Norm(v);
    if (length > 0.0) {
        for (int k = 0; k < 3; ++k)
            v[k] /= length;
    }
}

/// Applies the 3 x 3 linear part of `transform` to a 3-component normal
/// array and renormalises (nothing for null or other shapes).
void turnNormals(vtkDataArray* normals, vtkTransform* transform)
{
    if (!normals || normals->GetNumberOfComponents() != 3)
        return;
    for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i) {
        double n[3];
        normals->GetTuple(i, n);
        double turned[3];
        transform->TransformVector(n, turned);
        normaliseIfNonZero(turned);
        normals->SetTuple(i, turned);
    }
    normals->Modified();
}

void turnAllNormals(vtkPolyData* polyData, vtkTransform* transform)
{
    turnNormals(polyData->GetPointData()->GetNormals(), transform);
    turnNormals(polyData->GetCellData()->GetNormals(), transform);
}

/// The wider-end turn: (x, y, z) -> (x, 2 ym - y, 2 zm - z).
void turnEndOverEnd(vtkPolyData* polyData)
{
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    // The means need a pass of their own, finished before a point moves. With ym = 2 and zm = 10,
    // (5, 3, 14) goes to (5, 1, 6). Reversing both y and z is a rotation; reversing z alone would
    // mirror the mesh.
    double ym = 0.0, zm = 0.0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        ym += p[1];
        zm += p[2];
    }
    ym /= static_cast<double>(n);
    zm /= static_cast<double>(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        points->SetPoint(i, p[0], 2.0 * ym - p[1], 2.0 * zm - p[2]);
    }
    // Normals are directions, so the same half turn without its centre is enough for them.
    auto halfTurn = vtkSmartPointer<vtkTransform>::New();
    halfTurn->RotateX(180.0);
    turnAllNormals(polyData, halfTurn);
    points->Modified();
    polyData->Modified();
}

} // namespace

// Compares the mean distance from the vertical line through the mean x and y in the top and bottom
// fifths of the height. For z from 0 to 200 those are the points at 160 and above and at 40 and
// below. Meaningful only once the long axis lies along Z.
bool isBottomEndWider(vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() < 100
        || !geom::pointsUsable(polyData))
        return false;
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();
    double xm = 0.0, ym = 0.0, zMin = 1e300, zMax = -1e300;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        xm += p[0];
        ym += p[1];
        zMin = std::min(zMin, p[2]);
        zMax = std::max(zMax, p[2]);
    }
    xm /= static_cast<double>(n);
    ym /= static_cast<double>(n);
    const double height = zMax - zMin;
    // Written as a negation so that a NaN height is refused along with a flat mesh.
    if (!(height > 0.0))
        return false;
    double topSum = 0.0, bottomSum = 0.0;
    vtkIdType topCount = 0, bottomCount = 0;
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double radius = std::hypot(p[0] - xm, p[1] - ym);
        if (p[2] >= zMax - 0.2 * height) {
            topSum += radius;
            ++topCount;
        } else if (p[2] <= zMin + 0.2 * height) {
            bottomSum += radius;
            ++bottomCount;
        }
    }
    if (topCount == 0 || bottomCount == 0)
        return false;
    // The 3 percent margin keeps nearly equal ends from causing a turn: a bottom mean of 50
    // against a top of 48 is wider (limit 49.44), against 49 it is not (limit 50.47).
    return bottomSum / static_cast<double>(bottomCount) > 1.03 * (topSum / static_cast<double>(topCount));
}

void alignToPrincipalAxes(const PrincipalAxisAlignOptions& options, vtkSmartPointer<vtkPolyData> polyData)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() < 4
        || !geom::pointsUsable(polyData))
        return;
    vtkPoints* points = polyData->GetPoints();
    const vtkIdType n = points->GetNumberOfPoints();

    double m[3] = {0.0, 0.0, 0.0};
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        for (int k = 0; k < 3; ++k)
            m[k] += p[k];
    }
    for (double& c : m)
        c /= static_cast<double>(n);
    // A non-finite coordinate would spread NaN over every point.
    if (!std::isfinite(m[0]) || !std::isfinite(m[1]) || !std::isfinite(m[2]))
        return;

    double c0[3] = {0, 0, 0}, c1[3] = {0, 0, 0}, c2[3] = {0, 0, 0};
    double* covariance[3] = {c0, c1, c2};
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double d[3] = {p[0] - m[0], p[1] - m[1], p[2] - m[2]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c)
                covariance[r][c] += d[r] * d[c];
        }
    }
    // At least 4 points were required above, so the divisor is 3 or more.
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            covariance[r][c] /= static_cast<double>(n - 1);
    }

    double values[3];
    double v0[3], v1[3], v2[3];
    double* vectors[3] = {v0, v1, v2};
    vtkMath::Jacobi(covariance, values, vectors);
    std::array<EigenPair, 3> pairs;
    for (int j = 0; j < 3; ++j) {
        pairs[j].value = values[j];
        for (int k = 0; k < 3; ++k)
            pairs[j].vector[k] = vectors[k][j]; // eigenvectors are the columns
    }
    std::sort(pairs.begin(), pairs.end(), [](const EigenPair& a, const EigenPair& b) { return a.value > b.value; });
    const double l0 = pairs[0].value, l1 = pairs[1].value, l2 = pairs[2].value;
    // The zero tests come first and guard the divisions against flat or line-like point sets.
    // Spreads of 100, 97 and 50 stop here, since 100 / 97 - 1 is about 0.03; 100, 60 and 40 go on.
    if (l1 <= 0.0 || l2 <= 0.0 || l0 / l1 - 1.0 < 0.05 || l1 / l2 - 1.0 < 0.05)
        return; // axes not defined: ball-, disc- or cylinder-like spread

    double a[3] = {pairs[0].vector[0], pairs[0].vector[1], pairs[0].vector[2]};
    // An eigenvector's sign is arbitrary. Choosing the one that points towards +Z means the long
    // axis tips by at most 90 degrees.
    if (a[2] < 0.0) {
        for (double& v : a)
            v = -v;
    }
    normaliseIfNonZero(a);
    double b[3] = {pairs[1].vector[0], pairs[1].vector[1], pairs[1].vector[2]};
    normaliseIfNonZero(b);
    // Removes what rounding left of `a` in `b`, so the rows used below are perpendicular and the
    // turn does not shear the mesh.
    const double along = vtkMath::Dot(a, b);
    for (int k = 0; k < 3; ++k)
        b[k] -= along * a[k];
    normaliseIfNonZero(b);
    if (b[0] < 0.0) {
        for (double& v : b)
            v = -v;
    }
    // Taking a x b, in this order, matches Z x X = Y and makes the three rows a rotation without
    // mirroring. The sign of `c` therefore follows from the other two and is not chosen.
    double c[3];
    vtkMath::Cross(a, b, c);
    normaliseIfNonZero(c);

    // Rows of R^T are b, c, a: b goes to +X, c to +Y, a to +Z.
    const double rt[16] = {b[0], b[1], b[2], 0.0, c[0], c[1], c[2], 0.0, a[0], a[1], a[2], 0.0, 0.0, 0.0, 0.0, 1.0};
    auto transform = vtkSmartPointer<vtkTransform>::New();
    // Post-multiplying applies the steps in the order written, so a point p goes to m + R^T (p -
    // m) and the mean point stays where it was.
    transform->PostMultiply();
    transform->Translate(-m[0], -m[1], -m[2]);
    transform->Concatenate(rt);
    transform->Translate(m[0], m[1], m[2]);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        points->GetPoint(i, p);
        double q[3];
        transform->TransformPoint(p, q);
        points->SetPoint(i, q);
    }
    turnAllNormals(polyData, transform);
    points->Modified();
    polyData->Modified();

    // Must follow the rotation, because the end test measures along Z in the points' new
    // positions.
    if (options.widerEndUp && isBottomEndWider(polyData))
        turnEndOverEnd(polyData);
}
