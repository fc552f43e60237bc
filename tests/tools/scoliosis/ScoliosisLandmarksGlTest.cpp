// Landmark picking and the scene overlays of the scoliosis handler on a real
// viewport, with the synthetic torso in a scanner pose: the triplet asked in
// turn, markers where the clicks land, the C7 and side checks, the camera,
// and which overlay each step shows until teardown removes them all.

#include "ScoliosisHandlerGlFixture.h"

#include "core/WorkspaceBootstrapEvents.h"
#include "scene/Lang.h"

#include <gmock/gmock.h>

#include <vtkActor.h>
#include <vtkCamera.h>
#include <vtkFloatArray.h>
#include <vtkLookupTable.h>
#include <vtkPointData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>
#include <string>

namespace {

using scoliosis::Vec3;
using testing::HasSubstr;

// Converts the Lang text to std::string so it compares directly with the message field of the
// state events. Looking texts up by key keeps the expectations independent of the wording.
std::string tr(const char* key)
{
    return Lang::tr(key).toStdString();
}
/// `key` filled with the landmark name of `nameKey`.
std::string tr(const char* key, const char* nameKey)
{
    // arg puts the translated landmark name into the placeholder of the sentence before the
    // conversion, since std::string has no such substitution.
    return Lang::tr(key).arg(Lang::tr(nameKey)).toStdString();
}

// Not normalised: with a unit vector as b, the result is the length of a along b, and its sign
// tells which side a lies on.
double dot(const Vec3& a, const Vec3& b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Drives the handler through bus events and clicks, then checks three things: the events it
// publishes, its internal state through Access, and the actors in the renderer. The stage methods
// write handler state directly, so overlays can be tested without running the whole workflow
// first.
class ScoliosisLandmarksGlTest : public scoliosis_test::ScoliosisHandlerGlFixture {
protected:
    // The watches must be in place before a test publishes anything, because lastActive and
    // lastMessage read the last recorded event and need at least one.
    void SetUp() override
    {
        ScoliosisHandlerGlFixture::SetUp();
        events.watch<scoliosis::ScoliosisActiveLandmarkEvent>("active")
            .watch<scoliosis::ScoliosisLandmarkPlacedEvent>("placed")
            .watch<scoliosis::ScoliosisLandmarkStateEvent>("state");
    }

    /// The posed torso as the working mesh, drawn and framed by the camera.
    Mesh* loadTorsoInView()
    {
        Mesh* mesh = loadTorso();
        // The actor has to be in the renderer before ResetCamera, which frames the visible actors
        // it finds there.
        sceneRenderer()->AddActor(mesh->actor);
        sceneRenderer()->ResetCamera();
        return mesh;
    }
    // Requests a landmark over the bus. An index outside the landmark range disarms picking, which
    // one test does with 10.
    void pick(int index) { bus->publish(scoliosis::ScoliosisLandmarkPickRequestedEvent {index}); }
    // Precondition: an active-landmark event has been recorded, as back() on an empty list is
    // undefined. The value -1 means that no landmark is armed.
    int lastActive() const { return events.all<scoliosis::ScoliosisActiveLandmarkEvent>().back().index; }
    // Also needs a recorded event. The text is returned by value, so it stays usable after further
    // events arrive.
    std::string lastMessage() const
    {
        return events.all<scoliosis::ScoliosisLandmarkStateEvent>().back().message;
    }
    // Null while no marker is drawn for that index. The index is not checked here, so it must lie
    // between 0 and kLandmarkCount - 1. The pointer does not own the actor; a test that looks at a
    // marker after its removal must hold it in a vtkSmartPointer.
    vtkActor* marker(int index) { return Access::landmarkActors(*handler)[static_cast<std::size_t>(index)]; }
    /// A direction of the aligned torso frame in the scan's coordinates.
    Vec3 scanDirection(const Vec3& v) const
    {
        // A direction must not pick up the translation of the pose. Subtracting the transformed
        // origin cancels it: with apply(v) = R v + t, the result is (R v + t) - t = R v.
        const Vec3 a = pose.apply(v);
        const Vec3 o = pose.apply({0.0, 0.0, 0.0});
        return {a[0] - o[0], a[1] - o[1], a[2] - o[2]};
    }
    // Points from the focal point to the camera, so a positive dot product with a direction means
    // the camera stands on that side. The numbers are copied out of the arrays the camera owns,
    // which lets a test compare an earlier view with a later one.
    Vec3 cameraOffset()
    {
        vtkCamera* camera = sceneRenderer()->GetActiveCamera();
        const double* p = camera->GetPosition();
        const double* f = camera->GetFocalPoint();
        return {p[0] - f[0], p[1] - f[1], p[2] - f[2]};
    }

    /// A rectified torso ready for the preview: the working surface with both
    /// map arrays (deviation -20 .. +20 mm over the points), the handler's
    /// torso copy and one ventilation hole on the front.
    void stageRectifiedTorso()
    {
        auto surface = vtkSmartPointer<vtkPolyData>::New();
        // A deep copy, so the map arrays are attached to this surface and the working mesh stays
        // as it was loaded.
        surface->DeepCopy(workingMesh()->polyData);
        const vtkIdType n = surface->GetNumberOfPoints();
        for (const char* name : {"scoliosisDeviationMm", "scoliosisClearanceMm"}) {
            auto values = vtkSmartPointer<vtkFloatArray>::New();
            values->SetName(name);
            values->SetNumberOfValues(n);
            // A linear ramp over the point index: point 0 gets -20, the middle point 0 and the
            // last one 20 - 40/n, just under +20. Both ends pass the -15 to 15 colour range, which
            // the colouring test relies on.
            for (vtkIdType i = 0; i < n; ++i)
                values->SetValue(
                    i, static_cast<float>(-20.0 + 40.0 * static_cast<double>(i) / static_cast<double>(n)));
            // AddArray stores the array under its name without making it the active scalars, so a
            // mapper has to select it by that name.
            surface->GetPointData()->AddArray(values);
        }
        Access::rectified(*handler).torso = surface;
        // The preview needs an empty error as well as a surface: a non-empty error makes
        // updateBracePreview drop the actors.
        Access::rectified(*handler).error.clear();
        auto torso = vtkSmartPointer<vtkPolyData>::New();
        torso->DeepCopy(workingMesh()->polyData);
        Access::torso(*handler) = torso;
        scoliosis::BraceFeature hole;
        hole.kind = scoliosis::FeatureShape::Hexagon;
        hole.center = scanPoint(3);
        // The hole's axes are given in the aligned torso frame, y to the front and z up, and
        // turned into the scan's pose like its centre.
        hole.normal = scanDirection({0.0, 1.0, 0.0});
        hole.up = scanDirection({0.0, 0.0, 1.0});
        hole.radius = 6.0;
        hole.halfLength = 6.0;
        Access::featureLayout(*handler).features = {hole};
        // Kept equal to the number of holes in the feature list.
        Access::featureLayout(*handler).holeCount = 1;
        // Comes last, because it builds the preview, ghost and feature actors from the state
        // written above.
        Access::updateBracePreview(*handler);
    }
    /// Estimated analysis landmarks with a spine path from C7 down to S1.
    void stageSpine()
    {
        // The path gets five points: C7, two thoracic levels, one lumbar level and S1.
        auto& analysis = Access::analysisLandmarks(*handler);
        analysis.c7 = scanPoint(0);
        analysis.s1 = scanPoint(3);
        analysis.thoracicLevels = {scanPoint(4), scanPoint(5)};
        analysis.lumbarLevels = {scanPoint(6)};
        analysis.ready = true;
        // Only the flag is set and the scan is not moved, so scanPoint still matches the mesh in
        // the tests that call this.
        Access::aligned(*handler) = true;
        Access::landmarksEstimated(*handler) = true;
        // The overlay is built from the landmarks and flags above, so they must be written before
        // this call.
        Access::updateSpineOverlay(*handler);
    }
};

TEST_F(ScoliosisLandmarksGlTest, TheTripletIsAskedInTurnAndEveryClickIsMarked)
{
    enterStep("spine_alignment");
    Mesh* mesh = loadTorsoInView();
    // The inScene checks only mean something if the handler draws into the same renderer the
    // fixture looks at.
    ASSERT_EQ(Access::renderer(*handler), sceneRenderer());

    // ASIS-R asked for first: after it C7, then ASIS-L.
    pick(2);
    EXPECT_TRUE(Access::active(*handler));
    EXPECT_EQ(lastActive(), 2);
    EXPECT_EQ(lastMessage(), tr("scs_pick_landmark_prompt", "scg_short_asis_r"));
    // One pick is enough for the whole triplet: each placement arms the lowest index still
    // missing. Starting at 2 the order is 2, 0, 1 and then -1.
    click(scanPoint(2));
    EXPECT_EQ(lastActive(), 0);
    EXPECT_EQ(
        lastMessage(), tr("scs_landmark_placed", "scg_short_asis_r") + " " + tr("scs_pick_landmark_prompt", "scg_short_c7"));

    ASSERT_NE(marker(2), nullptr);
    EXPECT_TRUE(inScene(marker(2)));
    EXPECT_TRUE(marker(2)->GetVisibility());
    // VTK pickers skip actors that are not pickable, so a marker does not catch a click meant for
    // the scan beneath it.
    EXPECT_FALSE(marker(2)->GetPickable());
    const double* colour = marker(2)->GetProperty()->GetColor();
    EXPECT_NEAR(colour[0], 0.20, 1e-9);
    EXPECT_NEAR(colour[1], 0.80, 1e-9);
    EXPECT_NEAR(colour[2], 0.95, 1e-9);
    // 1 % of the scan's diagonal, centred on the click (24-step sphere: its
    // box is within 1 % of the radius).
    const double radius = 0.01 * mesh->polyData->GetLength();
    // Bounds are ordered xmin, xmax, ymin, ymax, zmin, zmax, so half the x extent is the radius.
    // For a diagonal of 1000 mm that is 10 mm, give or take 0.1. The position is checked before
    // the third click, because completing the triplet moves scan and markers into the aligned
    // frame.
    const double* box = marker(2)->GetBounds();
    EXPECT_NEAR((box[1] - box[0]) / 2.0, radius, 0.01 * radius);
    EXPECT_NEAR((box[0] + box[1]) / 2.0, scanPoint(2)[0], 0.01 * radius);

    click(scanPoint(0));
    EXPECT_EQ(lastActive(), 1);
    // C7 adds a stage text between the confirmation and the next prompt.
    EXPECT_EQ(lastMessage(),
        tr("scs_landmark_placed", "scg_short_c7") + " " + tr("scs_stage_c7") + " "
            + tr("scs_pick_landmark_prompt", "scg_short_asis_l"));

    click(scanPoint(1));
    EXPECT_EQ(lastActive(), -1);
    EXPECT_EQ(Access::activeLandmark(*handler), -1);
    EXPECT_TRUE(Access::landmarks(*handler).hasTriplet());
    const auto placed = events.all<scoliosis::ScoliosisLandmarkPlacedEvent>();
    ASSERT_EQ(placed.size(), 3u);
    // The placement events follow the order of the clicks, not the order of the indices.
    EXPECT_EQ(placed[0].index, 2);
    EXPECT_EQ(placed[1].index, 0);
    EXPECT_EQ(placed[2].index, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(inScene(marker(i))) << i;
    // Index 3 was never clicked and gets no marker, although the triplet is complete.
    EXPECT_EQ(marker(3), nullptr);

    // The markers belong to the landmark steps.
    enterStep("scoliosis_design");
    // The marker is hidden and not removed, which is why returning to the step can show it again.
    EXPECT_FALSE(marker(0)->GetVisibility());
    enterStep("spine_alignment");
    EXPECT_TRUE(marker(0)->GetVisibility());
}

TEST_F(ScoliosisLandmarksGlTest, AnImplausibleC7IsReportedAndStaysWhereItWasClicked)
{
    enterStep("spine_alignment");
    loadTorsoInView();
    pick(0);
    const Vec3 low = scanPoint(8); // the left trochanter, near the bottom of the standing scan
    click(low);

    const std::string message = lastMessage();
    // rfind with position 0 tests for a prefix: it returns 0 only if the message begins with the
    // confirmation followed by the warning.
    EXPECT_EQ(message.rfind(tr("scs_landmark_placed", "scg_short_c7") + " " + tr("scs_c7_implausible"), 0), 0u)
        << message;
    EXPECT_THAT(message, HasSubstr(tr("scs_pick_landmark_prompt", "scg_short_asis_l")));
    const auto& landmarks = Access::landmarks(*handler);
    ASSERT_TRUE(landmarks.isPlaced(scoliosis::LandmarkIndex::C7));
    // Compared exactly: the check only warns, and the stored point is the clicked one, neither
    // moved nor rejected.
    EXPECT_EQ(landmarks.at(scoliosis::LandmarkIndex::C7), low);
    ASSERT_NE(marker(0), nullptr);

    // A plausible C7 clicked again replaces the point without the warning.
    pick(0);
    click(scanPoint(0));
    EXPECT_EQ(lastMessage().find(tr("scs_c7_implausible")), std::string::npos);
    EXPECT_EQ(Access::landmarks(*handler).at(scoliosis::LandmarkIndex::C7), scanPoint(0));
}

TEST_F(ScoliosisLandmarksGlTest, ALandmarkClickedOnTheWrongSideIsRepaired)
{
    enterStep("spine_alignment");
    loadTorsoInView();
    pick(0);
    click(scanPoint(0));
    // ASIS-R asked for, but the patient's left ASIS clicked.
    pick(2);
    click(scanPoint(1));

    const auto& landmarks = Access::landmarks(*handler);
    EXPECT_TRUE(landmarks.isPlaced(scoliosis::LandmarkIndex::AsisLeft));
    EXPECT_FALSE(landmarks.isPlaced(scoliosis::LandmarkIndex::AsisRight));
    EXPECT_EQ(landmarks.at(scoliosis::LandmarkIndex::AsisLeft), scanPoint(1));
    EXPECT_THAT(lastMessage(), HasSubstr(tr("scs_landmark_side_fixed")));
    // The marker moved with the landmark, and the missing side is asked for.
    ASSERT_NE(marker(1), nullptr);
    EXPECT_TRUE(inScene(marker(1)));
    // No marker may remain under the index that was asked for, as it would show a landmark that is
    // not placed.
    EXPECT_EQ(marker(2), nullptr);
    EXPECT_EQ(lastActive(), 2);
    EXPECT_THAT(lastMessage(), HasSubstr(tr("scs_pick_landmark_prompt", "scg_short_asis_r")));
}

TEST_F(ScoliosisLandmarksGlTest, TheCameraTurnsToTheLandmarkOnlyWithAutoCamera)
{
    enterStep("spine_alignment");
    loadTorsoInView();
    pick(0);
    click(scanPoint(0)); // C7 tells front from back; ASIS-L is asked for next
    const Vec3 towardsViewer = cameraOffset();
    // Compares the front component with half the length of the offset, so the camera must be
    // within 60 degrees of straight ahead. At a distance of 1000 mm the front component has to
    // exceed 500.
    EXPECT_GT(dot(towardsViewer, scanDirection({0.0, 1.0, 0.0})),
        0.5 * std::sqrt(dot(towardsViewer, towardsViewer)))
        << "the ASIS are seen from the front";

    // Asking again for a landmark that is already placed turns the camera too.
    pick(0);
    const Vec3 c7View = cameraOffset();
    EXPECT_LT(dot(c7View, scanDirection({0.0, 1.0, 0.0})), 0.0) << "C7 is seen from behind";

    bus->publish(scoliosis::ScoliosisAutoCameraEvent {false});
    // With the automatic camera this request would swing the view to the front, so an unchanged
    // offset shows that the switch works. The index check at the end proves the request itself was
    // still accepted.
    pick(1);
    const Vec3 after = cameraOffset();
    for (int c = 0; c < 3; ++c)
        EXPECT_DOUBLE_EQ(after[c], c7View[c]);
    EXPECT_EQ(lastActive(), 1);
}

TEST_F(ScoliosisLandmarksGlTest, DisarmingAndStrayClicksChangeNothing)
{
    enterStep("spine_alignment");
    loadTorsoInView();
    click(scanPoint(0)); // nothing armed
    pick(0);
    // The landmarks run from 0 to 9, so 10 is the first index outside the range. It cancels the
    // request for C7 made just before, and the click that follows must find nothing armed.
    pick(10);
    EXPECT_EQ(lastActive(), -1);
    EXPECT_EQ(Access::activeLandmark(*handler), -1);
    click(scanPoint(0));

    EXPECT_EQ(events.count<scoliosis::ScoliosisLandmarkPlacedEvent>(), 0u);
    for (bool placed : Access::landmarks(*handler).placed)
        EXPECT_FALSE(placed);
    for (int i = 0; i < scoliosis::kLandmarkCount; ++i)
        EXPECT_EQ(marker(i), nullptr) << i;
}

TEST_F(ScoliosisLandmarksGlTest, AMarkerOnAnEmptySceneIsThreeMillimetres)
{
    // Calls the handler directly with no mesh loaded, so there is no diagonal to scale from and
    // the fixed radius of 3 mm applies. The tolerance of 0.03 is again 1 % of the radius.
    Access::showLandmarkMarker(*handler, 5, Vec3 {10.0, 20.0, 30.0});
    ASSERT_NE(marker(5), nullptr);
    const double* box = marker(5)->GetBounds();
    EXPECT_NEAR((box[1] - box[0]) / 2.0, 3.0, 0.03);
    EXPECT_NEAR((box[4] + box[5]) / 2.0, 30.0, 0.03);
    // An empty working mesh has no size either (its bounds are unset, not 0).
    loadTorso(vtkSmartPointer<vtkPolyData>::New());
    vtkSmartPointer<vtkActor> first = marker(5); // held, so its address cannot be reused
    Access::showLandmarkMarker(*handler, 5, Vec3 {10.0, 20.0, 30.0});
    // Bounds are read again because the earlier pointer belongs to the replaced actor and would
    // only repeat its values.
    box = marker(5)->GetBounds();
    EXPECT_NEAR((box[1] - box[0]) / 2.0, 3.0, 0.03);
    EXPECT_FALSE(inScene(first)) << "a marker shown again replaces the old one";
    EXPECT_TRUE(inScene(marker(5)));
}

TEST_F(ScoliosisLandmarksGlTest, ClearingTheLandmarksRemovesTheMarkersAndKeepsTheScan)
{
    enterStep("spine_alignment");
    Mesh* mesh = loadTorsoInView();
    pick(0);
    click(scanPoint(0));
    click(scanPoint(1));
    // Holding a reference keeps the actor alive after the handler lets go of it, so the renderer
    // can still be asked about it.
    vtkSmartPointer<vtkActor> c7Marker = marker(0);
    // Only two of the triplet are placed, so no alignment has run; the aligned state that clearing
    // must reset is written here.
    stageSpine();
    ASSERT_NE(Access::spineActor(*handler), nullptr);
    double before[3];
    mesh->polyData->GetPoint(0, before);

    bus->publish(scoliosis::ScoliosisClearLandmarksRequestedEvent {});
    EXPECT_FALSE(inScene(c7Marker));
    for (int i = 0; i < scoliosis::kLandmarkCount; ++i)
        EXPECT_EQ(marker(i), nullptr) << i;
    EXPECT_EQ(Access::spineActor(*handler), nullptr);
    EXPECT_FALSE(Access::aligned(*handler));
    EXPECT_FALSE(Access::landmarksEstimated(*handler));
    EXPECT_FALSE(Access::analysisLandmarks(*handler).ready);
    EXPECT_TRUE(Access::analysisLandmarks(*handler).thoracicLevels.empty());
    EXPECT_EQ(lastActive(), -1);
    const auto state = events.all<scoliosis::ScoliosisLandmarkStateEvent>().back();
    EXPECT_EQ(state.message, tr("scs_landmarks_cleared"));
    // One entry per landmark, ten in all, each back to not placed.
    EXPECT_EQ(state.placed, std::vector<bool>(10, false));
    EXPECT_FALSE(state.canAlign);
    double after[3];
    workingMesh()->polyData->GetPoint(0, after);
    // Exact equality, since clearing must not touch the coordinates of the scan.
    EXPECT_EQ(Vec3({after[0], after[1], after[2]}), Vec3({before[0], before[1], before[2]}));
}

TEST_F(ScoliosisLandmarksGlTest, TheCompletedTripletAlignsTheScanAndAClearedSetAlignsAgainFromThere)
{
    events.watch<scoliosis::ScoliosisAlignedEvent>("aligned");
    enterStep("spine_alignment");
    loadTorsoInView();
    pick(0);
    // A single pick suffices, as each click arms the next index. The alignment runs on the third
    // click, hence exactly one aligned event.
    for (int i : {0, 1, 2})
        click(scanPoint(i));
    ASSERT_EQ(events.count<scoliosis::ScoliosisAlignedEvent>(), 1u);
    ASSERT_TRUE(Access::aligned(*handler));
    ASSERT_TRUE(Access::landmarksEstimated(*handler));
    // The markers followed the landmarks into the aligned frame, and the
    // estimated spine path is drawn in this step.
    const auto alignedSet = Access::landmarks(*handler);
    const double* box = marker(0)->GetBounds();
    EXPECT_NEAR((box[4] + box[5]) / 2.0, alignedSet.at(scoliosis::LandmarkIndex::C7)[2], 0.5);
    ASSERT_NE(Access::spineActor(*handler), nullptr);
    EXPECT_TRUE(inScene(Access::spineActor(*handler)));
    EXPECT_TRUE(Access::spineActor(*handler)->GetVisibility());

    // Clearing keeps the scan where the alignment put it.
    vtkPolyData* alignedScan = workingMesh()->polyData;
    double before[3];
    alignedScan->GetPoint(0, before);
    bus->publish(scoliosis::ScoliosisClearLandmarksRequestedEvent {});
    // The same polydata object must still be in place, so clearing neither undoes the alignment
    // nor swaps the mesh.
    EXPECT_EQ(workingMesh()->polyData.GetPointer(), alignedScan);
    EXPECT_EQ(Access::spineActor(*handler), nullptr);

    // The triplet clicked again on the aligned scan aligns once more, as a
    // second undo step, and the scan barely moves.
    pick(0);
    // These points are in the aligned frame. The scanPoint positions describe the scan before it
    // moved and would no longer lie on it.
    for (int i : {0, 1, 2})
        click(alignedSet.point[static_cast<std::size_t>(i)]);
    EXPECT_EQ(events.count<scoliosis::ScoliosisAlignedEvent>(), 2u);
    EXPECT_TRUE(Access::aligned(*handler));
    // Two alignments give two entries, so clearing the landmarks adds none of its own.
    EXPECT_EQ(commands.undoStack().size(), 2u);
    double after[3];
    workingMesh()->polyData->GetPoint(0, after);
    // The scan already sits in the aligned frame, so the second transform is close to identity; 1
    // mm leaves room for small differences.
    EXPECT_NEAR(after[0], before[0], 1.0);
    EXPECT_NEAR(after[1], before[1], 1.0);
    EXPECT_NEAR(after[2], before[2], 1.0);
}

TEST_F(ScoliosisLandmarksGlTest, EachStepShowsItsOverlays)
{
    Mesh* mesh = loadTorsoInView();
    stageSpine();
    stageRectifiedTorso();
    // These raw pointers are used to the end of the test, which relies on the handler switching
    // the visibility of its actors and not rebuilding them.
    vtkActor* preview = Access::bracePreviewActor(*handler);
    vtkActor* ghost = Access::torsoGhostActor(*handler);
    vtkActor* features = Access::featureActor(*handler);
    vtkActor* spine = Access::spineActor(*handler);
    ASSERT_NE(preview, nullptr);
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(features, nullptr);
    ASSERT_NE(spine, nullptr);
    for (vtkActor* actor : {preview, ghost, features, spine})
        EXPECT_TRUE(inScene(actor));
    EXPECT_NEAR(ghost->GetProperty()->GetOpacity(), 0.22, 1e-12);
    EXPECT_FALSE(ghost->GetPickable());
    EXPECT_FLOAT_EQ(spine->GetProperty()->GetLineWidth(), 3.0f);

    enterStep("spine_alignment");
    EXPECT_TRUE(mesh->actor->GetVisibility());
    EXPECT_FALSE(preview->GetVisibility());
    EXPECT_TRUE(spine->GetVisibility());

    // The spine path is still shown in this step, unlike in the pads step below.
    enterStep("scoliosis_design");
    EXPECT_FALSE(mesh->actor->GetVisibility());
    EXPECT_TRUE(preview->GetVisibility());
    EXPECT_TRUE(spine->GetVisibility());

    // A later design step: the coloured preview in the scan's place, the
    // spine path gone; with "show scan" the scan is its translucent ghost.
    enterStep("scoliosis_pads");
    EXPECT_FALSE(mesh->actor->GetVisibility());
    EXPECT_TRUE(preview->GetVisibility());
    EXPECT_FALSE(ghost->GetVisibility());
    EXPECT_TRUE(features->GetVisibility());
    EXPECT_FALSE(spine->GetVisibility());
    // The values are the colour mode, show scan and show features. One event therefore turns the
    // ghost on and the feature outlines off.
    bus->publish(scoliosis::ScoliosisPreviewOptionsEvent {0, true, false});
    EXPECT_TRUE(ghost->GetVisibility());
    EXPECT_FALSE(features->GetVisibility());

    // The final step: a shell built from the current design replaces the
    // preview; a later design edit brings the preview back.
    enterStep("scoliosis_final");
    // No shell has been built yet, so the final step falls back to the preview.
    EXPECT_TRUE(preview->GetVisibility());
    EXPECT_FALSE(mesh->actor->GetVisibility());
    Access::shellMesh(*handler) = mesh->polyData;
    // The design stored with the shell is what tells a current shell from an outdated one: while
    // it equals the handler's design, the final step shows the working mesh and hides the preview.
    Access::shellDesign(*handler) = Access::design(*handler);
    enterStep("scoliosis_final");
    EXPECT_TRUE(mesh->actor->GetVisibility());
    EXPECT_FALSE(preview->GetVisibility());
    // Changing one colour channel is enough to make the two designs differ. The field is written
    // directly and no event announces it, so the visibility has to be updated by hand.
    Access::design(*handler).appearance.rgb[0] = 12;
    Access::updateOverlayVisibility(*handler);
    EXPECT_FALSE(mesh->actor->GetVisibility());
    EXPECT_TRUE(preview->GetVisibility());
}

TEST_F(ScoliosisLandmarksGlTest, ThePreviewIsColouredByTheChosenMap)
{
    enterStep("scoliosis_design");
    loadTorsoInView();
    stageRectifiedTorso();
    vtkActor* preview = Access::bracePreviewActor(*handler);
    ASSERT_NE(preview, nullptr);
    auto* mapper = vtkPolyDataMapper::SafeDownCast(preview->GetMapper());
    ASSERT_NE(mapper, nullptr);
    // The mapper must read the rectified surface itself, as that object carries the two map
    // arrays.
    EXPECT_EQ(mapper->GetInput(), Access::rectified(*handler).torso.GetPointer());
    EXPECT_EQ(preview->GetProperty()->GetInterpolation(), VTK_PHONG);
    EXPECT_NEAR(preview->GetProperty()->GetSpecular(), 0.15, 1e-12);

    // Requested modes are clamped to 0..2: -3 becomes 0, 1 stays and 5 becomes 2. Mode 2 has no
    // array, because it paints the brace in its plain design colour.
    const struct {
        int requested;
        int mode;
        const char* array;
    } cases[] = {{-3, 0, "scoliosisDeviationMm"}, {1, 1, "scoliosisClearanceMm"}, {5, 2, nullptr}};
    // Channels are divided by 255 for VTK: 51 gives 0.2, 102 gives 0.4 and 255 gives 1.0. Set
    // before the events, so that the switch to mode 2 picks it up.
    Access::design(*handler).appearance.rgb = {51, 102, 255};
    for (const auto& c : cases) {
        bus->publish(scoliosis::ScoliosisPreviewOptionsEvent {c.requested, false, true});
        EXPECT_EQ(Access::previewColourMode(*handler), c.mode) << c.requested;
        if (!c.array) {
            EXPECT_FALSE(mapper->GetScalarVisibility());
            const double* rgb = preview->GetProperty()->GetColor();
            EXPECT_NEAR(rgb[0], 0.2, 1e-12);
            EXPECT_NEAR(rgb[1], 0.4, 1e-12);
            EXPECT_NEAR(rgb[2], 1.0, 1e-12);
            continue;
        }
        EXPECT_TRUE(mapper->GetScalarVisibility()) << c.requested;
        // The maps are not the active scalars, so the mapper must be told to take a point data
        // array by name.
        EXPECT_EQ(mapper->GetScalarMode(), VTK_SCALAR_MODE_USE_POINT_FIELD_DATA);
        EXPECT_STREQ(mapper->GetArrayName(), c.array);
        // The range is fixed at 15 mm either way and does not follow the data, which here reaches
        // 20 mm.
        EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[0], -15.0);
        EXPECT_DOUBLE_EQ(mapper->GetScalarRange()[1], 15.0);
        auto* table = vtkLookupTable::SafeDownCast(mapper->GetLookupTable());
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->GetNumberOfTableValues(), 256);
        // A deviation of -20 mm shows the red of -15 mm.
        double deep[3];
        double limit[3];
        table->GetColor(-20.0, deep);
        table->GetColor(-15.0, limit);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(deep[k], limit[k]);
    }
}

TEST_F(ScoliosisLandmarksGlTest, AFailedRectificationOrAnEmptyLayoutRemovesItsActors)
{
    enterStep("scoliosis_pads");
    Mesh* mesh = loadTorsoInView();
    stageRectifiedTorso();
    vtkSmartPointer<vtkActor> features = Access::featureActor(*handler);
    ASSERT_NE(features, nullptr);

    // No features: the outlines go even with "show features" on.
    Access::featureLayout(*handler) = {};
    // With an empty layout only the outlines disappear; the preview depends on the rectified
    // surface and stays.
    Access::updateBracePreview(*handler);
    EXPECT_EQ(Access::featureActor(*handler), nullptr);
    EXPECT_FALSE(inScene(features));
    EXPECT_NE(Access::bracePreviewActor(*handler), nullptr);

    vtkSmartPointer<vtkActor> preview = Access::bracePreviewActor(*handler);
    vtkSmartPointer<vtkActor> ghost = Access::torsoGhostActor(*handler);
    // The surface is still set, so the error text alone must be enough to remove the preview and
    // its ghost.
    Access::rectified(*handler).error = "scs_trim_empty";
    Access::updateBracePreview(*handler);
    EXPECT_EQ(Access::bracePreviewActor(*handler), nullptr);
    EXPECT_EQ(Access::torsoGhostActor(*handler), nullptr);
    EXPECT_FALSE(inScene(preview));
    EXPECT_FALSE(inScene(ghost));
    // In this step the preview normally hides the scan, so without this rule the view would be
    // left empty.
    EXPECT_TRUE(mesh->actor->GetVisibility()) << "without a preview the scan shows";
}

TEST_F(ScoliosisLandmarksGlTest, TeardownRemovesEveryOverlayAndShowsTheScanAgain)
{
    enterStep("spine_alignment");
    Mesh* mesh = loadTorsoInView();
    pick(0);
    click(scanPoint(0));
    stageSpine();
    stageRectifiedTorso();
    auto compare = vtkSmartPointer<vtkActor>::New();
    sceneRenderer()->AddActor(compare);
    // The comparison overlay is planted directly, together with its visit id, so that teardown has
    // both to clear.
    Access::compareActor(*handler) = compare;
    Access::comparedVisitId(*handler) = "20260101-101010";
    // Entering this step hides the scan, which gives teardown something to restore.
    enterStep("scoliosis_pads");
    ASSERT_FALSE(mesh->actor->GetVisibility());

    // The smart pointers keep the actors alive once the handler resets its own, so inScene can be
    // asked about them after teardown.
    std::vector<vtkSmartPointer<vtkActor>> overlays {marker(0), Access::spineActor(*handler),
        Access::bracePreviewActor(*handler), Access::torsoGhostActor(*handler),
        Access::featureActor(*handler), compare};
    // All must exist and be in the scene beforehand, otherwise their absence afterwards would
    // prove nothing. The null test comes first, so inScene is not called with an empty pointer.
    for (const auto& actor : overlays)
        ASSERT_TRUE(actor && inScene(actor));

    bus->publish(WorkspaceTeardownEvent {});
    for (const auto& actor : overlays)
        EXPECT_FALSE(inScene(actor));
    EXPECT_EQ(marker(0), nullptr);
    EXPECT_EQ(Access::spineActor(*handler), nullptr);
    EXPECT_EQ(Access::bracePreviewActor(*handler), nullptr);
    EXPECT_EQ(Access::torsoGhostActor(*handler), nullptr);
    EXPECT_EQ(Access::featureActor(*handler), nullptr);
    EXPECT_EQ(Access::compareActor(*handler), nullptr);
    EXPECT_TRUE(Access::comparedVisitId(*handler).empty());
    EXPECT_TRUE(mesh->actor->GetVisibility());
    // Teardown takes out the overlays only; the scan's own actor stays in the renderer.
    EXPECT_TRUE(inScene(mesh->actor));
}

} // namespace
