#include "tools/helmet/geometry/LinerOffset.h"

#include "scene/GeometryInputChecks.h"
#include "tools/helmet/geometry/CurvatureFields.h"
#include "tools/helmet/geometry/HelmetMeshUtil.h"
#include "tools/helmet/geometry/SurfaceDistances.h"

#include <vtkFloatArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

namespace {

/// The VTK API reads meshes through non-const pointers; nothing here writes them.
vtkPolyData* readOnly(const vtkPolyData* mesh)
{
    return const_cast<vtkPolyData*>(mesh);
}

} // namespace

vtkSmartPointer<vtkPolyData> offsetAlongNormals(const vtkPolyData* mesh, vtkDataArray* normals,
    const std::vector<double>& offsets)
{
    if (!mesh || !normals)
        return nullptr;
    vtkPolyData* source = readOnly(mesh);
    const vtkIdType n = source->GetNumberOfPoints();
    if (normals->GetNumberOfTuples() < n || normals->GetNumberOfComponents() != 3)
        return nullptr;
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(source);
    vtkPoints* points = out->GetPoints();
    if (!points)
        return out;
    for (vtkIdType i = 0; i < n; ++i) {
        const double offset = static_cast<std::size_t>(i) < offsets.size() ? offsets[static_cast<std::size_t>(i)] : 0.0;
        double p[3], nv[3];
        points->GetPoint(i, p);
        normals->GetTuple(i, nv);
        points->SetPoint(i, p[0] + offset * nv[0], p[1] + offset * nv[1], p[2] + offset * nv[2]);
    }
    points->Modified();
    return out;
}

LinerOffsetResult computeLinerOffset(const vtkPolyData* targetIn, const LinerOffsetOptions& options,
    const vtkPolyData* scanIn)
{
    LinerOffsetResult result;
    vtkPolyData* target = readOnly(targetIn);
    if (!target || target->GetNumberOfPoints() == 0)
        return result;
    for (const auto& [mesh, what] : {std::pair {targetIn, "Hedef kafa"}, {scanIn, "Tarama"}}) {
        if (std::string refusal = helmet::unusableGeometryWarning(mesh, what); !refusal.empty()) {
            result.warnings.push_back(std::move(refusal));
            return result;
        }
    }
    for (const auto& [name, value] :
        {std::pair {"foamMm", options.foamMm}, {"concaveFactor", options.concaveFactor},
            {"minClearanceMm", options.minClearanceMm}, {"contactFloorMm", options.contactFloorMm}}) {
        if (!std::isfinite(value)) {
            result.warnings.push_back(helmet::invalidParameterWarning(name));
            return result;
        }
    }
    // A negative foam would put the shell inside the liner, a negative
    // clearance or floor the liner inside the head.
    for (const auto& [name, value] : {std::pair {"foamMm", options.foamMm},
             {"minClearanceMm", options.minClearanceMm}, {"contactFloorMm", options.contactFloorMm}}) {
        if (value < 0.0) {
            result.warnings.push_back(std::string(name) + ": negatif olamaz — işlem yapılmadı");
            return result;
        }
    }
    auto* clearance = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("helmetClearanceMm"));
    if (!clearance) {
        result.warnings.emplace_back("helmetClearanceMm dizisi yok — ofset yapilamadi.");
        return result;
    }
    auto* k2 = vtkFloatArray::SafeDownCast(target->GetPointData()->GetArray("curvatureK2"));
    if (!k2)
        result.warnings.emplace_back("curvatureK2 yok — konkav klamp atlandi (yalniz global test guvence).");
    // The normals filter reads its input only; run it on a shallow copy so the
    // target's own pipeline information is never touched.
    auto view = vtkSmartPointer<vtkPolyData>::New();
    view->ShallowCopy(target);
    vtkSmartPointer<vtkFloatArray> normals = outwardUnitPointNormals(view);
    if (!normals || normals->GetNumberOfTuples() != target->GetNumberOfPoints()) {
        result.warnings.emplace_back("Normal hesabi basarisiz.");
        return result;
    }
    vtkPolyData* scan = readOnly(scanIn);
    std::vector<double> scanDistance;
    if (scan && scan->GetNumberOfPoints() > 0) {
        scanDistance = helmet::validation::signedPointSurfaceDistances(target, scan);
        result.contactFloorApplied = true;
    } else if (scan) {
        result.warnings.emplace_back("Tarama bos — liner temas tabani uygulanamadi.");
    }

    const vtkIdType n = target->GetNumberOfPoints();
    std::vector<double> linerOffset(static_cast<std::size_t>(n)), shellOffset(static_cast<std::size_t>(n));
    for (vtkIdType i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const double c = i < clearance->GetNumberOfTuples() ? clearance->GetValue(i) : 0.0;
        double x = c > options.minClearanceMm ? c : options.minClearanceMm; // NaN gets the minimum
        if (k2 && i < k2->GetNumberOfTuples() && k2->GetValue(i) < 0.0f) {
            const double cap = options.concaveFactor / std::abs(static_cast<double>(k2->GetValue(i)));
            if (x > cap) {
                x = cap;
                ++result.concaveClampedCount;
            }
        }
        x = std::max(x, options.minClearanceMm);
        if (result.contactFloorApplied) {
            const double floor = options.contactFloorMm - scanDistance[k];
            if (floor > x) {
                x = floor;
                ++result.contactFloorCount;
            }
        }
        linerOffset[k] = x;
        shellOffset[k] = x + options.foamMm;
    }
    result.liner = offsetAlongNormals(target, normals, linerOffset);
    result.shellInner = offsetAlongNormals(target, normals, shellOffset);
    result.ok = result.liner && result.shellInner;
    return result;
}
