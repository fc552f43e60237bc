#include "support/SyntheticHead.h"
#include "support/MeshMeasures.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkCellArrayIterator.h>
#include <vtkCutter.h>
#include <vtkFeatureEdges.h>
#include <vtkNew.h>
#include <vtkPlane.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using testsupport::SyntheticHead;

namespace {

/// The section of the mesh at height z: its points and the total length of its segments.
struct Section {
    vtkSmartPointer<vtkPolyData> lines;
    double lengthMm = 0.0;
};

Section cutAt(vtkPolyData* mesh, double z)
{
    vtkNew<vtkPlane> plane;
    plane->SetOrigin(0, 0, z);
    plane->SetNormal(0, 0, 1);
    vtkNew<vtkCutter> cutter;
    cutter->SetInputData(mesh);
    cutter->SetCutFunction(plane);
    cutter->Update();
    Section s;
    s.lines = cutter->GetOutput();
    auto it = vtk::TakeSmartPointer(s.lines->GetLines()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        for (vtkIdType i = 1; i < n; ++i) {
            const double* a = s.lines->GetPoint(ids[i - 1]);
            double b[3];
            s.lines->GetPoint(ids[i], b);
            s.lengthMm += std::hypot(b[0] - a[0], b[1] - a[1]);
        }
    }
    return s;
}

double widthAlong(vtkPolyData* points, double degrees)
{
    const double wx = std::cos(degrees * std::numbers::pi / 180.0);
    const double wy = std::sin(degrees * std::numbers::pi / 180.0);
    double lo = 1e30, hi = -1e30;
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        const double* p = points->GetPoint(i);
        lo = std::min(lo, p[0] * wx + p[1] * wy);
        hi = std::max(hi, p[0] * wx + p[1] * wy);
    }
    return hi - lo;
}

} // namespace

// The mesh is what the end-to-end tests rely on: ~300k triangles, one
// manifold piece with two holes (neck and crown), and sections that match
// the closed forms. The facets lie inside the smooth skull by their sagitta
// (~0.002 mm for 0.9 mm facets), so 0.02 mm bounds the mesh against the
// closed forms; the two perimeter formulas agree to far below that.
TEST(SyntheticHead, MeshHasTwoHolesAndSectionsOfTheClosedForms)
{
    for (const auto& params : {SyntheticHead::brachycephalic(), SyntheticHead::plagiocephalic()}) {
        SCOPED_TRACE(params.skew);
        const SyntheticHead head(params);
        vtkPolyData* mesh = head.mesh();
        EXPECT_NEAR(mesh->GetNumberOfPolys(), 300000, 300000 * 0.03);

        vtkNew<vtkFeatureEdges> edges;
        edges->SetInputData(mesh);
        edges->BoundaryEdgesOn();
        edges->NonManifoldEdgesOn();
        edges->FeatureEdgesOff();
        edges->ManifoldEdgesOff();
        edges->Update();
        vtkNew<vtkPolyDataConnectivityFilter> loops;
        loops->SetInputConnection(edges->GetOutputPort());
        loops->SetExtractionModeToAllRegions();
        loops->Update();
        EXPECT_EQ(loops->GetNumberOfExtractedRegions(), 2) << "neck opening and crown gap";

        for (double z : {0.0, 20.0, 45.0, 70.0, -20.0}) {
            SCOPED_TRACE(z);
            const Section section = cutAt(mesh, z);
            ASSERT_GT(section.lines->GetNumberOfPoints(), 100);
            EXPECT_NEAR(section.lengthMm, head.perimeterMm(z), 0.02);
            for (double degrees : {0.0, 60.0, 90.0, 120.0})
                EXPECT_NEAR(widthAlong(section.lines, degrees), head.widthMm(z, degrees), 0.02) << degrees;
        }
        // Chords through the centre: AP along y, ML along x.
        const double widest = params.centreHeightMm;
        EXPECT_NEAR(head.apMm(widest), 2.0 * params.halfLengthMm, 1e-9);
        if (params.skew == 0.0) {
            EXPECT_NEAR(head.mlMm(widest), 2.0 * params.halfWidthMm, 1e-9);
            EXPECT_NEAR(head.perimeterMm(widest),
                testsupport::ellipsePerimeter(params.halfWidthMm, params.halfLengthMm), 1e-6);
        }
    }
}

// The landmarks sit on the skull in the plane z = 0 with the ears opposite
// each other about the origin; the scanner pose is a rigid motion.
TEST(SyntheticHead, LandmarksDefineTheHeadFrameAndThePoseIsRigid)
{
    const SyntheticHead head(SyntheticHead::plagiocephalic());
    const auto& p = head.params();
    for (const auto& lm : {head.leftEar(), head.rightEar(), head.orbitale()}) {
        const double qy = lm[1] - p.skew * lm[0];
        const double qz = lm[2] - p.centreHeightMm;
        const double f = lm[0] * lm[0] / (p.halfWidthMm * p.halfWidthMm)
            + qy * qy / (p.halfLengthMm * p.halfLengthMm) + qz * qz / (p.halfHeightMm * p.halfHeightMm);
        EXPECT_NEAR(f, 1.0, 1e-12);
        EXPECT_EQ(lm[2], 0.0);
    }
    EXPECT_EQ(head.leftEar()[0], -head.rightEar()[0]);
    EXPECT_EQ(head.leftEar()[1], -head.rightEar()[1]);

    const auto a = head.toScan(head.rightEar());
    const auto b = head.toScan(head.orbitale());
    const double before
        = std::hypot(head.rightEar()[0] - head.orbitale()[0], head.rightEar()[1] - head.orbitale()[1]);
    EXPECT_NEAR(std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]), before, 1e-9);
}
