#pragma once

// Scanner-like noise for synthetic fixtures: a copy of a surface with every
// coordinate moved by a uniform amount, with a fixed seed so that a fixture
// is the same on every run.

#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <random>

namespace testsupport {

/// A deep copy of `surface` with uniform noise in [-amplitudeMm, amplitudeMm]
/// added to each coordinate of each point (mt19937 seeded with `seed`).
inline vtkSmartPointer<vtkPolyData> withUniformNoise(
    vtkPolyData* surface, double amplitudeMm, unsigned seed = 7)
{
    auto scan = vtkSmartPointer<vtkPolyData>::New();
    scan->DeepCopy(surface);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-amplitudeMm, amplitudeMm);
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i) {
        double q[3];
        scan->GetPoint(i, q);
        for (double& v : q)
            v += noise(rng);
        scan->GetPoints()->SetPoint(i, q);
    }
    return scan;
}

} // namespace testsupport
