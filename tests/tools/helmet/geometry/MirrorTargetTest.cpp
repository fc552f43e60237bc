#include "tools/helmet/geometry/MirrorTarget.h"

#include <gtest/gtest.h>

#include <vtkCellData.h>
#include <vtkDoubleArray.h>
#include <vtkLinearSubdivisionFilter.h>
#include <vtkPlatonicSolidSource.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSphereSource.h>

#include <cmath>
#include <limits>

namespace {

/// A sphere whose tessellation is its own mirror image across x = 0.
vtkSmartPointer<vtkPolyData> symmetricSphere()
{
    auto source = vtkSmartPointer<vtkSphereSource>::New();
    source->SetRadius(60.0);
    source->SetThetaResolution(48);
    source->SetPhiResolution(32);
    source->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(source->GetOutput());
    mesh->GetPointData()->Initialize();
    return mesh;
}

/// An evenly triangulated ellipsoid head (75 × 90 × 70 mm half axes,
/// subdivided icosahedron, wound inwards as the source makes it, which the
/// side choice must not depend on) fuller on the +x side: x stretched by 15 % where x > 0.
vtkSmartPointer<vtkPolyData> lopsidedHead()
{
    auto ico = vtkSmartPointer<vtkPlatonicSolidSource>::New();
    ico->SetSolidTypeToIcosahedron();
    auto subdivide = vtkSmartPointer<vtkLinearSubdivisionFilter>::New();
    subdivide->SetInputConnection(ico->GetOutputPort());
    subdivide->SetNumberOfSubdivisions(4);
    subdivide->Update();
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->DeepCopy(subdivide->GetOutput());
    mesh->GetPointData()->Initialize();
    mesh->GetCellData()->Initialize();
    vtkPoints* points = mesh->GetPoints();
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i) {
        double p[3];
        points->GetPoint(i, p);
        const double len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        const double x = 75.0 * p[0] / len;
        points->SetPoint(i, x > 0.0 ? 1.15 * x : x, 90.0 * p[1] / len, 70.0 * p[2] / len);
    }
    return mesh;
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

const std::string kLowDominance = "Dusuk unilateral dominance — bilateral asimetri riski, mirror distorsiyon yapabilir.";
const std::string kCvai = "CVAI > %15 asiri asimetri — hybrid akisa dusulmesi onerilir.";

TEST(MirrorTargetTest, FullerSideIsKeptAndMirrored)
{
    auto head = lopsidedHead();
    const MirrorTargetResult r = MirrorStrategy::generate(head, {0, 0, 0}, {0, 0, 0}, {}, 15.0);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.keptPositiveSide, 1); // zero normal acts as (1, 0, 0)
    EXPECT_GT(r.dominance, 0.9);
    EXPECT_FALSE(r.lowDominance);
    EXPECT_TRUE(r.watertight);
    EXPECT_DOUBLE_EQ(r.confidence, r.dominance);
    EXPECT_TRUE(r.warnings.empty()); // CVAI exactly 15 gives no warning
    double b[6];
    r.mesh->GetBounds(b);
    EXPECT_NEAR(b[1], 1.15 * 75.0, 0.5);
    EXPECT_NEAR(-b[0], b[1], 0.5);
    EXPECT_LT(r.seamMirrorErrorMm, 0.5);
    ASSERT_NE(r.mesh->GetPointData()->GetNormals(), nullptr);

    // Flipping the plane normal keeps the same physical half.
    const MirrorTargetResult flipped = MirrorStrategy::generate(head, {0, 0, 0}, {-1, 0, 0}, {}, 15.1);
    ASSERT_TRUE(flipped.ok);
    EXPECT_EQ(flipped.keptPositiveSide, 0);
    EXPECT_TRUE(contains(flipped.warnings, kCvai));
}

TEST(MirrorTargetTest, SymmetricHeadHasNoDominance)
{
    auto head = symmetricSphere();
    double dominance = -1.0;
    EXPECT_TRUE(measureUnilateralDominance(head, {0, 0, 0}, {1, 0, 0}, dominance));
    EXPECT_LT(dominance, 0.01);
    const MirrorTargetResult r = MirrorStrategy::generate(head, {0, 0, 0}, {1, 0, 0}, {}, 0.0);
    ASSERT_TRUE(r.ok);
    EXPECT_TRUE(r.lowDominance);
    EXPECT_TRUE(contains(r.warnings, kLowDominance));
    EXPECT_LT(r.confidence, 0.01);

    // Dominance exactly at the limit raises no warning.
    MirrorOptions atLimit;
    atLimit.minDominance = r.dominance;
    EXPECT_FALSE(contains(MirrorStrategy::generate(head, {0, 0, 0}, {1, 0, 0}, atLimit, 0.0).warnings, kLowDominance));
}

TEST(MirrorTargetTest, WeightsComeOnlyFromAFloatAreaArray)
{
    auto head = lopsidedHead();
    double plain = 0.0, weighted = 0.0;
    measureUnilateralDominance(head, {0, 0, 0}, {1, 0, 0}, plain);
    auto wrongType = vtkSmartPointer<vtkDoubleArray>::New();
    wrongType->SetName("curvatureAmixed");
    wrongType->SetNumberOfTuples(head->GetNumberOfPoints());
    wrongType->FillValue(0.0); // would zero every deficit if it were used
    head->GetPointData()->AddArray(wrongType);
    measureUnilateralDominance(head, {0, 0, 0}, {1, 0, 0}, weighted);
    EXPECT_DOUBLE_EQ(plain, weighted);
}

TEST(MirrorTargetTest, FailuresAreReportedNotThrown)
{
    const MirrorTargetResult none = MirrorStrategy::generate(nullptr, {0, 0, 0}, {1, 0, 0}, {}, 0.0);
    EXPECT_FALSE(none.ok);
    ASSERT_EQ(none.warnings.size(), 1u);
    EXPECT_EQ(none.warnings[0], "Bos mesh — mirror yapilamadi.");
    double dominance = 5.0;
    EXPECT_TRUE(measureUnilateralDominance(nullptr, {0, 0, 0}, {1, 0, 0}, dominance));
    EXPECT_EQ(dominance, 0.0);

    // The plane lies beside the head: the kept half is empty.
    auto head = symmetricSphere();
    const MirrorTargetResult missed = MirrorStrategy::generate(head, {500, 0, 0}, {1, 0, 0}, {}, 0.0);
    EXPECT_FALSE(missed.ok);
    EXPECT_FALSE(missed.mesh);
    EXPECT_TRUE(contains(missed.warnings, "Plane clip bos yarim uretti — duzlem hatasi?"));

    // A plane that is not a number is refused rather than read as the x plane.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const MirrorTargetResult badNormal = MirrorStrategy::generate(head, {0, 0, 0}, {nan, 0, 0}, {}, 0.0);
    EXPECT_FALSE(badNormal.ok);
    EXPECT_TRUE(contains(badNormal.warnings, "planeNormal: geçersiz değer (sayı değil ya da sonsuz) — işlem yapılmadı"));
    EXPECT_FALSE(MirrorStrategy::generate(head, {0, nan, 0}, {1, 0, 0}, {}, 0.0).ok);
}

} // namespace
