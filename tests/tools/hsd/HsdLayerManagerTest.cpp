/*
 * Publishes layer requests on an event bus and checks what the manager makes of them in the
 * module's mesh map, in a recording view and in a count of change announcements. Layer 1 lives
 * under "default", here a 40 mm cube, and layer 2 under "hsd_layer_2". Surfaces are compared
 * through value records taken before a request, since the manager rewrites polydata in place.
 * Exact numbers for mirroring and rotating come from direct calls of the free functions on small
 * plates.
 */
#include "tools/hsd/HsdLayerManager.h"

#include "core/EventBus.h"
#include "scene/Mesh.h"
#include "scene/MeshHandler.h"
#include "scene/MeshModule.h"
#include "support/LidFixtures.h"
#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "support/RecordingSceneView.h"
#include "tools/hsd/HsdLayerEvents.h"

#include <gtest/gtest.h>

#include <vtkActor.h>
#include <vtkCellArray.h>
#include <vtkPolyData.h>

#include <memory>
#include <vector>

namespace {

/// Points in order, then the cells' point ids in order.
struct LayerSurfaceRecord {
    std::vector<double> points;
    std::vector<vtkIdType> cells;
};

LayerSurfaceRecord layerRecordOf(vtkPolyData* surface)
{
    LayerSurfaceRecord r;
    for (vtkIdType i = 0; i < surface->GetNumberOfPoints(); ++i) {
        // GetPoint hands out a buffer that the next call on the same surface overwrites, so the
        // three values are copied at once.
        const double* p = surface->GetPoint(i);
        r.points.insert(r.points.end(), p, p + 3);
    }
    // NewIterator returns a reference the caller owns; TakeSmartPointer adopts it without adding
    // another, so the iterator is freed at the end.
    auto it = vtk::TakeSmartPointer(surface->GetPolys()->NewIterator());
    for (it->GoToFirstCell(); !it->IsDoneWithTraversal(); it->GoToNextCell()) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        it->GetCurrentCell(n, ids);
        r.cells.insert(r.cells.end(), ids, ids + n);
    }
    return r;
}

void expectSameLayerSurface(vtkPolyData* a, const LayerSurfaceRecord& b)
{
    const LayerSurfaceRecord r = layerRecordOf(a);
    ASSERT_EQ(r.points.size(), b.points.size());
    for (std::size_t i = 0; i < r.points.size(); ++i)
        ASSERT_NEAR(r.points[i], b.points[i], 1e-9) << i;
    // Ids are compared in order, so a triangle with the same corners but reversed winding fails.
    EXPECT_EQ(r.cells, b.cells);
}

class HsdLayerManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto shell = testsupport::MeshFactory::cube(40.0, 2);
        module.getMeshHandler()->meshes["default"] = std::make_shared<Mesh>(shell);
        bus->subscribe<HsdLayersChangedEvent>([this](auto&) { ++changed; });
        manager.subscribeToEvents();
        // If this call subscribed again, each request would be handled twice: a mirror would undo
        // itself and the exact counts below would be off.
        manager.subscribeToEvents(); // once only
    }

    Mesh* mesh(const std::string& name)
    {
        auto& meshes = module.getMeshHandler()->meshes;
        auto found = meshes.find(name);
        return found == meshes.end() ? nullptr : found->second.get();
    }

    std::shared_ptr<EventBus> bus = std::make_shared<EventBus>();
    MeshModule module;
    testsupport::RecordingSceneView view;
    // Built from the addresses of the bus, module and view, so it is declared after them and
    // destroyed before them.
    HsdLayerManager manager {bus.get(), &module, &view};
    int changed = 0;
};

TEST_F(HsdLayerManagerTest, DuplicateMakesAHiddenCopyShownInTheView)
{
    const LayerSurfaceRecord original = layerRecordOf(mesh("default")->polyData);
    bus->publish(HsdLayerDuplicatedEvent {1, 2});
    Mesh* copy = mesh("hsd_layer_2");
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->polyData.Get(), mesh("default")->polyData.Get());
    expectSameLayerSurface(copy->polyData, original);
    EXPECT_TRUE(view.hasProp(copy->actor));
    EXPECT_EQ(copy->actor->GetVisibility(), 0);
    EXPECT_EQ(changed, 1);

    // From a layer that does not exist: the copy is of "default".
    bus->publish(HsdLayerDuplicatedEvent {7, 3});
    ASSERT_NE(mesh("hsd_layer_3"), nullptr);
    expectSameLayerSurface(mesh("hsd_layer_3")->polyData, original);
    EXPECT_EQ(changed, 2);

    bus->publish(HsdLayerVisibilityChangedEvent {2, true});
    EXPECT_EQ(copy->actor->GetVisibility(), 1);
    EXPECT_EQ(changed, 2); // showing and hiding announce nothing
}

