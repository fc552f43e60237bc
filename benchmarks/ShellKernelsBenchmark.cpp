#include "BenchmarkInputs.h"
#include "CgalReference.h"
#include "scene/MeetingTriangles.h"
#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/geom/FieldRefinement.h"
#include "tools/hsd/geometry/PatternCuttingService.h"
#include "tools/hsd/geometry/PatternField.h"
#include "tools/volume/BooleanMeshOps.h"
#include "tools/volume/VolumeBuilder.h"
#include "tools/volume/VolumeShell.h"

#include <benchmark/benchmark.h>

#include <vtkCellArray.h>
#include <vtkLinearExtrusionFilter.h>
#include <vtkPolyData.h>
#include <vtkPolyDataNormals.h>
#include <vtkSphereSource.h>
#include <vtkTransform.h>
#include <vtkTransformPolyDataFilter.h>
#include <vtkTriangle.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <numbers>

namespace {

/// Open hemispherical helmet shell of radius 80 mm, about 600k triangles.
vtkSmartPointer<vtkPolyData> helmetShell()
{
    auto sphere = vtkSmartPointer<vtkSphereSource>::New();
    sphere->SetRadius(80.0);
    sphere->SetThetaResolution(780);
    sphere->SetPhiResolution(390);
    sphere->SetEndPhi(90.0);
    sphere->Update();
    return sphere->GetOutput();
}

/// About `count` openings spread evenly over the upper hemisphere (a golden-angle spiral).
std::vector<PatternPoint> ventOpenings(int count)
{
    std::vector<PatternPoint> points;
    const double golden = std::numbers::pi * (3.0 - std::sqrt(5.0));
    for (int i = 0; i < count; ++i) {
        const double z = 0.05 + 0.9 * (i + 0.5) / count;
        const double r = std::sqrt(1.0 - z * z), a = golden * i;
        const std::array<double, 3> n {r * std::cos(a), r * std::sin(a), z};
        points.push_back({{80.0 * n[0], 80.0 * n[1], 80.0 * n[2]}, n, -1.0});
    }
    return points;
}

// The hole tool's cut: ~800 adaptive-circle openings of radius 2 mm in a 600k-triangle shell.
void BM_PatternCut(benchmark::State& state)
{
    const auto shell = helmetShell();
    const auto openings = ventOpenings(800);
    for (auto _ : state) {
        auto out = PatternCuttingService().cut(
            shell, openings, 2.0, 2.0, 0.0, PatternShape::AdaptiveCircle, {}, nullptr);
        benchmark::DoNotOptimize(out.Get());
    }
    state.SetItemsProcessed(state.iterations() * shell->GetNumberOfPolys());
}
BENCHMARK(BM_PatternCut)->Unit(benchmark::kMillisecond)->UseRealTime();

// The refinement alone, with the pattern cut's field and features, serial and on 8 threads.
void BM_ClipMeshByField(benchmark::State& state)
{
    const auto shell = helmetShell();
    const auto openings = ventOpenings(800);
    const hsd_detail::PatternField pattern(openings, 2.0, 2.0, PatternShape::AdaptiveCircle);
    std::vector<FieldFeature> features;
    for (const auto& o : pattern.openings())
        features.push_back({o.center, o.boundRadius});
    const auto field = [&pattern](const double* q) { return pattern.value(q); };
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto out = clipMeshByField(shell, features, field, 2, 12'000'000, 1.5, nullptr, threads);
        benchmark::DoNotOptimize(out.Get());
    }
}
BENCHMARK(BM_ClipMeshByField)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// The thickening alone, of a ~600k-triangle socket at 3 mm.
void BM_VolumeBuild(benchmark::State& state)
{
    const auto socket = testsupport::MeshFactory::openCylinder(50.0, 300.0, 512, 600);
    for (auto _ : state) {
        const auto faces = volume::pipeline::VolumeBuilder::build({.surface = socket, .thickness = 3.0});
        benchmark::DoNotOptimize(faces.outer.Get());
    }
    state.SetItemsProcessed(state.iterations() * socket->GetNumberOfPolys());
}
BENCHMARK(BM_VolumeBuild)->Unit(benchmark::kMillisecond)->UseRealTime();

// The volume tool's thickening and rim closing of a ~600k-triangle socket at 3 mm.
void BM_VolumeBuildAndCloseRim(benchmark::State& state)
{
    const auto socket = testsupport::MeshFactory::openCylinder(50.0, 300.0, 512, 600);
    for (auto _ : state) {
        const auto faces = volume::pipeline::VolumeBuilder::build({.surface = socket, .thickness = 3.0});
        auto shell = volume::pipeline::VolumeBuilder::closeRim(faces.inner, faces.outer, 32, 0, 0.55);
        benchmark::DoNotOptimize(shell.Get());
    }
    state.SetItemsProcessed(state.iterations() * socket->GetNumberOfPolys());
}
BENCHMARK(BM_VolumeBuildAndCloseRim)->Unit(benchmark::kMillisecond)->UseRealTime();

