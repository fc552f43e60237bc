/*
 * Splits a polygon mesh into its connected pieces with VTK's connectivity filter, either to
 * measure every piece or to copy the largest one out; both entry points turn away a mesh without
 * faces before any filter runs.
 */
#include "tools/export/ProductParts.h"

#include <vtkCellArray.h>
#include <vtkCleanPolyData.h>
#include <vtkIdTypeArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <numeric>

namespace product {

namespace {

/// Faces of any polygon kind; vertices and lines are not parts of a solid.
bool hasFaces(vtkPolyData* mesh)
{
    return mesh && (mesh->GetNumberOfPolys() > 0 || mesh->GetNumberOfStrips() > 0);
}

} // namespace

std::vector<PartSummary> partsOf(vtkPolyData* mesh)
{
    if (!hasFaces(mesh))
        return {};
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->ColorRegionsOn();
    regions->Update();
    vtkPolyData* out = regions->GetOutput();
    const int count = regions->GetNumberOfExtractedRegions();
    vtkIdTypeArray* sizes = regions->GetRegionSizes();
    // The filter labels points only (RegionId point data).
    vtkDataArray* label = out->GetPointData()->GetArray("RegionId");
    // Both vectors are indexed by the filter's region id, so sorting has to wait until the sums in
    // `centre` have been divided by their counts.
    std::vector<PartSummary> parts(static_cast<std::size_t>(std::max(count, 0)));
    std::vector<long long> pointsOf(parts.size(), 0);
    for (int r = 0; r < count; ++r)
        parts[static_cast<std::size_t>(r)].triangles = sizes ? sizes->GetValue(r) : 0;
    // Without the label array no point is counted, and the division below then leaves each centre
    // at the origin.
    for (vtkIdType i = 0; label && i < out->GetNumberOfPoints(); ++i) {
        const auto r = static_cast<std::size_t>(label->GetTuple1(i));
        if (r >= parts.size())
            continue;
        double p[3];
        out->GetPoint(i, p);
        for (std::size_t a = 0; a < 3; ++a)
            parts[r].centre[a] += p[a];
        ++pointsOf[r];
    }
    for (std::size_t r = 0; r < parts.size(); ++r)
        for (double& c : parts[r].centre)
            c = pointsOf[r] > 0 ? c / static_cast<double>(pointsOf[r]) : 0.0;
    // Stable, so ties keep the filter's region order: regions 0, 1, 2 with 5, 9 and 9 faces come
    // out as 1, 2, 0.
    std::stable_sort(parts.begin(), parts.end(),
        [](const PartSummary& a, const PartSummary& b) { return a.triangles > b.triangles; });
    return parts;
}

vtkSmartPointer<vtkPolyData> largestPart(vtkPolyData* mesh)
{
    if (!hasFaces(mesh))
        return nullptr;
    vtkNew<vtkPolyDataConnectivityFilter> largest;
    largest->SetInputData(mesh);
    largest->SetExtractionModeToLargestRegion();
    vtkNew<vtkCleanPolyData> used;
    used->SetInputConnection(largest->GetOutputPort());
    used->PointMergingOff(); // only drops the points no face uses
    used->Update();
    // Copied deeply so that the result shares no arrays with the output of the local filters.
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(used->GetOutput());
    return out;
}

} // namespace product
