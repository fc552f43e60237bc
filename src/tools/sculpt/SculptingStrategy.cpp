#include "tools/sculpt/SculptingStrategy.h"

#include <vtkDataArray.h>
#include <vtkNew.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyDataNormals.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace {

/// Moves each painted point along its point normal.
class NormalDisplacementStrategy : public ISculptingStrategy {
public:
    vtkSmartPointer<vtkPolyData> apply(vtkPolyData* mesh, const Brush& brush) override
    {
        if (!mesh || mesh->GetNumberOfPoints() == 0 || brush.size <= 0.0f)
            return nullptr;
        vtkNew<vtkPolyDataNormals> normals;
        normals->SetInputData(mesh);
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        normals->SplittingOff(); // keeps the point ids of the painted regions
        normals->ConsistencyOn();
        normals->Update();
        vtkDataArray* n = normals->GetOutput()->GetPointData()->GetNormals();
        if (!n || n->GetNumberOfTuples() != mesh->GetNumberOfPoints())
            return nullptr;

        std::unordered_map<vtkIdType, double> weights;
        for (const Brush::Region& region : brush.regions) {
            for (vtkIdType id : region.vertexIds) {
                if (id < 0 || id >= mesh->GetNumberOfPoints())
                    continue;
                const double* p = mesh->GetPoint(id);
                const double d = std::sqrt((p[0] - region.centroid[0]) * (p[0] - region.centroid[0])
                    + (p[1] - region.centroid[1]) * (p[1] - region.centroid[1])
                    + (p[2] - region.centroid[2]) * (p[2] - region.centroid[2]));
                const double w = brush.parametricFalloff(d / brush.size, brush.x1, brush.x2, brush.k);
                double& stored = weights[id];
                stored = std::max(stored, w);
            }
        }

        auto result = vtkSmartPointer<vtkPolyData>::New();
        result->DeepCopy(mesh);
        vtkPoints* points = result->GetPoints();
        for (const auto& [id, w] : weights) {
            double p[3];
            double nn[3];
            points->GetPoint(id, p);
            n->GetTuple(id, nn);
            for (int c = 0; c < 3; ++c)
                p[c] += brush.strength * w * nn[c];
            points->SetPoint(id, p);
        }
        points->Modified();
        return result;
    }
};

} // namespace

std::unique_ptr<ISculptingStrategy> createSculptingStrategy(int kind)
{
    switch (kind) {
    case SculptStrategyKind::Standard:
    case SculptStrategyKind::Splint:
    case SculptStrategyKind::Insoles:
        return std::make_unique<NormalDisplacementStrategy>();
    default:
        return nullptr;
    }
}
