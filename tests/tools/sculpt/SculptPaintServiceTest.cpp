// The paint mask of Raise/Carve brushes: dabs, spacing, softening, regions
// and the mask display.

#include "tools/sculpt/SculptPaintService.h"

#include "scene/Mesh.h"
#include "tools/sculpt/Brush.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkUnsignedCharArray.h>

#include <memory>

namespace {

/// A 100 x 4 mm strip of 1 mm grid; dabs run along its centre line y = 2.
class PaintDabTest : public testing::Test {
protected:
    // Row-major index of a grid that is 100 cells, so 101 points, wide: point (75, 2) is 2 * 101 +
    // 75 = 277. The factor has to follow the width given to flatGrid below.
    vtkIdType id(int i, int j) const { return static_cast<vtkIdType>(j * 101 + i); }
    // A point counts as painted from 0.5 upwards. at() throws while the mask is still empty, so a
    // dab has to come before the first query.
    bool painted(int i, int j) const { return brush->mask.at(static_cast<std::size_t>(id(i, j))) >= 0.5f; }
    // The y of 2 lies exactly on a row of points, so the reach along x equals the brush radius
    // there.
    void dab(double x) { service.paintDab(&mesh, brush.get(), x, 2.0, 0.0); }

    Mesh mesh {testsupport::MeshFactory::flatGrid(100, 4, 1.0)};
    std::shared_ptr<Brush> brush = std::make_shared<Brush>();
    SculptPaintService service;
};

// The limit is 0.16 times the size, 1.6 mm for this brush of 10 mm radius. An offset of 1.5 is
// dropped and point 31 stays clear; at 1.6 the dab reaches x = 31.6 and covers it.
TEST_F(PaintDabTest, DabsCloserThanASixthOfTheSizeAreSkipped)
{
    for (const auto& [offset, reaches31] : {std::pair {1.5, false}, std::pair {1.6, true}}) {
        // Wipes the marks of the previous offset. On the first pass the mask may still be empty,
        // and assigning zero elements is harmless.
        brush->mask.assign(brush->mask.size(), 0.0f);
        // Starting a stroke forgets the last dab, so the dab at 20 in the second pass is not
        // measured against the one at 21.6.
        service.beginStroke(brush.get());
        dab(20.0); // paints x in [10, 30] on the centre line
        EXPECT_FALSE(painted(31, 2));
        dab(20.0 + offset);
        EXPECT_EQ(painted(31, 2), reaches31) << "offset " << offset;
    }
}

// The gap between two distant dabs has to be filled, or a fast mouse move would leave separate
// discs. Discs around 20 and 45 alone would leave 31 to 34 bare.
TEST_F(PaintDabTest, ALongMoveIsFilledWithSamples)
{
    service.beginStroke(brush.get());
    dab(20.0);
    dab(45.0); // 25 mm: ten samples 2.5 mm apart
    for (int i = 10; i <= 55; ++i)
        EXPECT_TRUE(painted(i, 2)) << "x = " << i;
    // 12 mm from the last sample at 45, so out of its 10 mm reach.
    EXPECT_FALSE(painted(57, 2));
    // A new stroke does not join its first dab to the last one.
    service.endStroke(brush.get());
    // Covers 70 to 90. Joined to the dab at 45, the samples would also have covered 65, which is
    // why that point is the probe.
    dab(80.0);
    EXPECT_FALSE(painted(65, 2));
    EXPECT_TRUE(painted(75, 2));
    vtkFloatArray* shown = vtkFloatArray::SafeDownCast(mesh.polyData->GetPointData()->GetArray("sculptPaintMask"));
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->GetValue(id(75, 2)), 1.0f) << "the mask array follows the brush";
}

TEST_F(PaintDabTest, RegionsSofteningAndInvalidBrushes)
{
    service.rebuildRegions(&mesh, brush.get());
    EXPECT_TRUE(brush->regions.empty()) << "nothing painted, no region";

    // The neighbours are 1 mm away, so a radius of 0.5 mm isolates the point under the dab and the
    // region can be compared with a single id.
    brush->size = 0.5f; // one point per dab
    dab(50.0);
    service.rebuildRegions(&mesh, brush.get());
    ASSERT_EQ(brush->regions.size(), 1u);
    EXPECT_EQ(brush->regions[0].ids, (std::vector<vtkIdType> {id(50, 2)}));
    EXPECT_DOUBLE_EQ(brush->regions[0].centre[0], 50.0);

    // One painted point among unpainted neighbours drops below 0.5 (1 - 0.6).
    service.endStroke(brush.get());
    // The stroke was ended above because this dab falls on the very spot of the paint dab; as the
    // first of a new stroke it has no earlier dab at distance 0 to be spaced against.
    service.softenDab(&mesh, brush.get(), 50.0, 2.0, 0.0);
    EXPECT_LT(brush->mask[static_cast<std::size_t>(id(50, 2))], 0.5f);
    // Regions do not follow the mask by themselves in this test; they are rebuilt after the mask
    // changes. At 0.4 the point is under the 0.5 limit and its region disappears.
    service.rebuildRegions(&mesh, brush.get());
    EXPECT_TRUE(brush->regions.empty());

    // Taken as a copy, so the three calls below, with a zero size, no mesh and no brush, can be
    // compared with the state before them.
    const std::vector<float> mask = brush->mask;
    brush->size = 0.0f;
    dab(10.0);
    service.paintDab(nullptr, brush.get(), 0, 0, 0);
    service.paintDab(&mesh, nullptr, 0, 0, 0);
    EXPECT_EQ(brush->mask, mask);
}

