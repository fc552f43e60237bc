// Mirror images and the deviation field on an ellipsoid head symmetric about
// x = 0, with and without a 5 mm dent on its right side.

#include "tools/cranial/SymmetryDistanceField.h"

#include "support/DentedHead.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <limits>

#include <vtkFloatArray.h>
#include <vtkMassProperties.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

using cranial::SymmetryVec3;
using testsupport::MeshFactory;

// Default ellipsoid radii with a fixed triangle target; the 0.3 tolerances in the deviation test
// depend on how fine this faceting is, so a coarser mesh would need wider ones.
vtkSmartPointer<vtkPolyData> head()
{
    MeshFactory::EllipsoidParams p;
    p.targetTriangles = 40000;
    return MeshFactory::ellipsoidHead(p);
}

// The dent is cut into the mesh in place. Its depth of 5 mm is what the deviation test later finds
// as -5 on the dented side and +5 on the opposite one.
vtkSmartPointer<vtkPolyData> dentedHead()
{
    auto mesh = head();
    testsupport::dentRightSide(mesh, 5.0);
    return mesh;
}

// Linear scan for the vertex closest to (x, y, z), so callers can give a rough position on the
// surface. When the array is missing or holds no floats the result is 1e9, which fails every
// tolerance check here instead of passing as a zero deviation.
float deviationNearest(vtkPolyData* mesh, double x, double y, double z)
{
    vtkIdType best = 0;
    double bestD = 1e30;
    for (vtkIdType i = 0; i < mesh->GetNumberOfPoints(); ++i) {
        double p[3];
        mesh->GetPoint(i, p);
        const double d = std::hypot(p[0] - x, p[1] - y, p[2] - z);
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    auto* values = vtkFloatArray::SafeDownCast(mesh->GetPointData()->GetArray(cranial::kCranialSymmetryArray));
    return values ? values->GetValue(best) : 1e9f;
}

TEST(SymmetryDistanceFieldTest, MirrorImageIsTheReflectedSurfaceFacingOutward)
{
    const auto mesh = MeshFactory::cube(40.0, 2);
    // The normal has length 2 on purpose: the expected result, x' = 2 * 30 - x = 60 - x with y
    // unchanged, comes out only if the normal's length does not scale the reflection.
    const auto mirror = cranial::mirrorPolyDataAcrossPlane(mesh, {30.0, 0.0, 0.0}, {2.0, 0.0, 0.0});
    ASSERT_TRUE(mirror);
    ASSERT_EQ(mirror->GetNumberOfPoints(), mesh->GetNumberOfPoints());
    double p[3];
    double q[3];
    mesh->GetPoint(0, p);
    mirror->GetPoint(0, q);
    EXPECT_NEAR(q[0], 60.0 - p[0], 1e-9);
    EXPECT_NEAR(q[1], p[1], 1e-9);
    // Reversed cells keep the enclosed volume positive (outward orientation).
    auto mass = vtkSmartPointer<vtkMassProperties>::New();
    mass->SetInputData(mirror);
    mass->Update();
    EXPECT_NEAR(mass->GetVolume(), 64000.0, 1.0);
    cranial::SymmetryDistanceField field;
    field.setSurfaces(mirror, nullptr, nullptr);
    // The cube's centre (0, 0, 0) is mirrored to (60, 0, 0), 20 mm from each face of the 40 mm
    // cube. The negative sign also depends on the facing of the cells: inward normals would give
    // +20.
    const double inside[3] = {60.0, 0.0, 0.0};
    EXPECT_NEAR(field.evaluate(inside), -20.0, 1e-6);

    EXPECT_FALSE(cranial::mirrorPolyDataAcrossPlane(nullptr, {0, 0, 0}, {1, 0, 0}));
}

// A plane that is no plane gives no mirror image rather than one of NaN points.
TEST(SymmetryDistanceFieldTest, MirrorRefusesPlanesThatAreNotFiniteOrHaveNoNormal)
{
    const auto mesh = MeshFactory::cube(40.0, 2);
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The tiny normal is finite and not zero, so it is refused only by a lower limit on the
    // length. In the overflow case each component is finite, but 1e300 squared is not, so checking
    // the components alone would let it through.
    const struct {
        const char* name;
        cranial::SymmetryVec3 origin;
        cranial::SymmetryVec3 normal;
    } planes[] = {
        {"zero normal", {0, 0, 0}, {0, 0, 0}},
        {"tiny normal", {0, 0, 0}, {0, 0, 1e-13}},
        {"NaN normal", {0, 0, 0}, {nan, 0, 1}},
        {"infinite normal", {0, 0, 0}, {inf, 0, 0}},
        {"normal whose length overflows", {0, 0, 0}, {1e300, 1e300, 0}},
        {"NaN origin", {nan, 0, 0}, {1, 0, 0}},
        {"infinite origin", {0, -inf, 0}, {1, 0, 0}},
    };
    for (const auto& plane : planes) {
        SCOPED_TRACE(plane.name);
        EXPECT_FALSE(cranial::mirrorPolyDataAcrossPlane(mesh, plane.origin, plane.normal));
    }
}

TEST(SymmetryDistanceFieldTest, FieldIsTheSmallestSignedDistanceAndKeepsSurfacesOnEmptyInput)
{
    cranial::SymmetryDistanceField field;
    const double origin[3] = {0.0, 0.0, 0.0};
    EXPECT_EQ(field.evaluate(origin), 0.0); // nothing set yet
    const auto big = MeshFactory::cube(40.0, 1);
    const auto small = MeshFactory::cube(10.0, 1);
    // From the origin the two cubes give -20 and -5; the field must return the smaller value, not
    // the one nearest to zero. The null third surface takes no part.
    field.setSurfaces(big, small, nullptr);
    EXPECT_NEAR(field.evaluate(origin), -20.0, 1e-9);
    field.setSurfaces(vtkSmartPointer<vtkPolyData>::New(), nullptr, nullptr); // empty first: no change
    EXPECT_NEAR(field.evaluate(origin), -20.0, 1e-9);
    // A usable first surface replaces the whole set. Were the 40 mm cube still held, the minimum
    // would stay at -20 instead of rising to -5.
    field.setSurfaces(small, nullptr, nullptr);
    EXPECT_NEAR(field.evaluate(origin), -5.0, 1e-9);
}

TEST(SymmetryDistanceFieldTest, DeviationIsNearZeroOnASymmetricHeadAndOppositeAcrossADent)
{
    const auto symmetric = head();
    cranial::SymmetryDistanceField field;
    const SymmetryVec3 origin{0.0, 0.0, 0.0};
    const SymmetryVec3 normal{1.0, 0.0, 0.0};
    cranial::computeCranialSymmetryArray(field, symmetric,
                                         cranial::mirrorPolyDataAcrossPlane(symmetric, origin, normal), nullptr, nullptr);
    auto* values = vtkFloatArray::SafeDownCast(symmetric->GetPointData()->GetArray(cranial::kCranialSymmetryArray));
    ASSERT_TRUE(values);
    ASSERT_EQ(values->GetNumberOfTuples(), symmetric->GetNumberOfPoints());
    double largest = 0.0;
    for (vtkIdType i = 0; i < values->GetNumberOfTuples(); ++i)
        largest = std::max(largest, std::abs(static_cast<double>(values->GetValue(i))));
    EXPECT_LT(largest, 0.3); // facet-to-vertex gaps of a 40k-triangle ellipsoid
    EXPECT_EQ(symmetric->GetPointData()->GetScalars(), nullptr); // active scalars untouched

    // The same field object is used again, so the second call must drop the first head's mirror
    // image. It still holds the dented head's mirror afterwards, which lets the loop below
    // evaluate each vertex directly and compare it with the stored value.
    const auto dented = dentedHead();
    cranial::computeCranialSymmetryArray(field, dented, cranial::mirrorPolyDataAcrossPlane(dented, origin, normal),
                                         nullptr, nullptr);
    // The parallel evaluation gives the serial values (a vertex lying on a
    // surface may get either sign of a zero distance).
    auto* dentValues = vtkFloatArray::SafeDownCast(dented->GetPointData()->GetArray(cranial::kCranialSymmetryArray));
    ASSERT_TRUE(dentValues);
    for (vtkIdType i = 0; i < dented->GetNumberOfPoints(); ++i) {
        double p[3];
        dented->GetPoint(i, p);
        ASSERT_NEAR(dentValues->GetValue(i), field.evaluate(p), 1e-5) << "vertex " << i;
    }
    // The mirrored left side lies at x = 75 on the right, so the bottom of the dent at x = 70 is 5
    // mm inside it: -5. On the left, the vertex at x = -75 stands 5 mm outside the mirrored dent:
    // +5. The point at y = 90 lies on the mirror plane, away from the dent, and stays near 0.
    EXPECT_NEAR(deviationNearest(dented, 70.0, 0.0, 0.0), -5.0, 0.4);
    EXPECT_NEAR(deviationNearest(dented, -75.0, 0.0, 0.0), 5.0, 0.4);
    EXPECT_NEAR(deviationNearest(dented, 0.0, 90.0, 0.0), 0.0, 0.3);
}

} // namespace
