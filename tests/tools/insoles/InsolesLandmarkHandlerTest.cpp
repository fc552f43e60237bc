/*
 * Drives the landmark handler through bus events on a synthetic foot and checks what it publishes,
 * stores and draws. A pick needs the landmark step to be active first, then a request naming a
 * landmark, and after that a click. The handler passes the clicked point to the store and advances
 * to the next landmark it still wants. The fixture records the handler's answers in vectors, so
 * the tests compare event history with the state of the shared store, the handler's counts and the
 * renderer. The last test writes the landmarks straight into the store instead of clicking.
 */
#include "tools/insoles/InsolesLandmarkHandler.h"
#include "core/EventBus.h"
#include "core/ToolEvents.h"
#include "scene/Lang.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "scene/ToolClickEvents.h"
#include "support/SyntheticFoot.h"
#include "tools/insoles/FootLandmarkStore.h"
#include "tools/insoles/InsolesLandmarkEvents.h"
#include "tools/lowerextremity/AfoAlignEvents.h"

#include <gtest/gtest.h>

#include <vtkRenderer.h>

#include <vector>

namespace {

using insoles::FootPoint;

// Click points on the synthetic foot (the store drops each onto the surface).
constexpr FootPoint kHeelClick {20, 0, 0};
// The medial side of this foot is +y: the first head and the medial malleolus have a positive y,
// the fifth head and the lateral malleolus a negative one.
constexpr FootPoint kFirstClick {180, 30, 8};
constexpr FootPoint kFifthClick {180, -30, 8};
constexpr FootPoint kMedialMalleolusClick {testsupport::SyntheticFoot::kLegX, 52, 75};
constexpr FootPoint kLateralMalleolusClick {testsupport::SyntheticFoot::kLegX, -52, 72};

// Member order matters here: the store and the handler receive the addresses of the scene, the bus
// and the store, so those have to be declared before whatever uses them.
class InsolesLandmarkHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clicks are dropped onto the mesh stored under "default", so a test that clicks
        // without it places nothing.
        scene.getMeshHandler()->setMesh("default", Mesh(testsupport::SyntheticFoot::build(48, 60)));
        handler.subscribeEvents();
        bus.subscribe<InsolesAlignStateChangedEvent>(
            [this](InsolesAlignStateChangedEvent& e) { states.push_back(e); });
        bus.subscribe<InsolesLandmarkPlacedEvent>(
            [this](InsolesLandmarkPlacedEvent& e) { placed.push_back(e.index); });
        bus.subscribe<InsolesMeasurementsUpdatedEvent>(
            [this](InsolesMeasurementsUpdatedEvent& e) { measurements.push_back(e); });
        bus.subscribe<ActiveToolChangedEvent>(
            [this](ActiveToolChangedEvent& e) { tools.push_back(e.toolId); });
        bus.subscribe<FootLandmarksSharedEvent>([this](FootLandmarksSharedEvent& e) { shared.push_back(e); });
    }

    // The payload is the same whichever landmark is meant, so the landmark a click places depends
    // on the one the handler awaits at that moment.
    void click(const FootPoint& p) { bus.publish(AfoAlignPointPickedEvent {p, -1}); }
    // Opens or leaves the two steps in one event; passing false twice means that neither the
    // landmark nor the measurement step is showing.
    void step(bool landmark, bool measure)
    {
        bus.publish(InsolesLandmarkStepActiveEvent {landmark, measure});
    }

    MeshModule scene;
    EventBus bus;
    insoles::FootLandmarkStore store {&scene, &bus};
    vtkNew<vtkRenderer> renderer;
    InsolesLandmarkHandler handler {
        InsolesLandmarkContext {&scene, &bus, &store, [this] { return renderer.Get(); }}};
    std::vector<InsolesAlignStateChangedEvent> states;
    std::vector<int> placed;
    std::vector<InsolesMeasurementsUpdatedEvent> measurements;
    std::vector<int> tools;
    std::vector<FootLandmarksSharedEvent> shared;
};

