/*
 * Checks how the tool picks a composition strategy from a workspace name, and how the
 * lower-extremity and helmet strategies treat the surface, the shell and the lid locks. The
 * lower-extremity tests run from a tagged surface through splitInput to compose. The helmet tests
 * either publish lid seats on the event bus and question the strategy that listens there, or call
 * composeWithLidSeats directly. Locks travel two ways that must stay apart: those a composition
 * hands back, and a process-wide store read by side through lidLockMesh. Because the bus instance
 * and that store outlive a single test, the helmet tests share a fixture that resets both.
 */
#include "tools/volume/VolumeCompositionStrategy.h"

#include "core/EventBus.h"
#include "support/HelmetShellFixtures.h"
#include "support/LidFixtures.h"
#include "support/MeshFactory.h"
#include "tools/hsd/LidLockPlacement.h"
#include "tools/volume/AnchorExtensionPart.h"
#include "tools/volume/BooleanMeshOps.h"

#include <gtest/gtest.h>

#include <optional>

#include <vtkAppendPolyData.h>
#include <vtkCellData.h>
#include <vtkIntArray.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkPolyDataConnectivityFilter.h>
#include <vtkStaticCellLocator.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;

/// Socket (tag 0) followed by a closed anchor block (tag 1) under it.
vtkSmartPointer<vtkPolyData> taggedSocket(
    vtkSmartPointer<vtkPolyData> socket, vtkSmartPointer<vtkPolyData> block)
{
    vtkNew<vtkAppendPolyData> append;
    // Both inputs have to carry the tag array, even the socket with its plain 0: vtkAppendPolyData
    // keeps a cell array only when every input has one of that name.
    append->AddInputData(tagAnchorExtensionPart(socket, 0));
    append->AddInputData(tagAnchorExtensionPart(block, 1));
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    // The deep copy detaches the result from the filter, which is destroyed on return.
    out->DeepCopy(append->GetOutput());
    return out;
}

vtkSmartPointer<vtkPolyData> anchorBlock()
{
    // The block is lowered by 5 mm point by point, so its triangles and its closedness stay as the
    // factory made them.
    auto block = testsupport::MeshFactory::cube(6.0, 2);
    for (vtkIdType i = 0; i < block->GetNumberOfPoints(); ++i) {
        double p[3];
        block->GetPoint(i, p);
        block->GetPoints()->SetPoint(i, p[0], p[1], p[2] - 5.0);
    }
    return block;
}

/// A lid seat on `shell` at latitude `latDeg` and azimuth `azDeg` of a sphere
/// of `radius` about the origin, with the seam plane y = 0.
LidSeatEntry seatOn(vtkPolyData* shell, double radius, double latDeg, double azDeg, bool right)
{
    // The locator serves only the frame computation below, which looks up the shell around the
    // anchor.
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(shell);
    locator->BuildLocator();
    const double lat = latDeg * std::numbers::pi / 180.0;
    const double az = azDeg * std::numbers::pi / 180.0;
    // lockMesh stays unset here, so the compositions that use these seats have to make their locks
    // from the frame.
    LidSeatEntry entry;
    entry.seat.rightSide = right;
    // Latitude is measured up from the xy plane and azimuth from +x. For radius 74, latitude 32°
    // and azimuth 0° this gives about (62.8, 0, 39.2); azimuth 180° flips x to -62.8.
    entry.seat.anchor = {
        radius * std::cos(lat) * std::cos(az), radius * std::cos(lat) * std::sin(az), radius * std::sin(lat)};
    entry.seat.seamNormal = {0.0, 1.0, 0.0};
    entry.seat.cutWidthMm = 0.8;
    entry.seat.frame = computeLidLockFrame(shell, locator, entry.seat.anchor, entry.seat.seamNormal);
    return entry;
}

