/*
 * Carries relief values from the mesh they were computed on to the one shown, such as its
 * decimated version, and gives the colour range for them.
 */
#include "tools/helmet/geometry/HelmetReliefField.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkStaticPointLocator.h>

#include <algorithm>
#include <limits>

namespace {
constexpr const char* kReliefArray = "HelmetReliefMm";
}

ReliefFieldResult attachReliefField(vtkPolyData* target, vtkPolyData* source, const std::vector<float>& reliefMm,
                                    double maxReliefMm)
{
    ReliefFieldResult result;
    if (!target || !source)
        return result;
    const vtkIdType targetPoints = target->GetNumberOfPoints();
    const vtkIdType sourcePoints = source->GetNumberOfPoints();
    // Both branches below index by source point id, so 500 points with 499 values are refused.
    if (targetPoints == 0 || sourcePoints == 0 || static_cast<vtkIdType>(reliefMm.size()) != sourcePoints)
        return result;

    auto values = vtkSmartPointer<vtkFloatArray>::New();
    values->SetName(kReliefArray);
    values->SetNumberOfComponents(1);
    values->SetNumberOfTuples(targetPoints);
    // Equal counts are taken to mean the same points in the same order; positions are not
    // compared.
    if (targetPoints == sourcePoints) {
        std::copy(reliefMm.begin(), reliefMm.end(), values->GetPointer(0));
    } else {
        auto locator = vtkSmartPointer<vtkStaticPointLocator>::New();
        locator->SetDataSet(source);
        locator->BuildLocator();
        double p[3];
        for (vtkIdType i = 0; i < targetPoints; ++i) {
            target->GetPoint(i, p);
            const vtkIdType nearest = locator->FindClosestPoint(p);
            // NaN keeps "no source point found" apart from a real relief of 0.
            values->SetValue(i, nearest >= 0 && nearest < sourcePoints ? reliefMm[static_cast<std::size_t>(nearest)]
                                                                       : std::numeric_limits<float>::quiet_NaN());
        }
    }
    target->GetPointData()->RemoveArray(kReliefArray);
    target->GetPointData()->AddArray(values);
    result.valid = true;
    result.minMm = 0.0;
    // The floor of 1 keeps the range from collapsing: a peak of 0.4 gives 0 … 1, one of 7.5 gives
    // 0 … 7.5. The values themselves are not clamped to it.
    result.maxMm = std::max(1.0, maxReliefMm);
    return result;
}
