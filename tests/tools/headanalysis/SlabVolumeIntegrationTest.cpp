// Slab and quadrant volumes by direct integration against the clip-and-cap
// measurement they replace, and the surfaces they refuse.

#include "tools/headanalysis/SlabVolumeIntegration.h"

#include "support/MeshFactory.h"
#include "tools/headanalysis/ClippedSlabVolume.h"
#include "tools/headanalysis/HeadSlicer.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkNew.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkReverseSense.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using headanalysis::integrateSlabVolumes;
using headanalysis::SlabVolumeStatus;
using testsupport::MeshFactory;

/// Slab and quadrant volumes by clipping: slab, q1, q2, q3, q4.
std::array<double, 5> clippedSlab(vtkPolyData* mesh, double lo, double hi, double cx, double cy)
{
    const auto v = headanalysis::clippedSlabAndQuadrants(mesh, lo, hi, cx, cy);
    return {v.volumeMm3, v.q1VolumeMm3, v.q2VolumeMm3, v.q3VolumeMm3, v.q4VolumeMm3};
}

vtkSmartPointer<vtkPolyData> reversed(vtkPolyData* mesh)
{
    vtkNew<vtkReverseSense> reverse;
    reverse->SetInputData(mesh);
    reverse->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(reverse->GetOutput());
    return out;
}

// A noisy closed head, slabs across the whole height (one from the bottom
// pole, one reaching past the top, one overlapping others) and an axis off
// the origin: every volume equals the clipped one to 1e-9 relative (both are
// exact up to rounding). The same surface turned inside out gives the same
// volumes (clipping it instead caps the cuts with the wrong orientation).
TEST(SlabVolumeIntegrationTest, EqualsClipAndCapMeasurement)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 20000, .noiseMm = 0.5});
    double b[6];
    head->GetBounds(b);
    const std::vector<std::pair<double, double>> slabs {
        {b[4], -30.0}, {-30.0, 0.0}, {0.0, 12.5}, {12.5, 40.0}, {40.0, b[5] + 5.0}, {-10.0, 20.0}};
    const double cx = 3.25, cy = -7.5;
    const auto result = integrateSlabVolumes(head, {.slabs = slabs, .axisX = cx, .axisY = cy});
    ASSERT_EQ(result.status, SlabVolumeStatus::Ok);
    ASSERT_EQ(result.slabs.size(), slabs.size());
    const auto inverted = integrateSlabVolumes(reversed(head), {.slabs = slabs, .axisX = cx, .axisY = cy});
    ASSERT_EQ(inverted.status, SlabVolumeStatus::Ok);
    for (std::size_t i = 0; i < slabs.size(); ++i) {
        const auto expected = clippedSlab(head, slabs[i].first, slabs[i].second, cx, cy);
        for (const auto& got : {result.slabs[i], inverted.slabs[i]}) {
            const double values[5]
                = {got.volumeMm3, got.q1VolumeMm3, got.q2VolumeMm3, got.q3VolumeMm3, got.q4VolumeMm3};
            for (int k = 0; k < 5; ++k) {
                ASSERT_GT(expected[k], 1000.0);
                EXPECT_NEAR(values[k], expected[k], 1e-9 * expected[k]) << "slab " << i << " value " << k;
            }
        }
    }
}

/// `mesh` with its triangles in the order `order` gives, each mapped by `edit`.
vtkSmartPointer<vtkPolyData> rebuiltTriangles(vtkPolyData* mesh, const std::vector<vtkIdType>& order,
    const std::function<void(std::array<vtkIdType, 3>&)>& edit = {})
{
    vtkNew<vtkCellArray> polys;
    for (const vtkIdType c : order) {
        vtkIdType n = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, n, ids);
        std::array<vtkIdType, 3> t {ids[0], ids[1], ids[2]};
        if (edit)
            edit(t);
        polys->InsertNextCell(3, t.data());
    }
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(mesh->GetPoints());
    out->SetPolys(polys);
    return out;
}