TEST_F(InsolesLandmarkHandlerTest, OneChipThenClicksPlaceTheRequiredLandmarksAndWithOptionalTheMalleoli)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Heel});
    // Starting a pick switches the active tool to 63 once; the later advances within the same run
    // must not publish the change again, which the size check below confirms.
    EXPECT_EQ(tools, std::vector<int> {63});
    EXPECT_EQ(
        states.back().status, Lang::tr("ins_lm_pick_on_surface").arg(Lang::tr("ins_lm_heel")).toStdString());

    click(kHeelClick);
    click(kFirstClick);
    click(kFifthClick);
    EXPECT_EQ(placed, (std::vector<int> {0, 1, 2}));
    // The optional landmarks are still hidden, so the advance stops after the third required one
    // and -1 means that no landmark is awaited.
    EXPECT_EQ(handler.activeLandmark(), -1);
    EXPECT_TRUE(states.back().canAlign);
    // Bit i of the mask stands for landmark i: heel 0, first head 1 and fifth head 2 give 0b111.
    EXPECT_EQ(states.back().placedMask, 0b111);
    EXPECT_EQ(handler.sphereCount(), 3u);
    EXPECT_EQ(tools.size(), 1u) << "the advance is not a user choice";

    click(kMedialMalleolusClick);
    EXPECT_EQ(placed.size(), 3u) << "nothing awaited: the click is ignored";

    // With the optional landmarks shown, re-placing the fifth head moves it
    // and the advance goes on to the malleoli.
    bus.publish(InsolesOptionalLandmarksToggledEvent {true});
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::FifthMetatarsalHead});
    click(kFifthClick);
    EXPECT_EQ(handler.activeLandmark(), insoles::MedialMalleolus);
    click(kMedialMalleolusClick);
    click(kLateralMalleolusClick);
    // Placing the fifth head again is announced again, hence the second 2. The advance then jumps
    // to 7 and 8, the malleoli, without offering the indices in between.
    EXPECT_EQ(placed, (std::vector<int> {0, 1, 2, 2, 7, 8}));
    EXPECT_EQ(handler.activeLandmark(), -1);
    // Bits 0, 1, 2, 7 and 8 are set; the repeated fifth head leaves its bit as it was.
    EXPECT_EQ(states.back().placedMask, 0b110000111);
}

TEST_F(InsolesLandmarkHandlerTest, OptionalChipPlacesOnlyItsLandmark)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Navicular});
    click({100, 30, 5});
    EXPECT_EQ(placed, std::vector<int> {insoles::Navicular});
    // The required landmarks are all unplaced at this point, yet the handler does not go on to the
    // heel: a pick that began with this optional landmark ends with it.
    EXPECT_EQ(handler.activeLandmark(), -1);
    EXPECT_EQ(states.back().placedMask, 1 << insoles::Navicular);
}

TEST_F(InsolesLandmarkHandlerTest, AClickTheStoreCannotPlaceIsNotAnnouncedButTheAdvanceRuns)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Heel});
    // Without the mesh the store has no surface to drop the point onto, so the click fails after
    // the pick was accepted.
    scene.getMeshHandler()->meshes.erase("default");
    click(kHeelClick);
    EXPECT_TRUE(placed.empty());
    EXPECT_FALSE(store.isSet(insoles::Heel));
    EXPECT_EQ(handler.activeLandmark(), insoles::Heel) << "the heel is offered again";
}

TEST_F(InsolesLandmarkHandlerTest, LeavingTheStepCancelsThePick)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Heel});
    // Leaving drops the awaited landmark, so the click that follows finds nothing to place.
    step(false, false);
    click(kHeelClick);
    EXPECT_TRUE(placed.empty());
    EXPECT_EQ(handler.sphereCount(), 0u);
}