/// Pairs of the scan's triangles that cross each other (meetingTrianglePairs).
std::size_t scanCrossingPairs(vtkPolyData* scan)
{
    std::vector<std::array<double, 3>> points(static_cast<std::size_t>(scan->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < scan->GetNumberOfPoints(); ++i)
        scan->GetPoint(i, points[static_cast<std::size_t>(i)].data());
    std::vector<mesh::CornerIds> triangles;
    vtkIdType count = 0;
    const vtkIdType* ids = nullptr;
    scan->GetPolys()->InitTraversal();
    while (scan->GetPolys()->GetNextCell(count, ids))
        if (count == 3)
            triangles.push_back({ids[0], ids[1], ids[2]});
    return mesh::meetingTrianglePairs(points, triangles).size();
}

// The volume step's socket wall on a scan-like residual limb (noise along
// its normals, an oblique rim, the scanner's pose, a stray vertex, a real
// limb's triangle sizes at 245k and 981k triangles): the 3 mm wall with the
// inner face on the scan, the rim strip of 32 rows, no finish chain. The
// scan crosses itself nowhere (scan_crossing_pairs), and neither may the
// shell, as the socket's export refuses crossing faces (shell_crossing_pairs,
// by the product check, outside the timing).
void BM_SocketWall(benchmark::State& state)
{
    const vtkSmartPointer<vtkPolyData> limb = benchinputs::scanLikeLimb(static_cast<int>(state.range(0)));
    const VolumeShellSettings settings;
    vtkSmartPointer<vtkPolyData> shell;
    for (auto _ : state) {
        shell = nullptr;
        shell = buildVolumeShell(limb, settings, {}, nullptr);
        if (!shell)
            state.SkipWithError("no shell");
    }
    state.counters["input_triangles"] = static_cast<double>(limb->GetNumberOfPolys());
    state.counters["shell_triangles"] = shell ? static_cast<double>(shell->GetNumberOfCells()) : 0.0;
    state.counters["scan_crossing_pairs"] = static_cast<double>(scanCrossingPairs(limb));
    if (shell) {
        const mesh::ProductMeshCheckResult check
            = mesh::checkProductMesh(shell, {.expectedParts = 1, .refuseCrossingFaces = true});
        state.counters["shell_crossing_pairs"] = static_cast<double>(check.crossingPairs);
        state.counters["shell_passed"] = check.passed ? 1.0 : 0.0;
    }
}
BENCHMARK(BM_SocketWall)
    ->Arg(245000)
    ->Arg(981000)
    ->ArgName("triangles")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference: the plain VTK path to a wall of the same limb: point normals
// (vtkPolyDataNormals, no splitting, consistent order), every point moved 3 mm
// along its normal and the two rims joined by a side wall
// (vtkLinearExtrusionFilter, normal extrusion, capped). No cleaning, no fold
// guard, no rim strip: the wall folds where the scan's normals are noisy.
void BM_SocketWallReference_VtkExtrusion(benchmark::State& state)
{
    vtkPolyData* limb = benchinputs::scanLikeLimb(static_cast<int>(state.range(0)));
    vtkIdType cells = 0;
    for (auto _ : state) {
        auto normals = vtkSmartPointer<vtkPolyDataNormals>::New();
        normals->SetInputData(limb);
        normals->SplittingOff();
        normals->ConsistencyOn();
        normals->ComputePointNormalsOn();
        normals->ComputeCellNormalsOff();
        auto extrusion = vtkSmartPointer<vtkLinearExtrusionFilter>::New();
        extrusion->SetInputConnection(normals->GetOutputPort());
        extrusion->SetExtrusionTypeToNormalExtrusion();
        extrusion->SetScaleFactor(3.0);
        extrusion->CappingOn();
        extrusion->Update();
        cells = extrusion->GetOutput()->GetNumberOfCells();
        benchmark::DoNotOptimize(extrusion->GetOutput()->GetPoints());
    }
    state.counters["input_triangles"] = static_cast<double>(limb->GetNumberOfPolys());
    state.counters["shell_cells"] = static_cast<double>(cells);
}
BENCHMARK(BM_SocketWallReference_VtkExtrusion)
    ->Arg(245000)
    ->Arg(981000)
    ->ArgName("triangles")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

/// A closed head and four small lock-sized spheres on its surface: input 0
/// is the generated ~1M-triangle ellipsoid head, input 1 the 270k-triangle
/// scan-like head without holes (benchinputs::scanLike270k), of the same
/// half axes. Input 2 is two large closed solids instead: a 600k-triangle
/// noisy ellipsoid head and a 400k-triangle one (another noise, turned 7
/// degrees about z) moved 50 mm along its 75 mm half axis, so that each
/// overlaps the other over about a third of its surface.
struct ComposeFixture {
    vtkSmartPointer<vtkPolyData> shell;
    std::vector<vtkSmartPointer<vtkPolyData>> parts;

    std::vector<vtkPolyData*> additions() const
    {
        std::vector<vtkPolyData*> out;
        for (const auto& part : parts)
            out.push_back(part);
        return out;
    }
};

const ComposeFixture& composeFixture(int input)
{
    static std::map<int, ComposeFixture> built;
    ComposeFixture& f = built[input];
    if (!f.shell && input == 2) {
        f.shell = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 600000, .noiseMm = 0.1});
        auto other
            = testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 400000, .noiseMm = 0.1, .seed = 7});
        auto move = vtkSmartPointer<vtkTransform>::New();
        move->Translate(50.0, 0.0, 0.0);
        move->RotateZ(7.0);
        auto moved = vtkSmartPointer<vtkTransformPolyDataFilter>::New();
        moved->SetInputData(other);
        moved->SetTransform(move);
        moved->Update();
        f.parts.push_back(moved->GetOutput());
    }
    if (!f.shell) {
        f.shell = input == 0 ? testsupport::MeshFactory::ellipsoidHead({.targetTriangles = 1000000})
                             : vtkSmartPointer<vtkPolyData>(benchinputs::scanLike270k(0));
        for (int i = 0; i < 4; ++i) {
            auto part = vtkSmartPointer<vtkSphereSource>::New();
            const double a = i * std::numbers::pi / 2.0;
            part->SetCenter(75.0 * std::cos(a), 90.0 * std::sin(a), 0.0);
            part->SetRadius(6.0);
            part->SetThetaResolution(40);
            part->SetPhiResolution(20);
            part->Update();
            f.parts.push_back(part->GetOutput());
        }
    }
    return f;
}