// The same surface in another cell order (so that neighbouring triangles no
// longer have nearby ids) or with float points integrates to the same
// volumes; one triangle flipped, doubled, missing or pointing past the points
// is refused.
TEST(SlabVolumeIntegrationTest, CellOrderAndPointPrecisionDoNotMatterDefectsAreRefused)
{
    // Enough points that a block of shuffled triangles spreads its ids wide.
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 150000, .noiseMm = 0.5});
    const std::vector<std::pair<double, double>> slabs {{-30.0, 0.0}, {0.0, 12.5}, {12.5, 40.0}};
    const headanalysis::SlabVolumeParams params {.slabs = slabs, .axisX = 3.25, .axisY = -7.5};
    std::vector<vtkIdType> order(static_cast<std::size_t>(head->GetNumberOfCells()));
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<vtkIdType>(i);
    const auto inOrder = integrateSlabVolumes(head, params);
    ASSERT_EQ(inOrder.status, SlabVolumeStatus::Ok);

    std::vector<vtkIdType> shuffled = order;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    vtkNew<vtkPoints> floats;
    floats->SetDataTypeToFloat();
    floats->DeepCopy(head->GetPoints());
    auto floatHead = vtkSmartPointer<vtkPolyData>::New();
    floatHead->DeepCopy(head);
    floatHead->SetPoints(floats);
    vtkNew<vtkPoints> rounded; // the float values held as doubles
    rounded->SetDataTypeToDouble();
    rounded->DeepCopy(floats);
    auto roundedHead = vtkSmartPointer<vtkPolyData>::New();
    roundedHead->DeepCopy(head);
    roundedHead->SetPoints(rounded);
    const auto roundedResult = integrateSlabVolumes(roundedHead, params);
    const std::pair<vtkSmartPointer<vtkPolyData>, const headanalysis::SlabVolumeResult*> same[] {
        {rebuiltTriangles(head, shuffled), &inOrder}, {floatHead, &roundedResult}};
    for (const auto& [mesh, expected] : same) {
        const auto got = integrateSlabVolumes(mesh, params);
        ASSERT_EQ(got.status, SlabVolumeStatus::Ok);
        for (std::size_t i = 0; i < slabs.size(); ++i) {
            const auto& e = expected->slabs[i];
            EXPECT_NEAR(got.slabs[i].volumeMm3, e.volumeMm3, 1e-9 * e.volumeMm3);
            EXPECT_NEAR(got.slabs[i].q2VolumeMm3, e.q2VolumeMm3, 1e-9 * e.q2VolumeMm3);
        }
    }

    const vtkIdType pointCount = head->GetNumberOfPoints();
    std::vector<vtkIdType> doubled = shuffled;
    doubled.push_back(shuffled.front());
    const std::vector<vtkIdType> missing(shuffled.begin() + 1, shuffled.end());
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> mesh;
    } refused[] {
        {"flipped",
            rebuiltTriangles(head, shuffled,
                [&, k = 0](auto& t) mutable {
                    if (k++ == 5000)
                        std::swap(t[1], t[2]);
                })},
        {"doubled", rebuiltTriangles(head, doubled)},
        {"missing", rebuiltTriangles(head, missing)},
        {"past the points",
            rebuiltTriangles(head, order,
                [&, k = 0](auto& t) mutable {
                    if (k++ == 9000)
                        t[0] = pointCount + 3;
                })},
    };
    for (const auto& r : refused)
        EXPECT_EQ(integrateSlabVolumes(r.mesh, params).status, SlabVolumeStatus::NotClosed) << r.name;

    // The same defects in the scan's own order, where each block of
    // triangles keeps its ids close; with a band of whole blocks twice, every
    // edge is paired within its block and only the other copy shows the excess.
    std::vector<vtkIdType> twice(order.begin(), order.begin() + 8192); // whole blocks of 4096
    twice.insert(twice.end(), order.begin(), order.end());
    std::vector<vtkIdType> reordered = order; // a few triangles moved far from their neighbours
    std::swap(reordered[10], reordered[order.size() - 10]);
    std::swap(reordered[70000], reordered[20]);
    const std::vector<vtkIdType> missingInOrder(order.begin(), order.end() - 1);
    const struct {
        std::string name;
        vtkSmartPointer<vtkPolyData> mesh;
    } inOrderRefused[] {
        {"flipped",
            rebuiltTriangles(head, order,
                [&, k = 0](auto& t) mutable {
                    if (k++ == 5000)
                        std::swap(t[1], t[2]);
                })},
        {"twice", rebuiltTriangles(head, twice)},
        {"doubled",
            rebuiltTriangles(head,
                [&] {
                    auto d = order;
                    d.push_back(order[40000]);
                    return d;
                }())},
        {"missing", rebuiltTriangles(head, missingInOrder)},
        {"moved and flipped",
            rebuiltTriangles(head, reordered,
                [&, k = 0](auto& t) mutable {
                    if (k++ == 10)
                        std::swap(t[1], t[2]);
                })},
    };
    for (const auto& r : inOrderRefused)
        EXPECT_EQ(integrateSlabVolumes(r.mesh, params).status, SlabVolumeStatus::NotClosed) << r.name;
    const auto moved = integrateSlabVolumes(rebuiltTriangles(head, reordered), params);
    ASSERT_EQ(moved.status, SlabVolumeStatus::Ok);
    EXPECT_NEAR(moved.slabs[1].volumeMm3, inOrder.slabs[1].volumeMm3, 1e-9 * inOrder.slabs[1].volumeMm3);
}