TEST_F(InsolesLandmarkHandlerTest, ClearingReportsAnEmptyStateAndMeasurementsNeedTheRequiredLandmarks)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Heel});
    click(kHeelClick);
    click(kFirstClick);
    ASSERT_FALSE(shared.empty());
    // The shared event goes out for incomplete sets too, with valid false, so a receiver has to
    // check that flag before using the positions.
    EXPECT_FALSE(shared.back().valid) << "the fifth head is still missing";
    EXPECT_TRUE(shared.back().fromInsoles);
    ASSERT_FALSE(measurements.empty());
    EXPECT_FALSE(measurements.back().measurements.footLengthPresent);
    EXPECT_FALSE(measurements.back().measurements.metatarsalWidthPresent);
    EXPECT_EQ(measurements.back().message, Lang::tr("ins_meas_need_required").toStdString());

    click(kFifthClick);
    ASSERT_TRUE(shared.back().valid);
    // The comparison is exact and uses the store's position, not kHeelClick, because the store
    // moves a click onto the surface.
    EXPECT_EQ(shared.back().heel, *store.position(insoles::Heel));
    EXPECT_EQ(shared.back().fifthMetatarsal, *store.position(insoles::FifthMetatarsalHead));
    EXPECT_TRUE(measurements.back().measurements.footLengthPresent);
    EXPECT_TRUE(measurements.back().message.empty());

    bus.publish(InsolesLandmarksClearRequestedEvent {});
    // This reference points into the states vector, and another recorded event could reallocate
    // it, so nothing may be published between here and the last use of state.
    const InsolesAlignStateChangedEvent& state = states.back();
    EXPECT_EQ(state.requiredPlaced, 0);
    EXPECT_FALSE(state.canAlign);
    EXPECT_FALSE(state.aligned);
    EXPECT_EQ(state.placedMask, 0);
    EXPECT_EQ(state.status, Lang::tr("ins_lm_cleared").toStdString());
    EXPECT_EQ(handler.sphereCount(), 0u);
    EXPECT_FALSE(shared.back().valid);
    // After clearing, the positions are reset to zeros; a heel at the origin is therefore no sign
    // of a placed landmark, valid is.
    EXPECT_EQ(shared.back().heel, (std::array<double, 3> {0, 0, 0}));
}

// Metatarsal heads clicked on the top of the foot: the measurements and the
// alignment say so instead of measuring a tilted foot or turning it over.
TEST_F(InsolesLandmarkHandlerTest, HeadsPickedOnTheDorsumAreRefusedByMeasurementAndAlignment)
{
    step(true, false);
    bus.publish(InsolesLandmarkPickRequestedEvent {insoles::Heel});
    click(kHeelClick);
    click({180, 30, 55});
    click({180, -30, 55});
    // Valid says that the three required landmarks are placed, not that they are usable: heads at
    // z = 55 instead of 8 still pass here and are refused further on.
    ASSERT_TRUE(shared.back().valid);
    const std::string offSole = Lang::tr("ins_lm_off_sole").toStdString();
    EXPECT_EQ(measurements.back().message, offSole);
    EXPECT_FALSE(measurements.back().measurements.footLengthPresent);

    bus.publish(InsolesAlignRequestedEvent {});
    EXPECT_EQ(states.back().status, offSole);
    EXPECT_FALSE(store.isAligned());
}

TEST_F(InsolesLandmarkHandlerTest, MeasurementLinesOnlyInTheMeasurementStep)
{
    // The store is filled before any step is active, so the spheres counted below must come from
    // the store's content and not from clicks.
    store.setLandmark(insoles::Heel, kHeelClick);
    store.setLandmark(insoles::FirstMetatarsalHead, kFirstClick);
    store.setLandmark(insoles::FifthMetatarsalHead, kFifthClick);
    store.setLandmark(insoles::MedialMalleolus, kMedialMalleolusClick);

    step(true, false);
    // The toggle is remembered although it draws nothing yet; entering the measurement step shows
    // the lines without a second toggle.
    bus.publish(InsolesMeasureOverlayToggledEvent {true});
    EXPECT_EQ(handler.overlayActorCount(), 0u);
    EXPECT_EQ(handler.sphereCount(), 4u);

    step(false, true);
    // Metatarsal width, heel width, malleolus height, malleolus and ankle girth loops.
    EXPECT_EQ(handler.overlayActorCount(), 5u);
    // Four landmark spheres plus five measurement actors make nine.
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 9) << "no render window: one renderer holds all";

    // Switching the overlay off removes its five actors and leaves the spheres, which do not
    // depend on the toggle.
    bus.publish(InsolesMeasureOverlayToggledEvent {false});
    EXPECT_EQ(handler.overlayActorCount(), 0u);
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 4);
}

} // namespace