/// Closed helmet wall (inner radius 70 mm, 4 mm wall, latitudes 12°–52°).
vtkSmartPointer<vtkPolyData> closedHelmetShell()
{
    // The outer surface lies at 70 + 4 = 74 mm, the radius the tests pass to seatOn for this
    // shell. Forty rings over 52 - 12 = 40 degrees and 360 segments around both give steps of
    // about one degree, some 1.3 mm along a meridian. Latitude 32° is halfway between the rims.
    testsupport::DomeParams p;
    p.latMinDeg = 12.0;
    p.latMaxDeg = 52.0;
    p.segments = 360;
    p.rings = 40;
    return testsupport::thickDome(p);
}

int regionCount(vtkPolyData* mesh)
{
    // Pieces count as one region only when they are connected through shared points, so a lock
    // merely laid against the wall would add to the count.
    vtkNew<vtkPolyDataConnectivityFilter> regions;
    regions->SetInputData(mesh);
    regions->SetExtractionModeToAllRegions();
    regions->Update();
    return regions->GetNumberOfExtractedRegions();
}

/// The process-wide bus the helmet strategy listens on.
class HsdStrategyTest : public testing::Test {
protected:
    HsdStrategyTest()
    {
        // The bus member is already initialized when this body runs, and the strategies are
        // created later in the test bodies, so they find this bus as the instance.
        EventBus::SetInstance(bus);
        // A lock left in the store by an earlier test would break the expectations that a side is
        // still null.
        clearLidLockMeshes();
    }
    ~HsdStrategyTest() override
    {
        // Strategies local to a test body are gone by now; clearing leaves no handler behind on a
        // bus that was installed for the whole process.
        bus->clearSubscriptions();
        clearLidLockMeshes();
    }
    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
};

} // namespace

// The name is compared whole and untrimmed: "LOWER EXTREMITY" still matches, while one trailing
// blank is enough to fall back to Standard, as do an unknown and an empty name.
TEST(VolumeCompositionStrategyTest, ChosenByTheWholeWorkspaceNameInAnyLetterCase)
{
    const struct {
        const char* workspace;
        const char* strategy;
    } cases[] = {
        {"Lower Extremity", "LowerExtremityAnchorAware"},
        {"LOWER EXTREMITY", "LowerExtremityAnchorAware"},
        {"Lower Extremity ", "Standard"},
        {"Head Socket Design", "HSD"},
        {"head socket design", "HSD"},
        {"AFO", "Standard"},
        {"Upper Extremity", "Standard"},
        {"", "Standard"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(createVolumeCompositionStrategy(c.workspace)->name(), c.strategy)
            << '"' << c.workspace << '"';
}

TEST(VolumeCompositionStrategyTest, LowerExtremityThickensTheWholeSurfaceWithoutAUsableMarking)
{
    auto socket = testsupport::MeshFactory::openCylinder(10.0, 8.0, 24, 4);
    // The integer array goes on a deep copy, because the plain socket serves as the "no array"
    // case further down.
    auto wrongType = vtkSmartPointer<vtkPolyData>::New();
    wrongType->DeepCopy(socket);
    vtkNew<vtkIntArray> ints;
    ints->SetName(kAnchorExtensionPartArray);
    ints->SetNumberOfTuples(wrongType->GetNumberOfCells());
    ints->FillValue(1);
    wrongType->GetCellData()->AddArray(ints);
    auto shortArray = tagAnchorExtensionPart(socket, 1);
    // Shrinking the array by one leaves the last cell without a value, so the tags no longer line
    // up with the cells and the marking as a whole must be ignored.
    vtkUnsignedCharArray::SafeDownCast(shortArray->GetCellData()->GetArray(kAnchorExtensionPartArray))
        ->SetNumberOfTuples(socket->GetNumberOfCells() - 1);
    const struct {
        const char* name;
        vtkSmartPointer<vtkPolyData> surface;
    } cases[] = {
        {"no array", socket},
        {"integer array", wrongType},
        {"one value short", shortArray},
        {"every cell an extension", tagAnchorExtensionPart(socket, 1)},
    };
    LEVolumeCompositionStrategy strategy;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto [base, extra] = strategy.splitInput(c.surface);
        // The pointers are compared, not the contents: with nothing to split off, the very same
        // surface has to come back.
        EXPECT_EQ(base.Get(), c.surface.Get());
        EXPECT_EQ(extra, nullptr);
    }
    auto [base, extra] = strategy.splitInput(nullptr);
    EXPECT_EQ(base, nullptr);
}

TEST(VolumeCompositionStrategyTest, LowerExtremitySetsTheAnchorAsideForItsFusion)
{
    auto socket = testsupport::MeshFactory::openCylinder(10.0, 8.0, 24, 4);
    auto block = anchorBlock();
    auto input = taggedSocket(socket, block);
    LEVolumeCompositionStrategy strategy;

    auto [base, extra] = strategy.splitInput(input);
    ASSERT_NE(base, nullptr);
    ASSERT_NE(extra, nullptr);
    // Cells tagged 0 form the base. The equal point count also shows that the block's points were
    // not carried along as orphans, which a cell count alone would miss.
    EXPECT_EQ(base->GetNumberOfCells(), socket->GetNumberOfCells());
    EXPECT_EQ(base->GetNumberOfPoints(), socket->GetNumberOfPoints());
    EXPECT_EQ(extra->GetNumberOfCells(), block->GetNumberOfCells());
    // The tag array has done its work once the parts are separated and must not travel on into the
    // fusion.
    EXPECT_EQ(extra->GetCellData()->GetNumberOfArrays(), 0);

    // The fusion itself: AnchorExtensionFusionTest. Without an extension
    // the shell is the result; without a shell, the extension.
    auto shell = testsupport::MeshFactory::cube(30.0, 3);
    EXPECT_EQ(strategy.compose(shell, nullptr).Get(), shell.Get());
    EXPECT_EQ(strategy.compose(nullptr, extra).Get(), extra.Get());
}

TEST(VolumeCompositionStrategyTest, AppendListSkipsMissingAndEmptyParts)
{
    auto cube = testsupport::MeshFactory::cube(10.0, 1);
    auto empty = vtkSmartPointer<vtkPolyData>::New();
    // With nothing to append the answer is null, not an empty mesh, so callers have one condition
    // to test.
    EXPECT_EQ(appendPolyDataList({}), nullptr);
    EXPECT_EQ(appendPolyDataList({nullptr, empty}), nullptr);
    // The same cube listed twice is appended twice, hence double the cells; duplicates are not
    // merged.
    auto both = appendPolyDataList({cube, nullptr, empty, cube});
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->GetNumberOfCells(), 2 * cube->GetNumberOfCells());
    // The sum is a new object, so the input cube is not extended in place.
    EXPECT_NE(both.Get(), cube.Get());
}

