// The head measurement kernels on input no scan should have: they refuse it
// with an invalid result (or measure the head without a stray vertex), never
// crash, hang or throw, and leave the mesh alone.

#include "tools/headanalysis/CranialIndices.h"
#include "tools/headanalysis/HeadSlicer.h"
#include "tools/headanalysis/MaxCircumferenceScan.h"
#include "tools/headanalysis/SliceContour.h"

#include "scene/GeometryInputChecks.h"
#include "support/BadInputMeshes.h"
#include "tools/helmet/geometry/CalvariaCrop.h"

#include <vtkAppendPolyData.h>
#include <vtkSphereSource.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace headanalysis;
using namespace testsupport::badinput;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool finiteMetrics(const SliceMetrics& m)
{
    return std::isfinite(m.perimeterMm) && std::isfinite(m.apLengthMm) && std::isfinite(m.mlWidthMm)
        && std::isfinite(m.diagonal1Mm) && std::isfinite(m.diagonal2Mm);
}

TEST(HeadAnalysisBadInputTest, EveryKernelRefusesOrMeasuresTheHeadWithoutItsStrayVertex)
{
    const auto head = smallHead();
    const CranialIndices clean = computeCranialIndices(head);
    const MaxCircumferenceScanResult cleanScan = scanMaxCircumference(head);
    ASSERT_TRUE(clean.valid);
    ASSERT_TRUE(cleanScan.found);
    for (const NamedMesh& c : hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        const bool stray = c.name.starts_with("stray");

        const CranialIndices indices = computeCranialIndices(c.mesh);
        EXPECT_EQ(indices.valid, stray);
        EXPECT_TRUE(std::isfinite(indices.cvaiPercent) && std::isfinite(indices.cephalicIndex));
        if (stray) // a vertex a metre away must not change a measurement of the head
            EXPECT_NEAR(indices.cephalicIndex, clean.cephalicIndex, 0.5);

        const MaxCircumferenceScanResult scan = scanMaxCircumference(c.mesh);
        EXPECT_EQ(scan.found, stray);
        if (stray)
            EXPECT_EQ(scan.heightMm, cleanScan.heightMm);

        for (const double h : {40.0, kNaN, -1e300, 1e300})
            EXPECT_TRUE(finiteMetrics(analyzeSliceAtHeight(c.mesh, h, kNaN)));
        EXPECT_EQ(extractSliceContour(c.mesh, 10.0).valid, stray);
        EXPECT_FALSE(extractSliceContour(c.mesh, kNaN).valid);
        for (const SliceContour& s : extractSliceContours(c.mesh, {kNaN, 10.0, 1e300}))
            EXPECT_TRUE(std::isfinite(s.perimeterMm));
        for (const int levels : {0, -5, 3, std::numeric_limits<int>::max()})
            EXPECT_EQ(maxPerimeterContourAcrossLevels(c.mesh, levels).valid, stray);

        HeadSlicer slicer;
        slicer.setMesh(c.mesh, false);
        const int id = slicer.addSlice(10.0);
        if (stray)
            EXPECT_TRUE(slicer.findSlice(id)->hasContour);
        if (c.name.ends_with("point"))
            EXPECT_FALSE(slicer.findSlice(id)->hasContour);
        EXPECT_TRUE(slicer.setSliceHeight(id, kNaN));
        EXPECT_FALSE(slicer.findSlice(id)->hasContour);
        EXPECT_TRUE(std::isfinite(slicer.volumeBetweenHeights(0.0, 20.0)));
        EXPECT_TRUE(std::isfinite(slicer.volumeBetweenHeights(kNaN, 20.0)));

        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

// A closed 3 mm blob of debris 40 mm above the crown is no part of the head:
// every measure and automatic height is that of the head alone.
TEST(HeadAnalysisBadInputTest, DebrisAboveTheCrownMovesNoMeasure)
{
    const auto head = smallHead();
    double b[6];
    head->GetBounds(b);
    auto blob = vtkSmartPointer<vtkSphereSource>::New();
    blob->SetRadius(3.0);
    blob->SetCenter(0.0, 0.0, b[5] + 40.0);
    blob->SetThetaResolution(12);
    blob->SetPhiResolution(10);
    auto append = vtkSmartPointer<vtkAppendPolyData>::New();
    append->AddInputData(head);
    append->AddInputConnection(blob->GetOutputPort());
    append->Update();
    vtkSmartPointer<vtkPolyData> debris = append->GetOutput();

    const geom::NearMesh measured = geom::measuredHead(debris);
    ASSERT_NE(measured.mesh, nullptr);
    EXPECT_EQ(measured.setAsideShellCount, 1);
    EXPECT_EQ(measured.mesh->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_EQ(measured.newIds.size(), std::size_t(debris->GetNumberOfPoints()));
    EXPECT_EQ(geom::measuredHead(head).setAsideShellCount, 0);

    const MaxCircumferenceScanResult clean = scanMaxCircumference(head), dirty = scanMaxCircumference(debris);
    ASSERT_TRUE(clean.found && dirty.found);
    EXPECT_EQ(dirty.heightMm, clean.heightMm);
    EXPECT_EQ(dirty.slice.perimeterMm, clean.slice.perimeterMm);
    EXPECT_EQ(computeCranialIndices(debris).cephalicIndex, computeCranialIndices(head).cephalicIndex);
    EXPECT_EQ(maxPerimeterContourAcrossLevels(debris, 12).perimeterMm,
              maxPerimeterContourAcrossLevels(head, 12).perimeterMm);
    EXPECT_EQ(autoCutHeight(debris), autoCutHeight(head));
}

// A head lifted far above its frame (a scan not aligned, or in another unit)
// has no widest slice: the search refuses it from the head's top before it
// cuts one slice per 2 mm of the way up. A head lifted a little still has one.
TEST(HeadAnalysisBadInputTest, AHeadFarAboveItsFrameHasNoWidestSlice)
{
    const auto head = smallHead();
    const struct {
        double liftMm;
        bool found;
    } cases[] = {{0.0, true}, {60.0, true}, {1e3, false}, {1e5, false}, {1e6, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.liftMm);
        const auto lifted = testsupport::turnedAndMoved(head, 0.0, 0.0, 0.0, c.liftMm);
        const MeshSnapshot before = MeshSnapshot::of(lifted);
        EXPECT_EQ(scanMaxCircumference(lifted).found, c.found);
        // The indices fall back to the slice 40 mm above the head's own base, which needs no search.
        EXPECT_TRUE(computeCranialIndices(lifted).valid);
        EXPECT_TRUE(MeshSnapshot::of(lifted) == before);
    }
}

TEST(HeadAnalysisBadInputTest, ResamplingALoopKilometresLongStaysWithinMemory)
{
    ContourLoop square {{0, 0}, {1e9, 0}, {1e9, 1e9}, {0, 1e9}};
    const ContourLoop dense = resampleClosedContour(square, 1.0);
    EXPECT_LE(dense.size(), std::size_t {1} << 20);
    EXPECT_GE(dense.size(), 4u);
}

} // namespace
