/*
 * Turns a scan about its centroid so that its directions of largest, second and smallest spread
 * end up on z, x and y. The points are copied out, a rotation is built from the eigenvectors of
 * their covariance, and an optional half turn brings the wider end up. The polydata is written
 * only after the last check has passed, so a failed call changes nothing. Normals get the same
 * rotation as the points.
 */
#include "tools/alignment/PrincipalAxesAlignment.h"

#include <Eigen/Dense>

#include <vtkCellData.h>
#include <vtkDataArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using Eigen::Matrix3d;
using Eigen::Vector3d;

/// Rows of the rotation that maps the scan frame onto the principal frame.
bool principalRotation(const std::vector<Vector3d>& points, const Vector3d& centroid, Matrix3d& rotation)
{
    Matrix3d covariance = Matrix3d::Zero();
    for (const Vector3d& p : points) {
        const Vector3d d = p - centroid;
        covariance += d * d.transpose();
    }
    covariance /= static_cast<double>(points.size());
    Eigen::SelfAdjointEigenSolver<Matrix3d> solver(covariance);
    if (solver.info() != Eigen::Success)
        return false;
    const Vector3d values = solver.eigenvalues(); // ascending
    // The negated comparison also rejects NaN. With a largest value of 100 the second must exceed
    // 1e-10. A flat scan passes, since only its smallest value is 0.
    if (!(values(2) > 0.0) || values(1) <= values(2) * 1e-12)
        return false; // all points on one line: no second axis
    // Largest spread to z, second to x, smallest to y; each keeps the side
    // of the world axis it replaces.
    Vector3d zAxis = solver.eigenvectors().col(2);
    Vector3d xAxis = solver.eigenvectors().col(1);
    if (zAxis.z() < 0.0)
        zAxis = -zAxis;
    if (xAxis.x() < 0.0)
        xAxis = -xAxis;
    // An eigenvector's sign is arbitrary, so y is not taken from the solver: z cross x gives a
    // right-handed frame whatever was flipped above, and the scan cannot come out mirrored.
    const Vector3d yAxis = zAxis.cross(xAxis);
    rotation.row(0) = xAxis.transpose();
    rotation.row(1) = yAxis.normalized().transpose();
    rotation.row(2) = zAxis.transpose();
    return true;
}

/// Mean distance to the z axis of the points in the lowest and highest fifth.
bool lowerEndIsWider(const std::vector<Vector3d>& aligned)
{
    double zMin = aligned.front().z();
    double zMax = zMin;
    for (const Vector3d& p : aligned) {
        zMin = std::min(zMin, p.z());
        zMax = std::max(zMax, p.z());
    }
    // For heights from -50 to 50 the band is 20: points at or below -30 count as low, those at or
    // above 30 as high. If all heights are equal, every point counts as low and the answer is
    // false.
    const double band = 0.2 * (zMax - zMin);
    double lowSum = 0.0, highSum = 0.0;
    int lowCount = 0, highCount = 0;
    for (const Vector3d& p : aligned) {
        const double radius = std::hypot(p.x(), p.y());
        if (p.z() <= zMin + band) {
            lowSum += radius;
            ++lowCount;
        } else if (p.z() >= zMax - band) {
            highSum += radius;
            ++highCount;
        }
    }
    if (lowCount == 0 || highCount == 0)
        return false;
    return lowSum / lowCount > highSum / highCount;
}

/// Turns a 3-component normal array by `rotation` (nothing for null).
void rotateNormals(vtkDataArray* normals, const Matrix3d& rotation)
{
    if (!normals || normals->GetNumberOfComponents() != 3)
        return;
    for (vtkIdType i = 0; i < normals->GetNumberOfTuples(); ++i) {
        double n[3];
        normals->GetTuple(i, n);
        const Vector3d r = rotation * Vector3d(n[0], n[1], n[2]);
        normals->SetTuple3(i, r.x(), r.y(), r.z());
    }
    normals->Modified();
}

} // namespace

bool alignToPrincipalAxes(const PrincipalAxesOptions& options, vtkPolyData* polyData)
{
    if (!polyData || !polyData->GetPoints() || polyData->GetNumberOfPoints() < 4)
        return false;
    vtkPoints* vtkPts = polyData->GetPoints();
    const vtkIdType count = vtkPts->GetNumberOfPoints();
    std::vector<Vector3d> points(static_cast<std::size_t>(count));
    Vector3d centroid = Vector3d::Zero();
    for (vtkIdType i = 0; i < count; ++i) {
        double p[3];
        vtkPts->GetPoint(i, p);
        points[static_cast<std::size_t>(i)] = Vector3d(p[0], p[1], p[2]);
        centroid += points[static_cast<std::size_t>(i)];
    }
    // A single NaN or infinite coordinate makes the sum non-finite, so this one test covers all
    // points.
    if (!centroid.allFinite())
        return false;
    centroid /= static_cast<double>(count);

    Matrix3d rotation;
    if (!principalRotation(points, centroid, rotation))
        return false;
    // The points stay centred on the origin until they are written back, so the long axis is the z
    // axis and the width test can use hypot(x, y) as the distance to it.
    for (Vector3d& p : points)
        p = rotation * (p - centroid);
    if (options.widerEndUp && lowerEndIsWider(points)) {
        // Two sign changes make a turn, not a mirror image: (2, 3, 5) becomes (2, -3, -5).
        const Matrix3d flip = Eigen::Vector3d(1.0, -1.0, -1.0).asDiagonal(); // 180° about x
        for (Vector3d& p : points)
            p = flip * p;
        // The flip goes on the left because it follows the first rotation; the normals below need
        // the combined turn.
        rotation = flip * rotation;
    }
    rotateNormals(polyData->GetPointData()->GetNormals(), rotation);
    rotateNormals(polyData->GetCellData()->GetNormals(), rotation);
    for (vtkIdType i = 0; i < count; ++i) {
        const Vector3d q = points[static_cast<std::size_t>(i)] + centroid;
        vtkPts->SetPoint(i, q.x(), q.y(), q.z());
    }
    vtkPts->Modified();
    polyData->Modified();
    return true;
}
