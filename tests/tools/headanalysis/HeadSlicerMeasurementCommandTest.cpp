/*
 * Runs the undoable line-move command against a slice record put together by hand, so no mesh is
 * loaded or cut. The fixture stores the record under id 3 in the service's slicer, and the command
 * reaches it through the service, the slice id and a line type from 0 to 5. The tests then read
 * back both the drawn line and the values stored beside it. Commands without a valid target must
 * leave the AP line alone.
 */
#include "support/SliceLineFactory.h"
#include "tools/headanalysis/HeadSlicerMeasurementCommand.h"
#include "tools/headanalysis/HeadSlicerService.h"

#include <gtest/gtest.h>

#include <vtkTextActor3D.h>

#include <cmath>

namespace {

using P = HeadSlicer::Point;

class HeadSlicerMeasurementCommandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HeadSlicer::SliceRecord slice;
        slice.id = 3;
        slice.heightMm = 40.0;
        // No two of the six lines share the same pair of ends, so a command that moved the wrong
        // one would be noticed.
        slice.apLineActor = testsupport::sliceLine({0, -1, 40}, {0, 1, 40});
        slice.mlLineActor = testsupport::sliceLine({-1, 0, 40}, {1, 0, 40});
        slice.diagonal1Actor = testsupport::sliceLine({-1, -1, 40}, {1, 1, 40});
        slice.diagonal1Label = vtkSmartPointer<vtkTextActor3D>::New();
        slice.diagonal2Actor = testsupport::sliceLine({1, -1, 40}, {-1, 1, 40});
        slice.rminLineActor = testsupport::sliceLine({0, 0, 40}, {1, 0, 40});
        slice.rmaxLineActor = testsupport::sliceLine({0, 0, 40}, {0, 2, 40});
        // The record is copied, but its smart pointers still refer to the same actors. The key has
        // to match slice.id.
        service.slicer()->slices[3] = slice;
    }
    HeadSlicer::SliceRecord& slice() { return service.slicer()->slices[3]; }

    HeadSlicerService service;
};

TEST_F(HeadSlicerMeasurementCommandTest, EachLineTypeMovesItsLineAndUndoPutsItBack)
{
    // The array order is the command's type numbering: 0 AP, 1 ML, 2 and 3 the diagonals, 4 rmin,
    // 5 rmax.
    vtkActor* lines[6] = {slice().apLineActor, slice().mlLineActor, slice().diagonal1Actor,
                          slice().diagonal2Actor, slice().rminLineActor, slice().rmaxLineActor};
    for (int type = 0; type < 6; ++type) {
        const auto [b1, b2] = testsupport::lineEnds(lines[type]);
        // The ends depend on the type, so a value stored for the wrong line shows up below. The
        // loop finishes each type with redo, which leaves the new ends in place.
        const P a1{10.0 + type, 0, 40};
        const P a2{0, 20.0 + type, 40};
        HeadSlicerMeasurementCommand cmd(&service, 3, type, b1, b2, a1, a2);
        cmd.execute();
        EXPECT_EQ(testsupport::lineEnds(lines[type]), std::make_pair(a1, a2)) << "type " << type;
        cmd.undo();
        EXPECT_EQ(testsupport::lineEnds(lines[type]), std::make_pair(b1, b2)) << "type " << type;
        cmd.redo();
        EXPECT_EQ(testsupport::lineEnds(lines[type]), std::make_pair(a1, a2)) << "type " << type;
    }
    // Stored values follow the line: 3D lengths and ends.
    EXPECT_NEAR(slice().apChordMm, std::hypot(10.0, 20.0), 1e-12);
    // Type 5 starts at x = 10 + 5 = 15. Diagonal 1 is type 2 and runs from (12, 0) to (0, 22),
    // which puts its label at the midpoint (6, 11).
    EXPECT_EQ(slice().rmaxStart, (P{15, 0, 40}));
    EXPECT_NEAR(slice().diagonal1Mm, std::hypot(12.0, 22.0), 1e-12);
    const double* label = slice().diagonal1Label->GetPosition();
    EXPECT_DOUBLE_EQ(label[0], 6.0);
    EXPECT_DOUBLE_EQ(label[1], 11.0);
}

TEST_F(HeadSlicerMeasurementCommandTest, MissingServiceSliceOrLineChangesNothing)
{
    const auto before = testsupport::lineEnds(slice().apLineActor);
    HeadSlicerMeasurementCommand noService(nullptr, 3, 0, {}, {}, {5, 5, 5}, {6, 6, 6});
    noService.execute();
    noService.undo();
    HeadSlicerMeasurementCommand otherSlice(&service, 9, 0, {}, {}, {5, 5, 5}, {6, 6, 6});
    otherSlice.execute();
    // Type 6 is one past the last valid line type.
    HeadSlicerMeasurementCommand badType(&service, 3, 6, {}, {}, {5, 5, 5}, {6, 6, 6});
    badType.execute();
    EXPECT_EQ(testsupport::lineEnds(slice().apLineActor), before);

    EXPECT_FALSE(service.slicer()->setApLine(9, {}, {}));
    slice().mlLineActor = vtkSmartPointer<vtkActor>::New(); // not drawn from a line source
    // The return value tells only whether the drawn line was updated. The 3-4-5 distance is stored
    // even though the call returns false, so false doesn't mean that the record is unchanged.
    EXPECT_FALSE(service.slicer()->setMlLine(3, {0, 0, 0}, {3, 4, 0}));
    EXPECT_DOUBLE_EQ(slice().mlChordMm, 5.0) << "the value is stored all the same";
}

} // namespace