/// `mesh` with point i moved to id label[i] among `total` points (the others
/// unused, at the origin) and its triangles mapped by `edit`.
vtkSmartPointer<vtkPolyData> relabelledPoints(vtkPolyData* mesh, const std::vector<vtkIdType>& label,
    vtkIdType total, const std::function<void(std::vector<std::array<vtkIdType, 3>>&)>& edit = {})
{
    const vtkIdType n = mesh->GetNumberOfPoints();
    vtkNew<vtkPoints> points;
    points->SetDataTypeToDouble();
    points->SetNumberOfPoints(total);
    for (vtkIdType i = 0; i < total; ++i)
        points->SetPoint(i, 0.0, 0.0, 0.0);
    for (vtkIdType i = 0; i < n; ++i)
        points->SetPoint(label[static_cast<std::size_t>(i)], mesh->GetPoint(i));
    std::vector<std::array<vtkIdType, 3>> triangles;
    for (vtkIdType c = 0; c < mesh->GetNumberOfCells(); ++c) {
        vtkIdType count = 0;
        const vtkIdType* ids = nullptr;
        mesh->GetCellPoints(c, count, ids);
        triangles.push_back({label[static_cast<std::size_t>(ids[0])], label[static_cast<std::size_t>(ids[1])],
            label[static_cast<std::size_t>(ids[2])]});
    }
    if (edit)
        edit(triangles);
    vtkNew<vtkCellArray> polys;
    for (const auto& t : triangles)
        polys->InsertNextCell(3, t.data());
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->SetPoints(points);
    out->SetPolys(polys);
    return out;
}

