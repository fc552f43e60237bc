// The segment rotation gizmo's three rings: how each ring is laid out, which
// ring is emphasised, and adding to and removing from a renderer.

#include "viewport/RotationAxisRings.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkCamera.h>
#include <vtkNew.h>
#include <vtkProperty.h>
#include <vtkRenderWindow.h>
#include <vtkRenderer.h>
#include <vtkTubeFilter.h>

namespace {

/// The circle a ring's tube is built around.
vtkPolyData* circleOf(vtkActor* ring)
{
    auto* tube = vtkTubeFilter::SafeDownCast(ring->GetMapper()->GetInputAlgorithm());
    return tube ? vtkPolyData::SafeDownCast(tube->GetInput()) : nullptr;
}

const double kAxes[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

} // namespace

// The first point of a ring lies along normal x reference: the reference is
// (0, 1, 0) for an axis along X and (1, 0, 0) otherwise.
TEST(RotationAxisRingsTest, RingsAreLaidOutFromTheirReferenceVector)
{
    struct Case {
        std::array<double, 3> normal;
        std::array<double, 3> firstPoint; // centre + radius x unit(normal x reference)
    };
    const double centre[3] = {1, 2, 3};
    for (const Case& c : {Case{{1, 0, 0}, {1, 2, 5}}, Case{{0, 1, 0}, {1, 2, 1}}, Case{{0, 0, 1}, {1, 4, 3}}}) {
        vtkSmartPointer<vtkActor> ring = makeAxisRing(centre, c.normal.data(), 2.0, 0.1, 0.2, 0.3);
        vtkPolyData* circle = circleOf(ring);
        ASSERT_NE(circle, nullptr);
        EXPECT_EQ(circle->GetNumberOfPoints(), 73);
        EXPECT_EQ(circle->GetNumberOfLines(), 1);
        double p[3];
        circle->GetPoint(0, p);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(p[i], c.firstPoint[i], 1e-5) << "normal " << c.normal[0] << c.normal[1] << c.normal[2];
        auto* tube = vtkTubeFilter::SafeDownCast(ring->GetMapper()->GetInputAlgorithm());
        EXPECT_NEAR(tube->GetRadius(), 0.056, 1e-12);
        EXPECT_EQ(tube->GetNumberOfSides(), 10);
        EXPECT_DOUBLE_EQ(ring->GetProperty()->GetOpacity(), 0.9);
    }
}

TEST(RotationAxisRingsTest, HighlightEmphasisesOneRingAndDimsTheOthers)
{
    vtkNew<vtkRenderer> renderer;
    RotationAxisRings rings;
    const double centre[3] = {0, 0, 0};
    rings.addToRenderer(renderer, centre, kAxes, 5.0);
    rings.highlightAxis(1);
    EXPECT_DOUBLE_EQ(rings.ring[1]->GetProperty()->GetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(rings.ring[1]->GetProperty()->GetSpecular(), 0.8);
    for (int i : {0, 2}) {
        EXPECT_DOUBLE_EQ(rings.ring[static_cast<std::size_t>(i)]->GetProperty()->GetOpacity(), 0.35);
        EXPECT_DOUBLE_EQ(rings.ring[static_cast<std::size_t>(i)]->GetProperty()->GetSpecular(), 0.3);
    }
    rings.highlightAxis(-1);
    const double base[3][3] = {{1.0, 0.25, 0.25}, {0.25, 1.0, 0.25}, {0.25, 0.55, 1.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        vtkProperty* property = rings.ring[i]->GetProperty();
        EXPECT_DOUBLE_EQ(property->GetOpacity(), 0.9);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(property->GetColor()[k], base[i][k]);
    }
}

TEST(RotationAxisRingsTest, AddingAndRemovingKeepTheRendererClean)
{
    vtkNew<vtkRenderer> renderer;
    RotationAxisRings rings;
    const double centre[3] = {0, 0, 0};
    rings.addToRenderer(nullptr, centre, kAxes, 5.0);
    EXPECT_FALSE(rings.attached);
    rings.addToRenderer(renderer, centre, kAxes, 5.0);
    rings.addToRenderer(renderer, centre, kAxes, 6.0); // rebuilds, no duplicates
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 3);
    EXPECT_TRUE(rings.attached);
    EXPECT_EQ(rings.renderer, renderer.Get());

    rings.removeFromRenderer(nullptr);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);
    EXPECT_FALSE(rings.attached);
    EXPECT_EQ(rings.renderer, nullptr);
    EXPECT_EQ(rings.ring[0], nullptr);
    EXPECT_EQ(rings.pickAxis(10, 10, renderer), -1);
    rings.removeFromRenderer(nullptr); // nothing left: no-op
}

// The finger-ring click routing asks which ring lies under the cursor: seen
// along Z, the Z ring is a circle and the X ring an upright line through the
// centre, and empty space between them hits nothing.
TEST(RotationAxisRingsTest, PickAxisFindsTheRingUnderTheCursor)
{
    vtkNew<vtkRenderWindow> window; // gives the renderer a size; never rendered
    window->SetSize(400, 400);
    vtkNew<vtkRenderer> renderer;
    window->AddRenderer(renderer);
    RotationAxisRings rings;
    const double centre[3] = {0, 0, 0};
    rings.addToRenderer(renderer, centre, kAxes, 5.0);
    renderer->GetActiveCamera()->SetPosition(0, 0, 40);
    renderer->GetActiveCamera()->SetFocalPoint(0, 0, 0);
    renderer->GetActiveCamera()->SetViewUp(0, 1, 0);
    renderer->ResetCameraClippingRange();

    const auto display = [&](double x, double y, double z) {
        renderer->SetWorldPoint(x, y, z, 1.0);
        renderer->WorldToDisplay();
        const double* d = renderer->GetDisplayPoint();
        return std::array<int, 2>{int(std::lround(d[0])), int(std::lround(d[1]))};
    };
    const double diagonal = 5.0 / std::sqrt(2.0);
    const struct {
        const char* where;
        std::array<double, 3> world;
        int axis;
    } cases[] = {
        {"on the Z circle", {diagonal, diagonal, 0}, 2},
        {"on the X ring, seen edge-on", {0, 2.5, 0}, 0},
        {"between the rings", {1.5, 1.5, 0}, -1},
        {"outside every ring", {9, 9, 0}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const auto at = display(c.world[0], c.world[1], c.world[2]);
        EXPECT_EQ(rings.pickAxis(at[0], at[1], renderer), c.axis);
    }
}
