/*
 * Builds head layers from circular contours and checks the resulting tube, its mapper and its
 * actor, including input too small to draw. It then checks the map that holds layers by slice
 * number: storing under a used key replaces the layer, and clearing empties the map and takes the
 * actors out of the renderer.
 */
#include "scene/HeadLayer.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkPolyLine.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>

namespace {

/// A closed polyline circle of `count` points at height z.
vtkSmartPointer<vtkPolyData> contour(int count, double z = 40.0)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    auto line = vtkSmartPointer<vtkPolyLine>::New();
    for (int i = 0; i < count; ++i) {
        // With 36 points each step is 10 degrees, on a circle of radius 60.
        const double a = 2.0 * M_PI * i / std::max(count, 1);
        points->InsertNextPoint(60.0 * std::cos(a), 60.0 * std::sin(a), z);
        line->GetPointIds()->InsertNextId(i);
    }
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->InsertNextCell(line);
    auto polyData = vtkSmartPointer<vtkPolyData>::New();
    polyData->SetPoints(points);
    polyData->SetLines(cells);
    return polyData;
}

} // namespace

TEST(HeadLayer, TubeAroundTheContourOrNothing)
{
    const HeadLayer layer(contour(36), 40.0);
    // A tube may come out as polygons or as triangle strips, so either kind counts.
    EXPECT_GT(layer.polyData->GetNumberOfPolys() + layer.polyData->GetNumberOfStrips(), 0);
    EXPECT_EQ(layer.mapper->GetInput(), layer.polyData.Get());
    EXPECT_DOUBLE_EQ(layer.tubeRadius, 0.55);
    double bounds[6];
    layer.polyData->GetBounds(bounds);
    // The contour is flat, so the z extent is one tube diameter, 1.1. The tolerance allows for a
    // tube with flat sides, which may not reach the full radius.
    EXPECT_NEAR(bounds[5] - bounds[4], 2 * 0.55, 0.05); // tube thickness around z = 40
    double colour[3];
    layer.actor->GetProperty()->GetColor(colour);
    EXPECT_DOUBLE_EQ(colour[0], 1.0);
    EXPECT_DOUBLE_EQ(colour[1], 0.05);

    // Fewer than two points make no segment to wrap, yet the mapper must still be connected to the
    // empty mesh.
    for (int count : {0, 1}) {
        const HeadLayer empty(contour(count), 40.0);
        EXPECT_EQ(empty.polyData->GetNumberOfPoints(), 0) << count;
        EXPECT_EQ(empty.mapper->GetInput(), empty.polyData.Get());
    }
    const HeadLayer none(nullptr, 10.0);
    EXPECT_EQ(none.polyData->GetNumberOfPoints(), 0);
}

TEST(HeadLayer, MapKeepsOneLayerPerSliceAndClears)
{
    HeadLayerMap layers;
    auto first = storeHeadLayer(layers, 3, contour(20), 30.0);
    // Same key as before, so this layer replaces the first and brings its own height.
    auto second = storeHeadLayer(layers, 3, contour(20, 35.0), 35.0);
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers.at(3), second);
    EXPECT_NE(first, second);
    EXPECT_DOUBLE_EQ(layers.at(3)->z, 35.0);

    storeHeadLayer(layers, 5, contour(20), 50.0);
    // The result tells whether a layer was stored under that key.
    EXPECT_FALSE(eraseHeadLayer(layers, 4));
    EXPECT_TRUE(eraseHeadLayer(layers, 5));

    auto renderer = vtkSmartPointer<vtkRenderer>::New();
    renderer->AddActor(layers.at(3)->actor);
    clearHeadLayers(layers, renderer);
    EXPECT_TRUE(layers.empty());
    EXPECT_EQ(renderer->GetActors()->GetNumberOfItems(), 0);

    storeHeadLayer(layers, 1, contour(20), 10.0);
    // Clearing must also work without a renderer.
    clearHeadLayers(layers, nullptr);
    EXPECT_TRUE(layers.empty());
}
