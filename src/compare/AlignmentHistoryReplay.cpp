#include "compare/AlignmentHistoryReplay.h"

#include "tools/alignment/geometry/AlignmentHistory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <vtkMatrix4x4.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <Eigen/Core>
#include <Eigen/Geometry>

#include <array>
#include <optional>

namespace {

using Vec = Eigen::Vector3d;

/// Degenerate-frame threshold, in the same units as the marker positions.
constexpr double kDegenerate = 1e-9;

int integerOr(const QJsonObject& entry, const char* key, int fallback)
{
    const QJsonValue value = entry.value(QLatin1String(key));
    return value.isDouble() ? value.toInt(fallback) : fallback;
}

Vec vec(const QJsonObject& entry, const char* x, const char* y, const char* z)
{
    return {alignmenthistory::number(entry, x), alignmenthistory::number(entry, y),
        alignmenthistory::number(entry, z)};
}

/// Applies `transform` to `mesh` and puts the result back into the same object.
void transformInPlace(vtkPolyData* mesh, vtkTransform* transform)
{
    vtkNew<vtkTransformPolyDataFilter> filter;
    filter->SetInputData(mesh);
    filter->SetTransform(transform);
    filter->Update();
    mesh->ShallowCopy(filter->GetOutput());
}

void transformInPlace(vtkPolyData* mesh, vtkMatrix4x4* matrix)
{
    vtkNew<vtkTransform> transform;
    transform->SetMatrix(matrix);
    transformInPlace(mesh, transform);
}

void centreOnBounds(vtkPolyData* mesh)
{
    double b[6];
    mesh->GetBounds(b);
    vtkNew<vtkTransform> transform;
    transform->Translate(-(b[0] + b[1]) / 2.0, -(b[2] + b[3]) / 2.0, -(b[4] + b[5]) / 2.0);
    transformInPlace(mesh, transform);
}

using Markers = std::array<std::optional<Vec>, 5>;

/// The inverse of the head frame (columns N, Y, X, origin O) built from the
/// markers, or nothing when they do not define one.
std::optional<Eigen::Matrix4d> headFrameInverse(const Markers& markers)
{
    if (!markers[0] || !markers[1] || !markers[2] || (!markers[3] && !markers[4]))
        return std::nullopt;
    const Vec& p0 = *markers[0];
    const Vec& p1 = *markers[1];
    const Vec& p2 = *markers[2];
    const bool useThree = markers[3].has_value();
    const Vec& q = useThree ? *markers[3] : *markers[4];

    const Vec n = (p1 - p0).cross(p2 - p0);
    if (n.norm() < kDegenerate)
        return std::nullopt;
    Vec normal = n.normalized();
    const Vec mid = (p0 + p2) / 2.0;
    // Marker 3 goes on the negative side of the plane, marker 4 on the positive one.
    const double side = (q - mid).dot(normal);
    if ((useThree && side > 0.0) || (!useThree && side < 0.0))
        normal = -normal;
    const Vec c = normal.cross(q - p0);
    if (c.norm() < kDegenerate)
        return std::nullopt;
    Vec xAxis = c.normalized();
    if ((p1 - p0).dot(xAxis) < 0.0)
        xAxis = -xAxis;
    const Vec y = xAxis.cross(normal);
    if (y.norm() < kDegenerate)
        return std::nullopt;
    const Vec yAxis = y.normalized();
    const Vec o1 = mid + (p0 - mid).dot(xAxis) * xAxis;
    const Vec origin = o1 + (q - o1).dot(yAxis) * yAxis;

    // New coordinates ((p - O)·N, (p - O)·Y, (p - O)·X).
    Eigen::Matrix4d inverse = Eigen::Matrix4d::Identity();
    inverse.block<1, 3>(0, 0) = normal.transpose();
    inverse.block<1, 3>(1, 0) = yAxis.transpose();
    inverse.block<1, 3>(2, 0) = xAxis.transpose();
    inverse.block<3, 1>(0, 3) = -inverse.block<3, 3>(0, 0) * origin;
    return inverse;
}

Eigen::Matrix4d eigenOf(vtkMatrix4x4* matrix)
{
    Eigen::Matrix4d m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m(r, c) = matrix->GetElement(r, c);
    }
    return m;
}

/// What a replay leaves: the ear markers (types 3 and 4) as points of the
/// centred scan (where each was recorded, taken back through the moves made
/// before it was placed) and the pose the operations put the scan in.
struct Replayed {
    std::optional<Vec> left;
    std::optional<Vec> right;
    Eigen::Matrix4d pose = Eigen::Matrix4d::Identity();
};

constexpr int kLeftEarMarker = 3;
constexpr int kRightEarMarker = 4;