// Uniting four small lock-sized solids with a closed head (see composeFixture).
void BM_ComposeSolids(benchmark::State& state)
{
    const ComposeFixture& f = composeFixture(static_cast<int>(state.range(0)));
    const std::vector<vtkPolyData*> additions = f.additions();
    for (auto _ : state) {
        auto out = volume::composeSolids(f.shell, nullptr, additions);
        if (!out)
            state.SkipWithError("no union");
        benchmark::DoNotOptimize(out.Get());
    }
    state.counters["input_triangles"] = static_cast<double>(f.shell->GetNumberOfPolys());
}
BENCHMARK(BM_ComposeSolids)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("input")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Reference: CGAL's corefine_and_compute_union of the same shell with each
// part in turn, on Surface_meshes converted beforehand (conversion and
// copies not timed). Stops with an error unless composeSolids gives the same
// surface: the same triangles, corners within 1e-9 mm, once the union's
// faces of zero area are set aside (on input 2 up to one in 10,000 may
// differ; the counter says how many do). Where an edge of a part runs in the
// plane of the head's faces, the rounded intersection points can land on a
// corner already there, and CGAL's union keeps the faces between them with
// two corners at one point; composeSolids' tidy step collapses those edges
// and drops the faces (16 of them on the generated head).
void BM_ComposeSolidsReference_Cgal(benchmark::State& state)
{
    const ComposeFixture& f = composeFixture(static_cast<int>(state.range(0)));
    const cgalreference::CgalSurface shell(f.shell);
    std::vector<cgalreference::CgalSurface> parts;
    for (const auto& part : f.parts)
        parts.emplace_back(part);
    {
        cgalreference::CgalSurface united(shell);
        std::vector<cgalreference::CgalSurface> operands(parts);
        for (auto& operand : operands)
            united.uniteWith(operand);
        const auto ours = volume::composeSolids(f.shell, nullptr, f.additions());
        // The lazily exact intersection points of the corefinement round to
        // doubles that may differ in the last bits between one call over
        // several parts and one call per part; 1e-9 mm is far above that.
        auto theirs = testsupport::sortedTriangles(united.toPolyData(), 1e-9);
        std::erase_if(theirs, [](const std::array<double, 9>& t) {
            return vtkTriangle::TriangleArea(t.data(), t.data() + 3, t.data() + 6) == 0.0;
        });
        if (!ours) {
            state.SkipWithError("composeSolids made no union");
            return;
        }
        // On the two large solids the tidy step also collapses a few edges
        // of the intersection curve shorter than its merge distance (4 of our
        // triangles for 8 of CGAL's): there a handful may differ.
        const auto mine = testsupport::sortedTriangles(ours, 1e-9);
        std::vector<std::array<double, 9>> onlyOne;
        std::set_symmetric_difference(
            mine.begin(), mine.end(), theirs.begin(), theirs.end(), std::back_inserter(onlyOne));
        state.counters["differing_triangles"] = static_cast<double>(onlyOne.size());
        const double allowed = state.range(0) == 2 ? 1e-4 * static_cast<double>(theirs.size()) : 0.0;
        if (static_cast<double>(onlyOne.size()) > allowed) {
            state.SkipWithError("composeSolids and the CGAL union differ");
            return;
        }
    }
    for (auto _ : state) {
        state.PauseTiming();
        cgalreference::CgalSurface result(shell);
        std::vector<cgalreference::CgalSurface> operands(parts);
        state.ResumeTiming();
        for (auto& operand : operands)
            benchmark::DoNotOptimize(result.uniteWith(operand));
        benchmark::DoNotOptimize(result.faceCount());
    }
    state.counters["input_triangles"] = static_cast<double>(f.shell->GetNumberOfPolys());
}
BENCHMARK(BM_ComposeSolidsReference_Cgal)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("input")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
