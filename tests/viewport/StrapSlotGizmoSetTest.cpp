/*
 * Checks the geometry and the interaction states of the strap slot gizmos without creating a
 * window or renderer. The first test calls the builders directly and compares bounds and single
 * points with numbers worked out from one known slot. The other two go through a set: they add
 * slots and read the actors back from its entries. In the long state test each step builds on what
 * the earlier ones left, so the order of its calls matters.
 */
#include "viewport/StrapSlotGizmoSet.h"

#include <vtkActor.h>
#include <vtkMapper.h>
#include <vtkNew.h>
#include <vtkPolyData.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

/// A default slot at (10, 20, 30) on a surface facing +z, long side along +x.
StrapSlot defaultSlot()
{
    // Only the position is set; the sizes expected below rest on the StrapSlot defaults and change
    // with them.
    StrapSlot slot;
    slot.position = {10.0, 20.0, 30.0};
    return slot;
}

std::array<double, 3> pointOf(vtkPolyData* poly, vtkIdType id)
{
    // The coordinates are copied out, so the result stays valid after a polydata passed as a
    // temporary is gone.
    std::array<double, 3> p {};
    poly->GetPoint(id, p.data());
    return p;
}

TEST(StrapSlotGizmoGeometry, DefaultSlotSizes)
{
    const StrapSlot slot = defaultSlot();
    // Tolerances: the points are stored as floats.
    // hs = 10.5, R = 2: the outline's rim reaches 12.5 along u and 2 along v, 0.5 above.
    vtkSmartPointer<vtkPolyData> outline = StrapSlotGizmoSet::buildSlotOutline(slot);
    ASSERT_EQ(outline->GetNumberOfPoints(), 23);
    ASSERT_EQ(outline->GetNumberOfCells(), 22);
    double b[6];
    outline->GetBounds(b);
    // Centre plus or minus reach: 10 - 12.5 = -2.5 and 10 + 12.5 = 22.5 in x, 20 - 2 and 20 + 2 in
    // y, 30 + 0.5 in z.
    EXPECT_NEAR(b[0], -2.5, 1e-5);
    EXPECT_NEAR(b[1], 22.5, 1e-5);
    EXPECT_NEAR(b[2], 18.0, 1e-5);
    EXPECT_NEAR(b[3], 22.0, 1e-5);
    EXPECT_NEAR(b[4], 30.5, 1e-5);

    // R1 = 15.5, R2 = 12.4 on the -v side, 1 mm above.
    vtkSmartPointer<vtkPolyData> arc = StrapSlotGizmoSet::buildRotationArc(slot);
    // Fatal on a mismatch, because points 16 and 32 are read next: 0 and 32 are the arc's ends, 16
    // its middle.
    ASSERT_EQ(arc->GetNumberOfPoints(), 33);
    EXPECT_EQ(arc->GetNumberOfLines(), 32);
    const auto first = pointOf(arc, 0), middle = pointOf(arc, 16), last = pointOf(arc, 32);
    EXPECT_NEAR(first[0] - 10.0, 15.5, 1e-5);
    EXPECT_NEAR(middle[1] - 20.0, -12.4, 1e-5);
    EXPECT_NEAR(last[0] - 10.0, -15.5, 1e-5);
    EXPECT_NEAR(middle[2], 31.0, 1e-5);

    // Both arrow tips point to +v beyond the arc's ends: (+-15.5, 2.5).
    for (bool plus : {true, false}) {
        const auto tip = pointOf(StrapSlotGizmoSet::buildArrowHead(slot, plus), 0);
        EXPECT_NEAR(tip[0] - 10.0, plus ? 15.5 : -15.5, 1e-5);
        EXPECT_NEAR(tip[1] - 20.0, 2.5, 1e-5);
    }

    // A short slot: a circle of the width's diameter and R1 = width / 2 + 3.
    StrapSlot round = slot;
    // With the length below the width, (2 - 6) / 2 would give a negative straight half, so the
    // width alone sets the size: R1 = 6 / 2 + 3 = 6.
    round.lengthMm = 2.0;
    round.widthMm = 6.0;
    StrapSlotGizmoSet::buildSlotOutline(round)->GetBounds(b);
    EXPECT_NEAR(b[1] - b[0], 6.0, 1e-5);
    EXPECT_NEAR(pointOf(StrapSlotGizmoSet::buildRotationArc(round), 0)[0] - 10.0, 6.0, 1e-5);
}

TEST(StrapSlotGizmoSetStates, OnlyTheActiveSlotIsInteractiveInEditMode)
{
    StrapSlotGizmoSet set;
    for (double x : {0.0, 40.0, 80.0}) {
        StrapSlot slot = defaultSlot();
        slot.position[0] = x;
        set.addSlot(slot, nullptr);
    }
    // Looks the entry up on each call, so it also reports the state after updateSlot.
    auto interactive = [&](std::size_t i) {
        const StrapSlotGizmo& e = set.entries()[i];
        return e.outline->GetPickable() && e.ring->GetPickable() && e.ring->GetVisibility()
            && e.arrowPlus->GetVisibility();
    };
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(set.entries()[i].outline->GetPickable());
        EXPECT_FALSE(set.entries()[i].ring->GetVisibility());
        EXPECT_TRUE(set.entries()[i].outline->GetVisibility());
    }
    set.setVisible(true);
    set.setActiveIndex(2);
    EXPECT_FALSE(interactive(0));
    EXPECT_FALSE(interactive(1));
    EXPECT_TRUE(interactive(2));

    // Updates reuse the actors: the arc stays shown.
    vtkActor* ring = set.entries()[2].ring;
    StrapSlot moved = defaultSlot();
    moved.position = {1.0, 2.0, 3.0};
    set.updateSlot(2, moved, nullptr);
    // Index 9 is past the three entries, so this call must change nothing.
    set.updateSlot(9, moved, nullptr);
    EXPECT_EQ(set.entries()[2].ring.Get(), ring);
    EXPECT_TRUE(interactive(2));
    double p[3];
    ASSERT_TRUE(set.slotPosition(2, p));
    EXPECT_EQ(p[0], 1.0);
    EXPECT_FALSE(set.slotPosition(3, p));

    int index = 0, part = 0;
    // Slot 1 is not the active one: the actor alone decides the hit, not whether it is pickable.
    set.hitTest(set.entries()[1].arrowMinus, index, part);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(part, static_cast<int>(StrapSlotGizmoPart::ArrowMinus));
    set.hitTest(set.entries()[2].ring, index, part);
    EXPECT_EQ(part, static_cast<int>(StrapSlotGizmoPart::RotationRing));
    vtkNew<vtkActor> stranger;
    // The previous hit was on slot 2, so -1 shows that a miss overwrites the outputs.
    set.hitTest(stranger, index, part);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(part, 0);

    set.setActiveGizmoInteractive(false);
    EXPECT_FALSE(set.entries()[2].ring->GetPickable());
    set.removeSlot(0, nullptr);
    EXPECT_EQ(set.entries().size(), 2u);
    set.clear(nullptr);
    EXPECT_TRUE(set.entries().empty());
}

TEST(StrapSlotGizmoSetStates, AddSlotOutlineIsTheLoopPart)
{
    StrapSlotGizmoSet set;
    StrapSlot slot = defaultSlot();
    // Must be set before addSlot, since the outline is read straight after it.
    slot.addMode = true;
    set.addSlot(slot, nullptr);
    double b[6];
    set.entries()[0].outline->GetMapper()->GetBounds(b);
    EXPECT_NEAR(b[5] - b[4], 15.0, 1e-4); // the loop's height, not a flat stadium
}

} // namespace