void applyEigen(vtkPolyData* mesh, const Eigen::Matrix4d& m)
{
    vtkNew<vtkMatrix4x4> matrix;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix->SetElement(r, c, m(r, c));
    }
    transformInPlace(mesh, matrix);
}

/// Replays the operations on `mesh` (or, when null, only follows them).
Replayed replayOperations(vtkPolyData* mesh, const QJsonArray& operations)
{
    Markers markers;
    Replayed replayed;
    Eigen::Matrix4d& moved = replayed.pose; // centred scan → current pose
    const auto move = [&](vtkTransform* transform) {
        if (mesh)
            transformInPlace(mesh, transform);
        moved = eigenOf(transform->GetMatrix()) * moved;
    };
    for (const QJsonValue& value : operations) {
        const QJsonObject entry = value.toObject();
        const QString type = alignmenthistory::typeOf(value);
        if (type == QLatin1String("TRANSLATE_MESH")) {
            const Vec t = vec(entry, "tx", "ty", "tz");
            vtkNew<vtkTransform> transform;
            transform->Translate(t.x(), t.y(), t.z());
            move(transform);
        } else if (type == QLatin1String("ROTATE_MESH")) {
            const int axisId = integerOr(entry, "axisId", -1);
            if (axisId < 0 || axisId > 2)
                continue;
            const Vec centre = vec(entry, "centerX", "centerY", "centerZ");
            double axis[3] = {0.0, 0.0, 0.0};
            axis[axisId] = 1.0;
            vtkNew<vtkTransform> transform; // T(c) · R · T(-c)
            transform->Translate(centre.x(), centre.y(), centre.z());
            transform->RotateWXYZ(alignmenthistory::number(entry, "angleDegrees"), axis);
            transform->Translate(-centre.x(), -centre.y(), -centre.z());
            move(transform);
        } else if (type == QLatin1String("PLACE_HEAD_MARKER")) {
            const int markerType = integerOr(entry, "markerType", -1);
            if (markerType < 0 || markerType >= static_cast<int>(markers.size()))
                continue;
            const Vec recorded = vec(entry, "x", "y", "z");
            markers[static_cast<std::size_t>(markerType)] = recorded;
            // The program moves a placed marker with the scan: it stays on
            // the point of the head where it was placed.
            const Vec onScan = (moved.inverse() * recorded.homogeneous()).hnormalized();
            if (markerType == kLeftEarMarker)
                replayed.left = onScan;
            else if (markerType == kRightEarMarker)
                replayed.right = onScan;
        } else if (type == QLatin1String("APPLY_HEAD_ALIGNMENT")) {
            if (const auto inverse = headFrameInverse(markers)) {
                if (mesh)
                    applyEigen(mesh, *inverse);
                moved = *inverse * moved;
            }
        }
    }
    return replayed;
}

/// Both ears where a scan in `pose` (from the centred scan) has them.
EarLandmarks earsInPose(const Replayed& replayed, const Eigen::Matrix4d& pose)
{
    if (!replayed.left || !replayed.right)
        return {};
    const Vec left = (pose * replayed.left->homogeneous()).hnormalized();
    const Vec right = (pose * replayed.right->homogeneous()).hnormalized();
    return {{left.x(), left.y(), left.z()}, {right.x(), right.y(), right.z()}, true};
}

} // namespace

EarLandmarks replayAlignmentHistory(
    vtkPolyData* mesh, const QString& operations, bool skipPreAlignment, const QString& finalMatrix)
{
    if (!mesh || operations.isEmpty())
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(operations.toUtf8());
    if (!document.isArray())
        return {};

    auto copy = vtkSmartPointer<vtkPolyData>::New();
    copy->DeepCopy(mesh);
    // Histories are recorded in the head workspaces, which keep a scan's
    // orientation and only centre it: the stored pose refers to that scan.
    if (!skipPreAlignment)
        centreOnBounds(copy);

    // A stored final matrix stands for the whole history. Only a rigid one is
    // applied, as in the head workspace, so both put the scan in one pose and
    // a scaled or sheared matrix never deforms it. The operations still say
    // where on the scan the ears were placed.
    const vtkSmartPointer<vtkMatrix4x4> matrix
        = finalMatrix.isEmpty() ? nullptr : alignmenthistory::matrixFromJsonText(finalMatrix.toUtf8());
    EarLandmarks ears;
    if (matrix && !alignmenthistory::isNearIdentity(matrix) && alignmenthistory::isRigid(matrix)) {
        transformInPlace(copy, matrix);
        ears = earsInPose(replayOperations(nullptr, document.array()), eigenOf(matrix));
    } else {
        const Replayed replayed = replayOperations(copy, document.array());
        ears = earsInPose(replayed, replayed.pose);
    }

    mesh->DeepCopy(copy);
    mesh->Modified();
    return ears;
}
