#include "tools/cranial/SymmetryDistanceField.h"

#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <algorithm>
#include <cmath>

namespace cranial {
namespace {

bool hasPoints(vtkPolyData* poly)
{
    return poly && poly->GetNumberOfPoints() > 0;
}

vtkSmartPointer<vtkImplicitPolyDataDistance> distanceTo(vtkPolyData* surface)
{
    auto distance = vtkSmartPointer<vtkImplicitPolyDataDistance>::New();
    distance->SetInput(surface);
    return distance;
}

} // namespace

vtkSmartPointer<vtkPolyData> mirrorPolyDataAcrossPlane(vtkPolyData* input, const SymmetryVec3& origin,
                                                       const SymmetryVec3& normal)
{
    if (!input)
        return nullptr;
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (length < 1e-12)
        return nullptr;
    const double n[3] = {normal[0] / length, normal[1] / length, normal[2] / length};
    const double on = origin[0] * n[0] + origin[1] * n[1] + origin[2] * n[2];

    auto matrix = vtkSmartPointer<vtkMatrix4x4>::New();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            matrix->SetElement(i, j, (i == j ? 1.0 : 0.0) - 2.0 * n[i] * n[j]);
        matrix->SetElement(i, 3, 2.0 * on * n[i]);
    }
    auto transform = vtkSmartPointer<vtkTransform>::New();
    transform->SetMatrix(matrix);

    auto mover = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
    mover->SetInputData(input);
    mover->SetTransform(transform);
    // A reflection turns the surface inside out: reverse cells and normals.
    auto reverse = vtkSmartPointer<vtkReverseSense>::New();
    reverse->SetInputConnection(mover->GetOutputPort());
    reverse->ReverseCellsOn();
    reverse->ReverseNormalsOn();
    reverse->Update();

    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reverse->GetOutput());
    return out;
}

SymmetryDistanceField::SymmetryDistanceField() = default;
SymmetryDistanceField::~SymmetryDistanceField() = default;

void SymmetryDistanceField::setSurfaces(vtkPolyData* first, vtkPolyData* second, vtkPolyData* third)
{
    if (!hasPoints(first))
        return;
    vtkPolyData* inputs[3] = {first, second, third};
    for (int slot = 0; slot < 3; ++slot) {
        if (hasPoints(inputs[slot])) {
            surfaces_[slot] = inputs[slot];
            distances_[slot] = distanceTo(inputs[slot]);
        } else {
            surfaces_[slot] = nullptr;
            distances_[slot] = nullptr;
        }
    }
}

double SymmetryDistanceField::evaluate(const double p[3]) const
{
    if (!distances_[0])
        return 0.0;
    double x[3] = {p[0], p[1], p[2]};
    double d = distances_[0]->EvaluateFunction(x);
    for (int slot = 1; slot < 3; ++slot)
        if (distances_[slot])
            d = std::min(d, distances_[slot]->EvaluateFunction(x));
    return d;
}

bool SymmetryDistanceField::isBuilt() const
{
    return distances_[0] != nullptr;
}

vtkPolyData* SymmetryDistanceField::surface(int slot) const
{
    return slot >= 0 && slot < 3 ? surfaces_[static_cast<std::size_t>(slot)].Get() : nullptr;
}

void computeCranialSymmetryArray(SymmetryDistanceField& field, vtkPolyData* mesh, vtkPolyData* mirror,
                                 vtkPolyData* target, vtkPolyData* third)
{
    if (!hasPoints(mesh) || !hasPoints(mirror))
        return;
    field.setSurfaces(mirror, target, third);

    const vtkIdType n = mesh->GetNumberOfPoints();
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName(kCranialSymmetryArray);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        values->SetValue(i, static_cast<float>(field.evaluate(p)));
    }
    // AddArray replaces an array of the same name in place, so an active
    // "cranialSymmetry" stays active and no other array's role changes.
    mesh->GetPointData()->AddArray(values);
    mesh->Modified();
}

} // namespace cranial