TEST_F(HsdLayerManagerTest, MirrorTwiceGivesTheSameSurfaceWithTheSameOrientation)
{
    vtkPolyData* surface = mesh("default")->polyData;
    const LayerSurfaceRecord original = layerRecordOf(surface);
    const double volume = testsupport::signedVolume(surface);
    for (int axis : {0, 1, 2, 5}) {
        SCOPED_TRACE(axis);
        bus->publish(HsdLayerMirrorRequestedEvent {1, axis});
        EXPECT_EQ(mesh("default")->polyData.Get(), surface); // the same object, changed in place
        // A reflection alone turns the signed volume negative. Keeping the sign means the mirror
        // also reverses the triangles' winding.
        EXPECT_NEAR(testsupport::signedVolume(surface), volume, 1e-6 * volume); // still facing out
        bus->publish(HsdLayerMirrorRequestedEvent {1, axis});
        expectSameLayerSurface(surface, original);
    }
    // Four axes, each mirrored twice, with one announcement per request.
    EXPECT_EQ(changed, 8);

    // Axis 5 mirrors along x: a point's x flips about the centre, y and z stay.
    auto marked = testsupport::lidPlate(10.0, 20.0, 0.0, 4.0, 1.0, 1.0);
    auto along5 = mirrorLayerPolyData(marked, 5);
    auto alongX = mirrorLayerPolyData(marked, 0);
    expectSameLayerSurface(along5, layerRecordOf(alongX));
    const double* p0 = marked->GetPoint(0);
    const double* m0 = along5->GetPoint(0);
    // The plate spans x from 10 to 20, so its centre is 15 and x becomes 2 * 15 - x: 10 goes to 20
    // and 20 to 10.
    EXPECT_NEAR(m0[0], 30.0 - p0[0], 1e-9);
    EXPECT_NEAR(m0[1], p0[1], 1e-9);
}

TEST_F(HsdLayerManagerTest, RotateAndScaleKeepTheCentre)
{
    bus->publish(HsdLayerDuplicatedEvent {1, 2});
    vtkPolyData* surface = mesh("hsd_layer_2")->polyData;
    double before[6];
    surface->GetBounds(before);

    // Rotate about z with axis 5: x and y extents swap for a 90° turn of a box.
    auto box = testsupport::lidPlate(10.0, 30.0, 0.0, 4.0, 2.0, 1.0);
    auto turned = rotateLayerPolyData(box, 5, 90.0);
    double b[6];
    turned->GetBounds(b);
    // The box is 20 by 4 about the centre (20, 2). After the quarter turn the half extents 10 and
    // 2 swap: x is 20 ± 2 and y is 2 ± 10.
    EXPECT_NEAR(b[0], 18.0, 1e-9);
    EXPECT_NEAR(b[1], 22.0, 1e-9);
    EXPECT_NEAR(b[2], -8.0, 1e-9);
    EXPECT_NEAR(b[3], 12.0, 1e-9);

    bus->publish(HsdLayerRotateRequestedEvent {2, 2, 90.0});
    double after[6];
    surface->GetBounds(after);
    // Minimum plus maximum is twice the centre on that axis, so equal sums mean an unmoved centre
    // whatever the extents do.
    for (int k = 0; k < 6; k += 2)
        EXPECT_NEAR(after[k] + after[k + 1], before[k] + before[k + 1], 1e-9);

    struct Case {
        double factor;
        double size; ///< x extent afterwards, for a 40 mm cube
    };
    // Factors of zero or below leave the size at 40 but are still announced. The cases share one
    // layer and scaling adds up, so the halving to 20 comes last.
    for (const Case c : {Case {0.0, 40.0}, Case {-2.0, 40.0}, Case {0.5, 20.0}}) {
        SCOPED_TRACE(c.factor);
        const int announced = changed;
        bus->publish(HsdLayerScaleRequestedEvent {1, c.factor});
        double s[6];
        mesh("default")->polyData->GetBounds(s);
        EXPECT_NEAR(s[1] - s[0], c.size, 1e-9);
        EXPECT_EQ(changed, announced + 1);
    }
}

TEST_F(HsdLayerManagerTest, DeleteNeverTakesLayerOneAndIgnoresMissingLayers)
{
    bus->publish(HsdLayerDuplicatedEvent {1, 2});
    vtkActor* actor = mesh("hsd_layer_2")->actor;
    const int announced = changed;

    bus->publish(HsdLayerDeleteRequestedEvent {1});
    EXPECT_NE(mesh("default"), nullptr);
    EXPECT_EQ(changed, announced);

    bus->publish(HsdLayerDeleteRequestedEvent {9}); // missing: announced, nothing else
    EXPECT_EQ(changed, announced + 1);
    // "default" and layer 2 are still there.
    EXPECT_EQ(module.getMeshHandler()->meshes.size(), 2u);

    bus->publish(HsdLayerDeleteRequestedEvent {2});
    EXPECT_EQ(mesh("hsd_layer_2"), nullptr);
    EXPECT_FALSE(view.hasProp(actor));
    EXPECT_EQ(changed, announced + 2);

    // Requests for missing layers change nothing and announce nothing.
    bus->publish(HsdLayerMirrorRequestedEvent {4, 0});
    bus->publish(HsdLayerRotateRequestedEvent {4, 0, 30.0});
    bus->publish(HsdLayerScaleRequestedEvent {4, 2.0});
    bus->publish(HsdLayerVisibilityChangedEvent {4, false});
    EXPECT_EQ(changed, announced + 2);
}

} // namespace
