#include "tools/cranial/SymmetryDistanceField.h"

#include "scene/GeometryInputChecks.h"
#include "tools/geom/SerialVtkSmp.h"

#include <vtkFloatArray.h>
#include <vtkImplicitPolyDataDistance.h>
#include <vtkMatrix4x4.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <cmath>

namespace cranial {
namespace {

/// Below this many points one thread evaluates everything. The other
/// threads' distance functions are kept until the surfaces change, so a
/// brush sample of a few thousand points already gains from them.
constexpr std::size_t kParallelEvaluationThreshold = 2000;
/// Each extra thread holds its own distance functions (normals and a cell
/// locator per surface): the count is capped to bound the memory.
constexpr int kMaxEvaluationThreads = 4;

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
    if (!input || !geom::pointsUsable(input) || !geom::finitePoint(origin) || !geom::finitePoint(normal))
        return nullptr;
    const double length = std::sqrt(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2]);
    if (!(length >= 1e-12) || !std::isfinite(length)) // a normal of huge finite parts overflows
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
    threadDistances_.clear();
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

double SymmetryDistanceField::evaluateWith(const Distances& distances, const double p[3])
{
    if (!distances[0])
        return 0.0;
    double x[3] = {p[0], p[1], p[2]};
    double d = distances[0]->EvaluateFunction(x);
    for (std::size_t slot = 1; slot < 3; ++slot)
        if (distances[slot])
            d = std::min(d, distances[slot]->EvaluateFunction(x));
    return d;
}

double SymmetryDistanceField::evaluate(const double p[3]) const
{
    return evaluateWith(distances_, p);
}

std::vector<double> SymmetryDistanceField::evaluateMany(const std::vector<std::array<double, 3>>& points) const
{
    const std::size_t n = points.size();
    std::vector<double> values(n, 0.0);
    const int threads = n >= kParallelEvaluationThreshold
        ? std::clamp(tbb::this_task_arena::max_concurrency(), 1, kMaxEvaluationThreads)
        : 1;
    auto evaluateRange = [&](const Distances& distances, std::size_t first, std::size_t last) {
        for (std::size_t i = first; i < last; ++i)
            values[i] = evaluateWith(distances, points[i].data());
    };
    if (threads == 1 || !distances_[0]) {
        evaluateRange(distances_, 0, n);
        return values;
    }
    // A distance query reads cells through its polydata's own cell objects
    // and walks the cell arrays with their built-in cursor, which shallow
    // copies share: every thread gets functions of its own over deep copies.
    const auto extra = static_cast<std::size_t>(threads - 1);
    if (threadDistances_.size() < extra) {
        const std::size_t had = threadDistances_.size();
        threadDistances_.resize(extra);
        // Set up one after another on one VTK thread, as the cut band does:
        // concurrent set-ups over copies of one surface gave wrong distances.
        geom::runWithSerialVtkSmp([&]() {
            for (std::size_t t = had; t < extra; ++t) {
                for (std::size_t slot = 0; slot < 3; ++slot) {
                    if (!surfaces_[slot])
                        continue;
                    auto copy = vtkSmartPointer<vtkPolyData>::New();
                    copy->DeepCopy(surfaces_[slot]);
                    threadDistances_[t][slot] = distanceTo(copy);
                }
            }
        });
    }
    // One contiguous share per set of functions: no function is queried by
    // two threads at once.
    tbb::parallel_for(0, threads, [&](int t) {
        const std::size_t first = n * static_cast<std::size_t>(t) / static_cast<std::size_t>(threads);
        const std::size_t last = n * static_cast<std::size_t>(t + 1) / static_cast<std::size_t>(threads);
        evaluateRange(t == 0 ? distances_ : threadDistances_[static_cast<std::size_t>(t - 1)], first, last);
    });
    return values;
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
    std::vector<std::array<double, 3>> points(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i)
        mesh->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    const std::vector<double> deviations = field.evaluateMany(points);
    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName(kCranialSymmetryArray);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(n);
    for (vtkIdType i = 0; i < n; ++i)
        values->SetValue(i, static_cast<float>(deviations[static_cast<std::size_t>(i)]));
    // AddArray replaces an array of the same name in place, so an active
    // "cranialSymmetry" stays active and no other array's role changes.
    mesh->GetPointData()->AddArray(values);
    mesh->Modified();
}

} // namespace cranial