TEST_F(HsdStrategyTest, FollowsTheLidSeatsAndExcludesTheirSlabStrictly)
{
    HSDVolumeCompositionStrategy strategy;
    EXPECT_FALSE(strategy.gradientBoundaryExclusion());
    EXPECT_FALSE(strategy.workerComposer());
    // Without seats the main-thread composition keeps the shell and has no locks for it; the
    // stored ones stay until an apply is accepted.
    auto shell = testsupport::MeshFactory::cube(20.0, 1);
    const auto stored = testsupport::MeshFactory::cube(2.0, 1);
    setLidLockMesh(true, stored);
    EXPECT_EQ(strategy.compose(shell, nullptr).Get(), shell.Get());
    EXPECT_EQ(lidLockMesh(true).Get(), stored.Get());
    // The optional is engaged although both sides are null: the helmet strategy answers that the
    // composition made no locks.
    const std::optional<LidLockPair> none = strategy.takeComposedLocks();
    ASSERT_TRUE(none.has_value());
    EXPECT_FALSE(none->right || none->left);

    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    LidSeatEntry narrow; // size 0: half-width 1.5 mm about z = 0
    narrow.seat.anchor = {0.0, 0.0, 0.0};
    narrow.seat.seamNormal = {0.0, 0.0, 1.0};
    narrow.seat.cutWidthMm = 0.0;
    narrow.lockMesh = testsupport::MeshFactory::cube(2.0, 1);
    // The copy shares narrow's lock mesh. Both half-widths fit half the cut plus 1.5 mm: 0 / 2 +
    // 1.5 = 1.5 and 2 / 2 + 1.5 = 2.5.
    LidSeatEntry wide = narrow; // size 2: half-width 2.5 mm about x = 100
    wide.seat.anchor = {100.0, 0.0, 0.0};
    wide.seat.seamNormal = {1.0, 0.0, 0.0};
    wide.seat.cutWidthMm = 2.0;
    seats.seats = {narrow, wide};
    // The strategy is asked right after this, so the event has to be handled within publish.
    bus->publish(seats);

    VolumeEdgeExclusion exclude = strategy.gradientBoundaryExclusion();
    ASSERT_TRUE(exclude);
    EXPECT_TRUE(strategy.workerComposer());
    // Only the distance along the seam normal counts, so a slab has no end within its plane: the
    // first point is 50 mm from narrow's anchor and still excluded. For wide, x = 97.6 is 2.4 mm
    // away and inside, while x = 97.5 is exactly 2.5 mm away and kept. One slab suffices to
    // exclude a point.
    const struct {
        Point p;
        bool excluded;
    } cases[] = {
        {{50.0, 0.0, 1.4999}, true},
        {{50.0, 0.0, -1.4999}, true},
        {{50.0, 0.0, 1.5}, false}, // exactly the half-width: kept
        {{97.6, 9.0, 30.0}, true},
        {{97.5, 9.0, 30.0}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(exclude(c.p.data()), c.excluded) << c.p[0] << ' ' << c.p[2];

    bus->publish(HsdLidSeatDefinedEvent {}); // preview cleared: composition off again
    EXPECT_FALSE(strategy.gradientBoundaryExclusion());
    EXPECT_FALSE(strategy.workerComposer());
}

TEST_F(HsdStrategyTest, LocksAreFusedIntoAClosedShellAndStoredPerSide)
{
    auto shell = closedHelmetShell();
    // Azimuths 0° and 180° put the right seat at positive x and the left one at negative x, which
    // the bounds checks below use to tell the sides apart.
    const std::vector<LidSeatEntry> seats {
        seatOn(shell, 74.0, 32.0, 0.0, true), seatOn(shell, 74.0, 32.0, 180.0, false)};
    LidLockPair locks;
    auto composed = composeWithLidSeats(seats, {}, shell, &locks);
    ASSERT_NE(composed, nullptr);
    // One closed body: frames, pads and keepers fused, the keys left out.
    EXPECT_TRUE(volume::isClosedManifold(composed));
    // Closedness alone would also hold for several separate closed bodies; the single region shows
    // that the locks are joined to the wall.
    EXPECT_EQ(regionCount(composed), 1);
    EXPECT_GT(composed->GetNumberOfCells(), shell->GetNumberOfCells());
    ASSERT_NE(locks.right, nullptr);
    ASSERT_NE(locks.left, nullptr);
    EXPECT_GT(locks.right->GetBounds()[1], 0.0);
    EXPECT_LT(locks.left->GetBounds()[0], 0.0);
    // The composition hands the locks back only: the export's store waits for the accepted apply.
    EXPECT_EQ(lidLockMesh(true), nullptr);
    EXPECT_EQ(lidLockMesh(false), nullptr);
}

// The worker's composition keeps its locks beside itself until the tool takes them; a
// composer handed out later, or a main-thread composition, replaces them.
TEST_F(HsdStrategyTest, TheWorkerComposerHandsItsLocksToTheToolNotToTheStore)
{
    auto shell = closedHelmetShell();
    HSDVolumeCompositionStrategy strategy;
    HsdLidSeatDefinedEvent seats;
    seats.defined = true;
    seats.seats = {seatOn(shell, 74.0, 32.0, 0.0, true)};
    bus->publish(seats);

    VolumeWorkerComposer composer = strategy.workerComposer();
    ASSERT_TRUE(composer);
    // The composer is called here as a worker would call it, with no extra mesh and no cancel
    // flag; both may be null.
    ASSERT_NE(composer(shell, nullptr, nullptr), nullptr);
    EXPECT_EQ(lidLockMesh(true), nullptr);
    const std::optional<LidLockPair> locks = strategy.takeComposedLocks();
    ASSERT_TRUE(locks.has_value());
    EXPECT_NE(locks->right, nullptr);
    EXPECT_EQ(locks->left, nullptr);
    // Taking empties the strategy's pair but still returns an engaged optional, so a second take
    // reads as "no locks" and cannot deliver the same lock twice.
    const std::optional<LidLockPair> again = strategy.takeComposedLocks(); // taken once
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->right, nullptr);
}

// Locks laid unfused over an open wall would overlap it: no solid, so no composition.
TEST_F(HsdStrategyTest, AnOpenShellIsNotComposedAndItsLocksAreNotStored)
{
    auto band = testsupport::lidBand(); // open at both rims: no closed base
    const LidSeatEntry lower = seatOn(band, 70.0, 26.0, 0.0, true);
    // The pair starts with a dummy lock on purpose: only then do the null checks show that a
    // failed composition clears its output instead of leaving it as it was.
    LidLockPair locks {testsupport::MeshFactory::cube(1.0, 1), nullptr};
    EXPECT_EQ(composeWithLidSeats({lower}, {}, band, &locks), nullptr);
    EXPECT_EQ(locks.right, nullptr);
    EXPECT_EQ(locks.left, nullptr);
}

TEST_F(HsdStrategyTest, TheLaterSeatOfASideIsStored)
{
    auto shell = closedHelmetShell();
    // The two seats share the right side but lie apart, at y of about -31.4 and +31.4 mm (62.8
    // times the sine of 30°), so the bounds of one lock cannot pass for the other's.
    const LidSeatEntry first = seatOn(shell, 74.0, 32.0, -30.0, true);
    const LidSeatEntry later = seatOn(shell, 74.0, 32.0, 30.0, true);
    vtkNew<vtkStaticCellLocator> locator;
    locator->SetDataSet(shell);
    locator->BuildLocator();
    // The expected lock is placed independently from the later seat's frame on the same uncomposed
    // shell, which gives a reference for the returned one.
    const LidLockPlacement second = placeLidLock(later.seat.frame, shell, locator, 0.0);
    ASSERT_TRUE(second.ok);

    LidLockPair locks;
    ASSERT_NE(composeWithLidSeats({first, later}, {}, shell, &locks), nullptr);
    ASSERT_NE(locks.right, nullptr);
    EXPECT_EQ(locks.left, nullptr);
    double stored[6], expected[6];
    locks.right->GetBounds(stored);
    mergeLidLockParts(second)->GetBounds(expected);
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(stored[k], expected[k], 1e-9);
}

TEST_F(HsdStrategyTest, ALockThatCannotBePlacedFailsTheCompositionAndStoresNothing)
{
    auto band = testsupport::lidBand();
    LidSeatEntry good = seatOn(band, 70.0, 32.0, 0.0, true);
    // The copy differs in its side and, below, in its frame origin; the anchor stays on the shell,
    // so it is the frame that puts this lock out of reach.
    LidSeatEntry away = good;
    away.seat.rightSide = false;
    for (int k = 0; k < 3; ++k)
        away.seat.frame.origin[k] += 500.0; // nowhere near the shell
    // This lock is stored on the left, the side of the seat that cannot be placed, and must
    // survive as the same object.
    const auto accepted = testsupport::MeshFactory::cube(2.0, 1); // the locks of the shell shown
    setLidLockMesh(false, accepted);

    LidLockPair locks {testsupport::MeshFactory::cube(1.0, 1), nullptr};
    EXPECT_EQ(composeWithLidSeats({good, away}, {}, band, &locks), nullptr);
    EXPECT_EQ(locks.right, nullptr);
    EXPECT_EQ(locks.left, nullptr);
    EXPECT_EQ(lidLockMesh(true), nullptr);
    EXPECT_EQ(lidLockMesh(false).Get(), accepted.Get());
    // Seats without a shell give null, and the lock output may be left out of the call.
    EXPECT_EQ(composeWithLidSeats({good}, {}, nullptr), nullptr);
    // Without seats the shell passes through as the same object, even this open band: being closed
    // is demanded only when there are locks to fuse.
    EXPECT_EQ(composeWithLidSeats({}, {}, band).Get(), band.Get());
}
