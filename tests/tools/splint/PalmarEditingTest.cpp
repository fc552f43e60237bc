#include "tools/splint/PalmarCutMaskOverlay.h"
#include "tools/splint/geometry/PalmarHandleCurve.h"

#include "scene/Mesh.h"
#include "support/MeshFactory.h"
#include "tools/splint/PalmarTestHand.h"

#include <vtkCellLocator.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// The distance from `p` to the surface `locator` was built on.
double distanceToSurface(vtkCellLocator* locator, std::array<double, 3> p)
{
    double q[3];
    vtkIdType cellId = -1;
    int subId = 0;
    double d2 = 0.0;
    locator->FindClosestPoint(p.data(), q, cellId, subId, d2);
    return std::sqrt(d2);
}

} // namespace

TEST(PalmarHandleCurve, CurveLiesOnTheSurfaceThroughTheHandles)
{
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(60);
    // Six handles around the rim, a little off the surface.
    std::vector<std::array<double, 3>> handles;
    for (int k = 0; k < 6; ++k) {
        const double a = 2.0 * M_PI * k / 6.0;
        handles.push_back({92.0 * std::cos(a), 47.0 * std::sin(a), 2.0});
    }
    const auto curve = splint::sampleHandleCurve(hand, handles);
    ASSERT_GE(curve.size(), 390u);
    EXPECT_LE(curve.size(), 401u);

    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(hand);
    locator->BuildLocator();
    double worst = 0.0;
    for (const auto& p : curve)
        worst = std::max(worst, distanceToSurface(locator, p));
    EXPECT_LT(worst, 0.5) << "pulled onto the surface";
    // Each handle's closest surface point is on the curve.
    for (auto h : handles) {
        double q[3];
        vtkIdType cellId = -1;
        int subId = 0;
        double d2 = 0.0;
        locator->FindClosestPoint(h.data(), q, cellId, subId, d2);
        double best = 1e9;
        for (const auto& p : curve)
            best = std::min(best, std::hypot(p[0] - q[0], p[1] - q[1], p[2] - q[2]));
        EXPECT_LT(best, 1e-9);
    }

    EXPECT_TRUE(splint::sampleHandleCurve(hand, {handles[0], handles[1]}).empty());
    EXPECT_TRUE(splint::sampleHandleCurve(vtkSmartPointer<vtkPolyData>::New(), handles).empty());
}

// Handles round a fingertip, on its sides and its end a little above the far
// face: the spline's chord runs inside each corner, nearer the far face than
// the faces the handles lie on. The curve stays on the sides and the end; it
// fell onto the far face there, and the cut along it kept a sliver of that
// face at each corner, narrower than any wall. (The loop closes across the
// finger, through it; that stretch is not judged.)
TEST(PalmarHandleCurve, RoundAFingertipTheCurveKeepsOffTheFarFace)
{
    const testsupport::MeshFactory::HandParams p;
    vtkSmartPointer<vtkPolyData> hand = testsupport::MeshFactory::handWithFingers(p);
    const double left = p.fingerCentreX(2) - p.fingerWidthMm / 2.0;
    const double right = p.fingerCentreX(2) + p.fingerWidthMm / 2.0;
    const double farFace = -p.thicknessMm / 2.0;
    const double y = farFace + 2.5;
    const std::vector<std::array<double, 3>> handles {{left, y, 45.0}, {left, y, 15.0},
        {p.fingerCentreX(2), y, 0.0}, {right, y, 15.0}, {right, y, 45.0}};
    const auto curve = splint::sampleHandleCurve(hand, handles);
    ASSERT_GE(curve.size(), 390u);
    int onFarFace = 0;
    double worst = 0.0;
    auto locator = vtkSmartPointer<vtkCellLocator>::New();
    locator->SetDataSet(hand);
    locator->BuildLocator();
    for (const auto& c : curve) {
        if (c[2] > 30.0)
            continue;
        onFarFace += c[1] < farFace + 0.5 ? 1 : 0;
        worst = std::max(worst, distanceToSurface(locator, c));
    }
    EXPECT_EQ(onFarFace, 0) << "samples on the far face, under half a millimetre from it";
    EXPECT_LT(worst, 0.5) << "pulled onto the surface";
}

TEST(PalmarCutMaskOverlay, InstallUpdateRestore)
{
    vtkSmartPointer<vtkPolyData> hand = splinttest::flatHand(20);
    auto own = vtkSmartPointer<vtkFloatArray>::New();
    own->SetName("Curvature");
    own->SetNumberOfTuples(hand->GetNumberOfPoints());
    own->FillValue(3.0f);
    hand->GetPointData()->SetScalars(own);
    Mesh mesh(hand);
    mesh.mapper->ScalarVisibilityOff();
    mesh.mapper->SetScalarRange(2.0, 5.0);
    vtkScalarsToColors* ownTable = mesh.mapper->GetLookupTable();

    PalmarCutMaskOverlay overlay;
    overlay.restore(mesh); // not installed: nothing
    EXPECT_TRUE(hand->GetPointData()->GetArray("Curvature"));

    overlay.install(mesh);
    overlay.install(mesh); // the first saved state is kept
    auto* mask = vtkFloatArray::SafeDownCast(hand->GetPointData()->GetArray("PalmarCutMask"));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetNumberOfTuples(), hand->GetNumberOfPoints());
    EXPECT_STREQ(hand->GetPointData()->GetScalars()->GetName(), "PalmarCutMask");
    EXPECT_TRUE(mesh.mapper->GetScalarVisibility());
    auto* table = vtkLookupTable::SafeDownCast(mesh.mapper->GetLookupTable());
    ASSERT_TRUE(table);
    double keep[4];
    table->GetTableValue(0, keep);
    EXPECT_DOUBLE_EQ(keep[2], 1.0);

    std::vector<double> values(static_cast<size_t>(hand->GetNumberOfPoints()), 1.0);
    values[0] = 0.0;
    overlay.update(mesh, values);
    EXPECT_FLOAT_EQ(mask->GetValue(0), 0.0f);
    EXPECT_FLOAT_EQ(mask->GetValue(1), 1.0f);
    overlay.update(mesh, {0.5}); // wrong count: ignored
    EXPECT_FLOAT_EQ(mask->GetValue(0), 0.0f);

    overlay.restore(mesh);
    EXPECT_FALSE(hand->GetPointData()->GetArray("PalmarCutMask"));
    EXPECT_STREQ(hand->GetPointData()->GetScalars()->GetName(), "Curvature");
    EXPECT_FALSE(mesh.mapper->GetScalarVisibility());
    EXPECT_EQ(mesh.mapper->GetLookupTable(), ownTable);
    EXPECT_DOUBLE_EQ(mesh.mapper->GetScalarRange()[1], 5.0);
    EXPECT_FALSE(overlay.installed());
}
