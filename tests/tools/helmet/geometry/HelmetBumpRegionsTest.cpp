// Bump regions of the helmet target step on an ellipsoid head without a
// viewport: loop closing radius, insertion into a closed loop, the region
// list with edit and delete, marker highlight, and the vertex sets handed to
// the target job.

#include "tools/helmet/HelmetTargetHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "scene/Lang.h"
#include "scene/MarkerHandler.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/EventRecorder.h"
#include "support/MeshFactory.h"
#include "support/RecordingSceneView.h"
#include "tools/crop/CropSpline.h"
#include "tools/helmet/HelmetSession.h"
#include "tools/cut/SplineLoopCutService.h"
#include "tools/region/RegionSelectMarkerCommands.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkProperty.h>

#include <cmath>
#include <set>

#include <vtkCellArray.h>
#include <vtkIdList.h>
#include <vtkPoints.h>

namespace {

using Vec3 = std::array<double, 3>;
using testsupport::MeshFactory;

constexpr double kRx = 75.0, kRy = 90.0, kRz = 70.0; // the factory's head

/// The point of the head at polar angle `polarDeg` from the top, azimuth `azimuthDeg`.
Vec3 onHead(double polarDeg, double azimuthDeg)
{
    const double p = polarDeg * M_PI / 180.0, a = azimuthDeg * M_PI / 180.0;
    return {kRx * std::sin(p) * std::cos(a), kRy * std::sin(p) * std::sin(a), kRz * std::cos(p)};
}

double distance(const Vec3& a, const Vec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

class HelmetBumpRegionsTest : public testing::Test {
protected:
    void SetUp() override
    {
        module.getMeshHandler()->setMesh("default", Mesh(MeshFactory::ellipsoidHead({.targetTriangles = 20000})));
        handler.useSceneView(&view, nullptr);
        handler.subscribeToEvents();
        events.watch<HsdBumpRegionListChangedEvent>("list").watch<OverlayHintRequestedEvent>("hint");
        bus.publish(HsdBumpRegionActivateRequestedEvent {});
    }

    /// A loop of `count` markers on a ring `polarDeg` from the top, centred on azimuth `azimuthDeg`.
    void drawLoop(double polarDeg, double azimuthDeg, int count = 4, double spreadDeg = 90.0)
    {
        for (int i = 0; i < count; ++i)
            handler.insertBumpPoint(onHead(polarDeg, azimuthDeg + spreadDeg * i), 4.0);
    }
    std::vector<Vec3> centres() { return regionMarkerCentres(module.getMarkerHandler()); }
    HsdBumpRegionListChangedEvent lastList() const { return events.all<HsdBumpRegionListChangedEvent>().back(); }

    EventBus bus;
    MeshModule module;
    CommandManager commands;
    testsupport::RecordingSceneView view;
    HelmetTargetHandler handler {&bus, &module, nullptr, &commands};
    testsupport::EventRecorder events {bus};
};

TEST(HelmetBumpRadiusTest, CloseRadiusIsSixTenthsOfTheFirstSpacingButAtLeastEight)
{
    EXPECT_DOUBLE_EQ(bumpLoopCloseRadius({{0, 0, 0}, {20, 0, 0}, {0, 30, 0}}), 12.0); // hover: 18
    EXPECT_DOUBLE_EQ(bumpLoopCloseRadius({{0, 0, 0}, {5, 0, 0}, {0, 30, 0}}), 8.0);
}

TEST_F(HelmetBumpRegionsTest, ClickNearTheFirstMarkerClosesOnlyFromThreeMarkers)
{
    handler.insertBumpPoint(onHead(20, 0), 4.0);
    handler.insertBumpPoint(onHead(20, 90), 4.0);
    const Vec3 nearFirst = onHead(17, 0);
    ASSERT_LT(distance(nearFirst, centres()[0]), 8.0);
    handler.insertBumpPoint(nearFirst, 4.0); // two markers: becomes the third
    EXPECT_EQ(centres().size(), 3u);
    EXPECT_FALSE(handler.isLoopClosed());

    handler.insertBumpPoint(onHead(23, 0), 4.0); // three markers: closes instead
    EXPECT_TRUE(handler.isLoopClosed());
    EXPECT_EQ(centres().size(), 3u);
    EXPECT_TRUE(handler.bumpSpline()->isClosed());
}

TEST_F(HelmetBumpRegionsTest, ClosedLoopTakesANewPointIntoItsNearestEdge)
{
    drawLoop(30, 0, 4);
    ASSERT_TRUE(handler.closeBumpLoop());
    const std::vector<Vec3> c = centres();
    // Nearest to the closing edge (last -> first): appended as the last marker.
    Vec3 closing {(c[3][0] + c[0][0]) / 2, (c[3][1] + c[0][1]) / 2, (c[3][2] + c[0][2]) / 2};
    handler.insertBumpPoint(closing, 4.0);
    EXPECT_LT(distance(centres().back(), closing), 1e-3); // marker geometry is single precision
    // Nearest to edge 0 -> 1: inserted right after the first marker.
    Vec3 first {(c[0][0] + c[1][0]) / 2, (c[0][1] + c[1][1]) / 2, (c[0][2] + c[1][2]) / 2};
    handler.insertBumpPoint(first, 4.0);
    EXPECT_LT(distance(centres()[1], first), 1e-3);
    EXPECT_EQ(centres().size(), 6u);
}

TEST_F(HelmetBumpRegionsTest, RegionListFollowsFinishEditAndDelete)
{
    for (double azimuth : {0.0, 120.0, 240.0}) {
        drawLoop(45, azimuth, 3, 20.0);
        bus.publish(HsdBumpRegionFinishRequestedEvent {});
    }
    ASSERT_EQ(handler.bumpRegions().size(), 3u);
    EXPECT_EQ(lastList().count, 3);
    EXPECT_EQ(lastList().editingIndex, -1);
    EXPECT_TRUE(centres().empty()); // the finished loop's markers are gone
    EXPECT_TRUE(view.hasProp(handler.bumpRegions()[2].actor));

    bus.publish(HsdBumpRegionEditRequestedEvent {2});
    EXPECT_EQ(lastList().editingIndex, 2);
    EXPECT_TRUE(handler.isLoopClosed());
    EXPECT_EQ(centres().size(), 3u); // the region's loop rebuilt from its control points
    EXPECT_FALSE(view.hasProp(handler.bumpRegions()[2].actor));
    EXPECT_TRUE(commands.redoStack().empty());

    bus.publish(HsdBumpRegionDeleteRequestedEvent {0});
    EXPECT_EQ(handler.editingRegionIndex(), 1); // still the same region
    bus.publish(HsdBumpRegionFinishRequestedEvent {});
    EXPECT_EQ(handler.bumpRegions().size(), 2u); // replaced in place
    EXPECT_EQ(events.all<OverlayHintRequestedEvent>().back().text, Lang::tr("hel_bump_hint_updated").toStdString());

    bus.publish(HsdBumpRegionEditRequestedEvent {0});
    bus.publish(HsdBumpRegionDeleteRequestedEvent {0}); // deleting the edited region drops its loop
    EXPECT_EQ(handler.editingRegionIndex(), -1);
    EXPECT_FALSE(handler.isLoopClosed());
    EXPECT_TRUE(centres().empty());
    bus.publish(HsdBumpRegionDeleteRequestedEvent {5}); // outside the list: ignored
    EXPECT_EQ(handler.bumpRegions().size(), 1u);

    bus.publish(HsdBumpRegionClearRequestedEvent {});
    EXPECT_TRUE(handler.bumpRegions().empty());
    EXPECT_EQ(lastList().count, 0);
}

TEST_F(HelmetBumpRegionsTest, FinishingNeedsThreePointsAndEditingNeedsTheMode)
{
    drawLoop(30, 0, 2);
    bus.publish(HsdBumpRegionFinishRequestedEvent {});
    EXPECT_TRUE(handler.bumpRegions().empty());
    EXPECT_EQ(events.all<OverlayHintRequestedEvent>().back().text, Lang::tr("hel_bump_hint_need_points").toStdString());

    drawLoop(30, 180, 1);
    bus.publish(HsdBumpRegionFinishRequestedEvent {});
    ASSERT_EQ(handler.bumpRegions().size(), 1u);
    bus.publish(HsdBumpRegionDeactivateRequestedEvent {});
    bus.publish(HsdBumpRegionEditRequestedEvent {0});
    EXPECT_EQ(handler.editingRegionIndex(), -1);
    EXPECT_EQ(events.all<OverlayHintRequestedEvent>().back().text, Lang::tr("hel_bump_hint_enable_mode").toStdString());
}

TEST_F(HelmetBumpRegionsTest, ReleaseRestoresOnlyTheSelectedMarker)
{
    drawLoop(30, 0, 3);
    const int id = module.getMarkerHandler()->markers.begin()->first;
    vtkProperty* look = module.getMarkerHandler()->markers.at(id)->mesh->actor->GetProperty();
    look->SetColor(0.1, 0.2, 0.3);
    look->SetOpacity(0.5);
    handler.selectBumpMarker(id);
    EXPECT_EQ(look->GetOpacity(), 1.0);
    handler.onBumpMarkerDragEnd(id + 1);
    EXPECT_EQ(handler.draggedMarkerId(), id);
    EXPECT_EQ(look->GetOpacity(), 1.0);
    handler.onBumpMarkerDragEnd(id);
    EXPECT_EQ(handler.draggedMarkerId(), -1);
    EXPECT_DOUBLE_EQ(look->GetOpacity(), 0.5);
    EXPECT_DOUBLE_EQ(look->GetColor()[2], 0.3);
}

TEST_F(HelmetBumpRegionsTest, VertexSetsHoldTheHeadPointsInsideEachLoop)
{
    EXPECT_TRUE(handler.collectBumpVertexSets().empty());
    drawLoop(25, 0, 6, 60.0); // a ring around the top of the head
    bus.publish(HsdBumpRegionFinishRequestedEvent {});
    const auto sets = handler.collectBumpVertexSets();
    ASSERT_EQ(sets.size(), 1u);
    vtkPolyData* head = module.getMeshHandler()->meshes.at("default")->polyData;
    const double ringZ = onHead(25, 0)[2];
    ASSERT_GT(sets[0].size(), 20u);
    for (vtkIdType id : sets[0])
        ASSERT_GT(head->GetPoint(id)[2], ringZ - 4.0) << "point " << id << " lies well outside the loop";

    // A loop that is being edited stands for its region (the region itself is left out).
    bus.publish(HsdBumpRegionEditRequestedEvent {0});
    EXPECT_EQ(handler.collectBumpVertexSets().size(), 1u);
}

/// A closed ring of 200 points `polarDeg` from the top of the head.
RegionLoop topRing(double polarDeg)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkCellArray>::New();
    line->InsertNextCell(201);
    for (int i = 0; i < 200; ++i)
        line->InsertCellPoint(points->InsertNextPoint(onHead(polarDeg, 1.8 * i).data()));
    line->InsertCellPoint(0);
    RegionLoop loop;
    loop.curve = vtkSmartPointer<vtkPolyData>::New();
    loop.curve->SetPoints(points);
    loop.curve->SetLines(line);
    loop.centroid = {0.0, 0.0, kRz * std::cos(polarDeg * M_PI / 180.0)};
    return loop;
}

TEST(HelmetBumpVertexSetTest, LocalPatchGivesTheWholeHeadsAnswer)
{
    auto head = MeshFactory::ellipsoidHead({.targetTriangles = 40000});
    // A bump-sized loop and one around most of the head.
    for (double polarDeg : {15.0, 75.0}) {
        SCOPED_TRACE(polarDeg);
        const RegionLoop loop = topRing(polarDeg);
        const auto sets = collectRegionVertexSets(head, {loop});
        ASSERT_EQ(sets.size(), 1u);
        std::set<vtkIdType> whole;
        auto ids = vtkSmartPointer<vtkIdList>::New();
        for (vtkIdType cell : SplineLoopCutService::seedSideCells(head, loop.curve, loop.centroid.data())) {
            head->GetCellPoints(cell, ids);
            for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k)
                whole.insert(ids->GetId(k));
        }
        const std::set<vtkIdType> local(sets[0].begin(), sets[0].end());
        EXPECT_EQ(local.size(), sets[0].size()); // each point once
        std::vector<vtkIdType> differ;
        std::set_symmetric_difference(local.begin(), local.end(), whole.begin(), whole.end(), std::back_inserter(differ));
        // The band cells along the loop are classified from the part of the
        // mesh seen; a handful of rim points may differ, nothing more.
        EXPECT_LE(differ.size(), whole.size() / 100 + 2) << "local " << local.size() << " whole " << whole.size();
    }
}

} // namespace
