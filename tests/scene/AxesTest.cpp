/*
 * Checks the styling of the axes actor and its captions, the geometry and colours of the three
 * reference planes, and the ownership between them. Every test builds its own Axes and reads the
 * finished VTK objects back, without a renderer or window. The last test drops the planes and
 * checks that the assembly and the axes actor remain usable.
 */
#include "scene/Axes.h"

#include <gtest/gtest.h>

#include <vtkCaptionActor2D.h>
#include <vtkDataSet.h>
#include <vtkPolyDataMapper.h>
#include <vtkProp3DCollection.h>
#include <vtkProperty.h>
#include <vtkTextActor.h>
#include <vtkTextProperty.h>

#include <array>

namespace {

TEST(AxesTest, AxesActorIsStyled)
{
    const Axes axes;
    ASSERT_TRUE(axes.actor);
    for (int i = 0; i < 3; ++i)
        EXPECT_DOUBLE_EQ(axes.actor->GetTotalLength()[i], 150.0);
    EXPECT_EQ(axes.actor->GetShaftType(), vtkAxesActor::CYLINDER_SHAFT);
    EXPECT_DOUBLE_EQ(axes.actor->GetCylinderRadius(), 0.01);
    EXPECT_DOUBLE_EQ(axes.actor->GetConeRadius(), 0.2);

    vtkCaptionActor2D* captions[] = {axes.actor->GetXAxisCaptionActor2D(), axes.actor->GetYAxisCaptionActor2D(),
                                     axes.actor->GetZAxisCaptionActor2D()};
    for (vtkCaptionActor2D* caption : captions) {
        vtkTextProperty* text = caption->GetCaptionTextProperty();
        EXPECT_EQ(text->GetFontSize(), 20);
        EXPECT_TRUE(text->GetBold());
        EXPECT_FALSE(text->GetItalic());
        EXPECT_TRUE(text->GetShadow());
        EXPECT_DOUBLE_EQ(text->GetColor()[1], 1.0);
        // Without text scaling the caption keeps its font size of 20 instead of being fitted to
        // the caption box.
        EXPECT_EQ(caption->GetTextActor()->GetTextScaleMode(), vtkTextActor::TEXT_SCALE_MODE_NONE);
    }
}

TEST(AxesTest, ReferencePlanesAreCentredTranslucentGrids)
{
    const Axes axes;
    ASSERT_TRUE(axes.planes);
    const ReferencePlanes& planes = *axes.planes;

    struct Case {
        vtkActor* actor;
        int flatAxis; // the axis the plane is perpendicular to
        std::array<double, 3> colour;
    };
    // The flat axis is the index of the coordinate that stays constant: 2 (z) for XY, 1 (y) for XZ
    // and 0 (x) for YZ.
    const Case cases[] = {{planes.xy, 2, {0.2, 0.4, 0.8}}, {planes.xz, 1, {0.2, 0.8, 0.4}},
                          {planes.yz, 0, {0.8, 0.2, 0.4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flatAxis);
        ASSERT_TRUE(c.actor);
        vtkDataSet* grid = c.actor->GetMapper()->GetInput();
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->GetNumberOfCells(), 100);
        double b[6];
        grid->GetBounds(b);
        for (int axis = 0; axis < 3; ++axis) {
            // For the XY plane this expects -100 to 100 in x and y and exactly 0 in z, which
            // proves both the size and the centring.
            const double half = axis == c.flatAxis ? 0.0 : 100.0;
            EXPECT_NEAR(b[2 * axis], -half, 1e-9);
            EXPECT_NEAR(b[2 * axis + 1], half, 1e-9);
        }
        vtkProperty* p = c.actor->GetProperty();
        EXPECT_DOUBLE_EQ(p->GetOpacity(), 0.15);
        EXPECT_TRUE(p->GetEdgeVisibility());
        EXPECT_FALSE(p->GetLighting());
        for (int i = 0; i < 3; ++i) {
            EXPECT_DOUBLE_EQ(p->GetColor()[i], c.colour[i]);
            // Edges are the fill colour at 70 %: the XY plane's (0.2, 0.4, 0.8) gives (0.14, 0.28,
            // 0.56). The tolerance absorbs rounding in the product.
            EXPECT_NEAR(p->GetEdgeColor()[i], 0.7 * c.colour[i], 1e-12);
        }
    }

    // The assembly holds the three planes in the order XY, XZ, YZ.
    vtkProp3DCollection* parts = planes.assembly->GetParts();
    // Stops the test on a wrong count, since the checks below index into the collection.
    ASSERT_EQ(parts->GetNumberOfItems(), 3);
    EXPECT_EQ(parts->GetItemAsObject(0), planes.xy.Get());
    EXPECT_EQ(parts->GetItemAsObject(1), planes.xz.Get());
    EXPECT_EQ(parts->GetItemAsObject(2), planes.yz.Get());
}

TEST(AxesTest, ReleasingThePlanesKeepsTheAxesActor)
{
    Axes axes;
    // Takes a reference of its own, so the assembly survives the reset below, and the assembly in
    // turn keeps its three parts alive.
    vtkSmartPointer<vtkAssembly> assembly = axes.planes->assembly;
    axes.planes.reset();
    EXPECT_EQ(axes.planes, nullptr);
    EXPECT_EQ(assembly->GetParts()->GetNumberOfItems(), 3); // whoever holds the assembly keeps a whole one
    double b[6];
    axes.actor->GetBounds(b);
    EXPECT_GT(b[1], 100.0);
}

} // namespace
