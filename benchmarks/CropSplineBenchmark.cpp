#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/MeshFactory.h"
#include "tools/crop/CropSpline.h"

#include <benchmark/benchmark.h>

#include <vtkCamera.h>
#include <vtkGenericOpenGLRenderWindow.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

/// A limb-like tube of 1M triangles (radius 50 mm, 400 mm long) as the scan.
struct LimbScene {
    LimbScene()
    {
        module.getMeshHandler()->setMesh("default", Mesh(testsupport::MeshFactory::openCylinder(50.0, 400.0, 1000, 500)));
        window->SetReadyForRendering(false); // no GL context: world/display conversion only
        window->SetSize(800, 800);
        window->AddRenderer(renderer);
        renderer->GetActiveCamera()->SetFocalPoint(0, 0, 200);
        renderer->GetActiveCamera()->SetPosition(400, 0, 200);
        renderer->GetActiveCamera()->SetViewUp(0, 0, 1);
        renderer->ResetCameraClippingRange();
        spline.setRenderer(renderer);
    }
    /// Ten control points around the limb at mid height, slightly off the surface.
    static vtkSmartPointer<vtkPoints> loop(double lift)
    {
        auto points = vtkSmartPointer<vtkPoints>::New();
        for (int i = 0; i < 10; ++i) {
            const double a = 2.0 * M_PI * i / 10.0;
            points->InsertNextPoint((50.0 + lift) * std::cos(a), (50.0 + lift) * std::sin(a), 200.0 + 15.0 * std::sin(2 * a));
        }
        return points;
    }

    MeshModule module;
    vtkNew<vtkRenderer> renderer;
    vtkNew<vtkGenericOpenGLRenderWindow> window;
    CropSpline spline{nullptr, nullptr, &module};
};

LimbScene& scene()
{
    static LimbScene s;
    return s;
}

/// A marker edit: 400 samples through 10 control points, draped and relaxed
/// with the cached locator (built once, before the timing).
void BM_CropSplineSetControlPoints1M(benchmark::State& state)
{
    LimbScene& s = scene();
    s.spline.setControlPoints(LimbScene::loop(2.0)); // builds the locator
    double lift = 2.0;
    for (auto _ : state) {
        lift = lift == 2.0 ? 3.0 : 2.0;
        s.spline.setControlPoints(LimbScene::loop(lift));
        benchmark::DoNotOptimize(s.spline.curve()->GetPoints());
    }
}
BENCHMARK(BM_CropSplineSetControlPoints1M)->Unit(benchmark::kMillisecond);

/// One pointer move of a segment drag: the stretch moves and is re-draped.
void BM_CropSplineUpdateSegmentDrag1M(benchmark::State& state)
{
    LimbScene& s = scene();
    s.spline.setControlPoints(LimbScene::loop(2.0));
    const auto& anchors = s.spline.anchorSamples();
    // Grab the sample facing the camera between the first two anchors.
    const vtkIdType i = (anchors[0] + anchors[1]) / 2;
    double p[3];
    s.spline.curve()->GetPoint(i, p);
    s.renderer->SetWorldPoint(p[0], p[1], p[2], 1.0);
    s.renderer->WorldToDisplay();
    const double* d = s.renderer->GetDisplayPoint();
    CropSpline::Point grabbed{};
    if (!s.spline.beginSegmentDrag(s.renderer, d[0], d[1], 10.0, grabbed)) {
        state.SkipWithError("no segment under the pointer");
        return;
    }
    double dz = 0.0;
    for (auto _ : state) {
        dz = dz == 3.0 ? 4.0 : 3.0;
        s.spline.updateSegmentDrag({0.0, 0.0, dz});
    }
    s.spline.cancelSegmentDrag();
}
BENCHMARK(BM_CropSplineUpdateSegmentDrag1M)->Unit(benchmark::kMillisecond);

} // namespace