TEST(SculptPaintDisplayTest, VertexColouredScanShowsTheBrushColourAndIsRestored)
{
    Mesh mesh(testsupport::MeshFactory::coloredMesh(2000));
    // These three mapper settings are the state of a scan shown with its own colours, which the
    // service has to replace while painting and put back afterwards.
    mesh.mapper->ScalarVisibilityOn();
    mesh.mapper->SetScalarModeToUsePointFieldData();
    mesh.mapper->SelectColorArray("RGB");
    auto brush = std::make_shared<Brush>();
    brush->color = {255, 0, 0};
    SculptPaintService service;
    // VTK hands out a pointer to a buffer that a later GetPoint may overwrite. It is read at once
    // here, as the three values are passed on.
    const double* top = mesh.polyData->GetPoint(0);
    service.paintDab(&mesh, brush.get(), top[0], top[1], top[2]);

    auto* display = vtkUnsignedCharArray::SafeDownCast(mesh.polyData->GetPointData()->GetArray("sculptPaintDisplay"));
    auto* source = vtkUnsignedCharArray::SafeDownCast(mesh.polyData->GetPointData()->GetArray("RGB"));
    ASSERT_TRUE(display && source);
    EXPECT_STREQ(mesh.mapper->GetArrayName(), "sculptPaintDisplay");
    // The bytes of the display array are used as colours as they are, without a lookup table.
    EXPECT_EQ(mesh.mapper->GetColorMode(), 2); // direct scalars
    int paintedCount = 0;
    // The display array is a mix: brush colour where the mask is at least 0.5, the scan's own RGB
    // elsewhere.
    for (vtkIdType i = 0; i < display->GetNumberOfTuples(); ++i) {
        const bool isPainted = brush->mask[static_cast<std::size_t>(i)] >= 0.5f;
        paintedCount += isPainted ? 1 : 0;
        for (int c = 0; c < 3; ++c) {
            const int expected = isPainted ? brush->color[static_cast<std::size_t>(c)] : source->GetTypedComponent(i, c);
            ASSERT_EQ(display->GetTypedComponent(i, c), expected) << "point " << i;
        }
    }
    // Without a painted point the loop above would pass by comparing the scan's colours with
    // themselves.
    EXPECT_GT(paintedCount, 0);

    std::vector<std::shared_ptr<Brush>> brushes {brush};
    // Index -1 selects no brush. The mapper returns to RGB and the mixed array is removed, while
    // the mask array stays on the mesh with a maximum of 0.
    service.refreshDisplay(&mesh, brushes, -1);
    EXPECT_STREQ(mesh.mapper->GetArrayName(), "RGB");
    EXPECT_FALSE(mesh.polyData->GetPointData()->GetArray("sculptPaintDisplay"));
    auto* mask = vtkFloatArray::SafeDownCast(mesh.polyData->GetPointData()->GetArray("sculptPaintMask"));
    ASSERT_TRUE(mask);
    EXPECT_EQ(mask->GetRange()[1], 0.0);
}

TEST(SculptPaintDisplayTest, UncolouredScanShowsTheMaskThroughATwoColourTable)
{
    Mesh mesh(testsupport::MeshFactory::flatGrid(10, 10, 1.0));
    mesh.actor->GetProperty()->SetColor(0.8, 0.8, 0.8);
    auto brush = std::make_shared<Brush>();
    SculptPaintService service;
    std::vector<std::shared_ptr<Brush>> brushes {brush};
    // Nothing has been painted yet, and still the mask array is created and selected for brush 0.
    service.refreshDisplay(&mesh, brushes, 0);
    EXPECT_STREQ(mesh.mapper->GetArrayName(), "sculptPaintMask");
    auto* table = vtkLookupTable::SafeDownCast(mesh.mapper->GetLookupTable());
    ASSERT_TRUE(table);
    double rgba[4];
    table->GetTableValue(0, rgba);
    EXPECT_DOUBLE_EQ(rgba[0], 0.8);
    // Entries 127 and 128 lie on either side of the step. The colours switch there without a
    // blend, so the display shows the same hard edge as the 0.5 limit of the mask.
    table->GetTableValue(127, rgba);
    EXPECT_DOUBLE_EQ(rgba[0], 0.8);
    table->GetTableValue(128, rgba);
    EXPECT_DOUBLE_EQ(rgba[0], 1.0);
    EXPECT_DOUBLE_EQ(rgba[1], 0.0);
    EXPECT_EQ(mesh.mapper->GetScalarVisibility(), 1);

    // The list holds one brush, so index 3 is out of range and is handled as no selection.
    service.refreshDisplay(&mesh, brushes, 3); // no such brush: display taken away
    EXPECT_EQ(mesh.mapper->GetArrayName(), std::string());
}

} // namespace