// Point ids scattered at random, so that the neighbours of consecutive points
// are spread over the whole surface, or split into two runs far apart with
// unused points between, or in scan order with a few triangles from the far
// end of the list swapped in among the first ones (so that some stretches of
// triangles reach across all the ids while their neighbours stay local): the
// same volumes, and the same defects refused, also on the triangle of lowest
// ids (whose neighbours lie furthest apart). A triangle with a repeated corner
// encloses nothing and is left out wherever its other corner points, even past the points.
TEST(SlabVolumeIntegrationTest, ScatteredPointIdsAndLeftOutTrianglesDoNotMatter)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 260000, .noiseMm = 0.5});
    const headanalysis::SlabVolumeParams params {
        .slabs = {{-30.0, 0.0}, {0.0, 40.0}}, .axisX = 3.25, .axisY = -7.5};
    const auto expected = integrateSlabVolumes(head, params);
    ASSERT_EQ(expected.status, SlabVolumeStatus::Ok);
    const vtkIdType pointCount = head->GetNumberOfPoints();
    using Triangles = std::vector<std::array<vtkIdType, 3>>;
    auto lowest = [](const Triangles& t) {
        return static_cast<std::size_t>(std::min_element(t.begin(), t.end(),
                                            [](const auto& a, const auto& b) {
                                                return *std::max_element(a.begin(), a.end())
                                                    < *std::max_element(b.begin(), b.end());
                                            })
            - t.begin());
    };
    const struct {
        std::string name;
        std::function<void(Triangles&)> edit;
        bool closed;
    } cases[] {
        {"as it is", {}, true},
        {"left-out triangle past the points",
            [&](auto& t) {
                t.insert(t.begin() + 5000, {t[7][0], t[7][0], pointCount + 9});
                t.push_back({-4, t[9][1], t[9][1]});
            },
            true},
        {"flipped", [](auto& t) { std::swap(t[123456][0], t[123456][1]); }, false},
        {"doubled", [](auto& t) { t.push_back(t[4321]); }, false},
        {"missing", [](auto& t) { t.erase(t.begin() + 77777); }, false},
        {"lowest flipped", [&](auto& t) { std::swap(t[lowest(t)][0], t[lowest(t)][1]); }, false},
        {"lowest doubled", [&](auto& t) { t.push_back(t[lowest(t)]); }, false},
    };
    std::vector<vtkIdType> shuffled(static_cast<std::size_t>(pointCount)), split(shuffled.size()),
        same(shuffled.size());
    for (vtkIdType i = 0; i < pointCount; ++i) {
        shuffled[static_cast<std::size_t>(i)] = i;
        split[static_cast<std::size_t>(i)] = i % 2 == 0 ? i / 2 : 900000 + i / 2;
        same[static_cast<std::size_t>(i)] = i;
    }
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(11));
    const auto farOnesSwappedIn = [](Triangles& t) {
        for (std::size_t k = 0; k < 20000; k += 997)
            std::swap(t[k], t[t.size() - 1 - k]);
    };
    const struct {
        const std::vector<vtkIdType>* label;
        vtkIdType total;
        std::function<void(Triangles&)> reorder;
    } labellings[] {{&shuffled, pointCount, {}}, {&split, 900000 + pointCount / 2, {}},
        {&same, pointCount, farOnesSwappedIn}};
    for (const auto& [label, total, reorder] : labellings) {
        for (const auto& c : cases) {
            const auto edit = [&](Triangles& t) {
                if (reorder)
                    reorder(t);
                if (c.edit)
                    c.edit(t);
            };
            const auto got = integrateSlabVolumes(relabelledPoints(head, *label, total, edit), params);
            if (!c.closed) {
                EXPECT_EQ(got.status, SlabVolumeStatus::NotClosed) << c.name << " " << total;
                continue;
            }
            ASSERT_EQ(got.status, SlabVolumeStatus::Ok) << c.name << " " << total;
            for (std::size_t i = 0; i < expected.slabs.size(); ++i) {
                const auto& e = expected.slabs[i];
                EXPECT_NEAR(got.slabs[i].volumeMm3, e.volumeMm3, 1e-9 * e.volumeMm3) << c.name;
                EXPECT_NEAR(got.slabs[i].q4VolumeMm3, e.q4VolumeMm3, 1e-9 * e.q4VolumeMm3) << c.name;
            }
        }
    }
}

