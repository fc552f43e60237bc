/*
 * Covers the colouring side of the curvature map without any computation: picking a value range,
 * building the diverging colour table, and taking over a mapper and giving it back. The overlay
 * saves the mapper's settings when it is applied and writes them back when it is switched off, so
 * apply(true) has to come first for apply(false) to change anything. Mapper settings are compared
 * through snapshots taken before and after.
 */
#include "tools/helmet/CurvatureOverlay.h"

#include <gtest/gtest.h>

#include <vtkFloatArray.h>
#include <vtkPolyDataMapper.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

vtkSmartPointer<vtkFloatArray> floats(const std::vector<float>& values)
{
    auto array = vtkSmartPointer<vtkFloatArray>::New();
    for (float v : values)
        array->InsertNextValue(v);
    return array;
}

TEST(CurvatureOverlayTest, PercentileRangeOfFiniteValues)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        std::vector<float> values;
        double low, high;
        std::pair<double, double> expected;
    };
    // Non-finite values are dropped before ranking, and the rank is the percent of the count minus
    // one, rounded. In the third row 90 percent of 1 rounds to rank 1, the value 5, and 10 percent
    // to rank 0, the value -4; the pair is then put in ascending order. With no finite value left
    // the result is (0, 0).
    const Case cases[] = {
        {{nan, 1.f, 2.f, 3.f}, 5.0, 95.0, {1.0, 3.0}}, // lround(0.1) = 0, lround(1.9) = 2
        {{3.f, -inf, 1.f, 2.f, inf}, -10.0, 200.0, {1.0, 3.0}}, // percents clamped to 0 … 100
        {{5.f, -4.f}, 90.0, 10.0, {-4.0, 5.0}},                 // returned as (min, max)
        {{nan, nan}, 5.0, 95.0, {0.0, 0.0}},
        {{}, 5.0, 95.0, {0.0, 0.0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(percentileRange(floats(c.values), c.low, c.high), c.expected);
    // A null array is treated like an empty one.
    EXPECT_EQ(percentileRange(nullptr, 5.0, 95.0), (std::pair<double, double> {0.0, 0.0}));
}

TEST(CurvatureOverlayTest, DivergingTableFromBlueOverGreyToRed)
{
    CurvatureOverlay overlay;
    overlay.buildLookupTable();
    ASSERT_NE(overlay.lookupTable, nullptr);
    EXPECT_EQ(overlay.lookupTable->GetNumberOfTableValues(), 256);
    const double* range = overlay.lookupTable->GetRange();
    EXPECT_EQ(range[0], -1.0);
    EXPECT_EQ(range[1], 1.0);
    constexpr double kByte = 1.0 / 255.0; // the table keeps 8-bit colours
    double rgba[4];
    overlay.lookupTable->GetTableValue(0, rgba);
    EXPECT_NEAR(rgba[0], 0.05, kByte);
    EXPECT_NEAR(rgba[1], 0.15, kByte);
    EXPECT_NEAR(rgba[2], 0.97, kByte);
    EXPECT_EQ(rgba[3], 1.0);
    overlay.lookupTable->GetTableValue(255, rgba);
    EXPECT_NEAR(rgba[0], 0.92, kByte);
    EXPECT_NEAR(rgba[1], 0.05, kByte);
    EXPECT_NEAR(rgba[2], 0.05, kByte);
    // An even number of entries has no exact middle, so the two nearest to zero are both checked
    // against the grey.
    for (int i : {127, 128}) { // t = ∓1/255: |t|^0.85 ≈ 0.009 of the way to the end colour
        overlay.lookupTable->GetTableValue(i, rgba);
        EXPECT_NEAR(rgba[0], 0.85, 0.01);
        EXPECT_NEAR(rgba[1], 0.85, 0.01);
        EXPECT_NEAR(rgba[2], 0.88, 0.01);
    }
    overlay.lookupTable->GetTableValue(64, rgba);
    // Entry 64 lies at t = 128/255 - 1, about -0.5, and |t|^0.85 is about 0.55. Red therefore
    // drops from 0.85 to roughly 0.41 while blue rises from 0.88 to roughly 0.93.
    EXPECT_GT(rgba[2], rgba[0]); // bluish below zero
}

/// Everything of a mapper's colouring that the overlay changes.
struct MapperColouring {
    int scalarVisibility, scalarMode, colorMode, interpolate, accessMode, arrayId, component, useTableRange;
    // Keeps a missing array name distinct from an empty one, since both become an empty string in
    // the next field.
    bool hasName;
    std::string name;
    vtkScalarsToColors* table;
    double range0, range1;
    bool operator==(const MapperColouring&) const = default;
};

// Reading the table makes the mapper create a default one if it has none, so a snapshot taken
// first fixes the pointer that the restore has to bring back.
MapperColouring colouringOf(vtkMapper* m)
{
    return {m->GetScalarVisibility(), m->GetScalarMode(), m->GetColorMode(),
        static_cast<int>(m->GetInterpolateScalarsBeforeMapping()), m->GetArrayAccessMode(), m->GetArrayId(),
        m->GetArrayComponent(), static_cast<int>(m->GetUseLookupTableScalarRange()), m->GetArrayName() != nullptr,
        m->GetArrayName() ? m->GetArrayName() : "", m->GetLookupTable(), m->GetScalarRange()[0],
        m->GetScalarRange()[1]};
}

TEST(CurvatureOverlayTest, ApplyTakesOverTheColouringAndGivesItBackExactly)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    // These settings differ from what the overlay applies, so each one left behind would show up
    // in the comparison.
    mapper->SetScalarVisibility(0);
    mapper->SetColorModeToDirectScalars();
    // Selection by id is the harder case to restore: bringing back only a name would leave the
    // wrong access mode and array.
    mapper->SelectColorArray(2); // chosen by id, no name
    mapper->SetScalarRange(3.0, 7.0);
    const MapperColouring before = colouringOf(mapper);

    CurvatureOverlay overlay;
    overlay.mapper = mapper;
    overlay.apply(false); // nothing taken over yet: untouched
    EXPECT_EQ(colouringOf(mapper), before);

    overlay.apply(true);
    EXPECT_TRUE(overlay.applied);
    EXPECT_EQ(mapper->GetScalarVisibility(), 1);
    EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
    EXPECT_STREQ(mapper->GetArrayName(), "curvatureH");
    EXPECT_EQ(mapper->GetLookupTable(), overlay.lookupTable.Get());
    EXPECT_EQ(mapper->GetColorMode(), VTK_COLOR_MODE_MAP_SCALARS);
    // The mapper must use its own scalar range; otherwise the table's fixed -1 to 1 would apply
    // and small curvatures would all look grey.
    EXPECT_EQ(mapper->GetUseLookupTableScalarRange(), 0);
    // A change made while the overlay is active must vanish on release, when the range returns to
    // 3 to 7.
    mapper->SetScalarRange(-0.1, 0.1);
    overlay.apply(true); // a second take-over keeps the first saved state
    // Had the second take-over saved again, this call would bring back the overlay's own colouring
    // instead of the original.
    overlay.apply(false);
    EXPECT_FALSE(overlay.applied);
    EXPECT_EQ(colouringOf(mapper), before);

    overlay.mapper = nullptr; // a mapper that went away is left alone
    // Without a mapper there is nothing to take over, so the overlay must not report itself as
    // applied.
    overlay.apply(true);
    EXPECT_FALSE(overlay.applied);
}

} // namespace
