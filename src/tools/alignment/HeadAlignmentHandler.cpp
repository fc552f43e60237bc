#include "tools/alignment/HeadAlignmentHandler.h"

#include <array>
#include <cmath>
#include <optional>

#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include "scene/HeadMarkerHandler.h"
#include "scene/Mesh.h"

namespace {

using Vec = std::array<double, 3>;

Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec cross(const Vec& a, const Vec& b)
{
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

/// `v` scaled to unit length; empty when it is (nearly) zero.
std::optional<Vec> unit(const Vec& v)
{
    const double length = std::sqrt(dot(v, v));
    if (length < 1e-12)
        return std::nullopt;
    return Vec{v[0] / length, v[1] / length, v[2] / length};
}

/// World position of the first marker of `type`: the centre of its geometry,
/// shifted by its actor's position.
std::optional<Vec> landmark(const HeadMarkerHandler& markers, int type)
{
    auto marker = markers.firstMarkerOfType(type);
    if (!marker || !marker->mesh || !marker->mesh->polyData
        || marker->mesh->polyData->GetNumberOfPoints() == 0)
        return std::nullopt;
    double bounds[6];
    marker->mesh->polyData->GetBounds(bounds);
    Vec p{(bounds[0] + bounds[1]) / 2, (bounds[2] + bounds[3]) / 2, (bounds[4] + bounds[5]) / 2};
    if (marker->mesh->actor) {
        const double* offset = marker->mesh->actor->GetPosition();
        p = {p[0] + offset[0], p[1] + offset[1], p[2] + offset[2]};
    }
    return p;
}

/// The matrix that maps world points into the head frame, or null.
vtkSmartPointer<vtkMatrix4x4> headFrameInverse(const HeadMarkerHandler& markers)
{
    const auto left = landmark(markers, HeadMarker::LeftEar);
    const auto right = landmark(markers, HeadMarker::RightEar);
    const auto orbitale = landmark(markers, HeadMarker::Orbitale);
    if (!left || !right || !orbitale)
        return nullptr;
    const Vec origin{((*left)[0] + (*right)[0]) / 2, ((*left)[1] + (*right)[1]) / 2,
                     ((*left)[2] + (*right)[2]) / 2};
    const auto x = unit(sub(*right, *left));
    if (!x)
        return nullptr;
    const Vec forward = sub(*orbitale, origin);
    const double along = dot(forward, *x);
    const auto y = unit(Vec{forward[0] - along * (*x)[0], forward[1] - along * (*x)[1],
                            forward[2] - along * (*x)[2]});
    if (!y)
        return nullptr;
    const Vec z = cross(*x, *y);
    // Rows are the frame axes: a rotation into the frame after moving the origin to 0.
    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    const std::array<Vec, 3> axes{*x, *y, z};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            matrix->SetElement(r, c, axes[r][c]);
        matrix->SetElement(r, 3, -dot(axes[r], origin));
    }
    return matrix;
}

void transformInPlace(vtkPolyData* polyData, vtkTransform* transform)
{
    if (!polyData)
        return;
    auto filter = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    filter->SetInputData(polyData);
    filter->SetTransform(transform);
    filter->Update();
    polyData->DeepCopy(filter->GetOutput());
    polyData->Modified();
}

} // namespace

void HeadAlignmentHandler::alignToHeadMarkers(vtkSmartPointer<vtkPolyData> polyData,
                                              std::shared_ptr<HeadMarkerHandler> markers)
{
    if (!polyData || !markers)
        return;
    vtkSmartPointer<vtkMatrix4x4> matrix = headFrameInverse(*markers);
    if (!matrix)
        return;
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);
    transformInPlace(polyData, transform);
    for (const auto& marker : markers->markers) {
        if (marker && marker->mesh)
            transformInPlace(marker->mesh->polyData, transform);
    }
    alignment_ = matrix;
}

vtkSmartPointer<vtkMatrix4x4> HeadAlignmentHandler::alignmentMatrix() const
{
    if (!alignment_)
        return nullptr;
    auto copy = vtkSmartPointer<vtkMatrix4x4>::New();
    copy->DeepCopy(alignment_);
    return copy;
}