TEST(SlabVolumeIntegrationTest, EmptyOrInvertedSlabsAndEmptyMeshGiveZeros)
{
    const auto cube = MeshFactory::cube(100.0, 3);
    const auto result = integrateSlabVolumes(cube,
        {.slabs = {{10.0, 10.0}, {20.0, -20.0}, {std::numeric_limits<double>::quiet_NaN(), 5.0}, {60.0, 80.0},
             {-20.0, 30.0}}});
    ASSERT_EQ(result.status, SlabVolumeStatus::Ok);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(result.slabs[i].volumeMm3, 0.0);
    EXPECT_NEAR(result.slabs[4].volumeMm3, 500000.0, 1e-6);
    EXPECT_NEAR(result.slabs[4].q2VolumeMm3, 125000.0, 1e-6);

    auto empty = vtkSmartPointer<vtkPolyData>::New();
    const auto none = integrateSlabVolumes(empty, {.slabs = {{0.0, 1.0}}});
    ASSERT_EQ(none.status, SlabVolumeStatus::Ok);
    EXPECT_EQ(none.slabs.at(0).volumeMm3, 0.0);
}

// Open surfaces and non-finite points are not integrated; the head slicer then
// measures them by clipping as before, so its numbers do not change.
TEST(SlabVolumeIntegrationTest, RefusesOpenOrNonFiniteSurfacesAndTheSlicerClipsThem)
{
    const auto tube = MeshFactory::openCylinder(50.0, 100.0, 32, 20);
    EXPECT_EQ(integrateSlabVolumes(tube, {.slabs = {{10.0, 50.0}}}).status, SlabVolumeStatus::NotClosed);

    // A corner not a number, a corner infinite in y alone, a point no
    // triangle uses; each with and without a slab to integrate.
    const double nan = std::numeric_limits<double>::quiet_NaN(),
                 inf = std::numeric_limits<double>::infinity();
    for (const std::array<double, 4>& bad : {std::array {0.0, nan, 0.0, 0.0}, std::array {5.0, 0.0, inf, 0.0},
             std::array {-1.0, 0.0, 0.0, nan}}) {
        auto broken = vtkSmartPointer<vtkPolyData>::New();
        broken->DeepCopy(MeshFactory::cube(100.0, 2));
        const vtkIdType id
            = bad[0] < 0 ? broken->GetPoints()->InsertNextPoint(0.0, 0.0, 0.0) : vtkIdType(bad[0]);
        broken->GetPoints()->SetPoint(id, bad[1], bad[2], bad[3]);
        for (const double upper : {10.0, -10.0})
            EXPECT_EQ(
                integrateSlabVolumes(broken, {.slabs = {{0.0, upper}}}).status, SlabVolumeStatus::NotClosed)
                << bad[0] << " " << upper;
    }

    HeadSlicer slicer;
    slicer.setMesh(tube, false);
    const auto expected = clippedSlab(tube, 10.0, 50.0, 0.0, 0.0);
    EXPECT_DOUBLE_EQ(slicer.volumeBetweenHeights(10.0, 50.0), expected[0]);
    const double axis[2] = {0.0, 0.0};
    EXPECT_DOUBLE_EQ(slicer.quadrantVolumes(axis, 10.0, 50.0).q3VolumeMm3, expected[3]);
}

TEST(SlabVolumeIntegrationTest, RaisedCancelFlagStopsTheIntegration)
{
    const auto head = MeshFactory::ellipsoidHead({.targetTriangles = 50000});
    const std::atomic<bool> cancel {true};
    const auto result = integrateSlabVolumes(head, {.slabs = {{0.0, 10.0}}, .cancel = &cancel});
    EXPECT_EQ(result.status, SlabVolumeStatus::Cancelled);
    EXPECT_TRUE(result.slabs.empty());

    HeadSlicer slicer;
    slicer.setMesh(head, false);
    const double axis[2] = {0.0, 0.0};
    EXPECT_FALSE(slicer.slabVolumes({{0.0, 10.0}}, axis, &cancel).has_value());
}

} // namespace
