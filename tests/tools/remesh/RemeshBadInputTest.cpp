// The remesh, smoothing and watertight-export kernels on input no scan
// should have: a refusal in the kernel's own terms (an unchanged copy with
// zero counts, or null), never a crash, a hang or an exception, and the input
// left as it was.

#include "tools/export/ExportStrategy.h"
#include "tools/remesh/IsotropicRemesh.h"
#include "tools/remesh/RemeshAndSmooth.h"
#include "tools/volume/VolumeBuilder.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace testsupport::badinput;

// Each mesh passes through four kernels in turn, and each kernel has its own form of refusal:
// isotropicRemesh returns a copy with zero counts, remeshAndSmoothSurface and makeWatertight
// return null, and closeRim returns a mesh without cells.
TEST(RemeshBadInputTest, KernelsRefuseNonFiniteOrOutOfScaleMeshes)
{
    const auto head = smallHead(1500);
    for (const NamedMesh& c : hostileMeshes(head)) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        // The mesh's name decides what is expected. Names outside these four patterns may be
        // processed or refused; for them the test asks only for no exception, a non-null result
        // from isotropicRemesh and closeRim, and an unchanged input.
        const bool refused = c.name.ends_with("point") || c.name.starts_with("stray")
            || c.name.starts_with("huge") || c.name.starts_with("far");

        IsotropicRemeshStats stats;
        vtkSmartPointer<vtkPolyData> remeshed;
        ASSERT_NO_THROW(
            remeshed = isotropicRemesh({.iterations = 2, .targetEdgeLength = 5.0}, c.mesh, &stats));
        ASSERT_TRUE(remeshed);
        if (refused) {
            EXPECT_EQ(stats.outputCells, 0) << "zero counts say nothing was done";
            EXPECT_EQ(remeshed->GetNumberOfPoints(), c.mesh->GetNumberOfPoints());
        }

        vtkSmartPointer<vtkPolyData> smoothed;
        ASSERT_NO_THROW(smoothed = remeshAndSmoothSurface(c.mesh));
        if (refused)
            EXPECT_FALSE(smoothed);

        vtkSmartPointer<vtkPolyData> closed;
        ASSERT_NO_THROW(closed = CncWatertightExportStrategy().makeWatertight(c.mesh, {}));
        if (refused)
            EXPECT_FALSE(closed);

        vtkSmartPointer<vtkPolyData> shell;
        ASSERT_NO_THROW(
            shell = volume::pipeline::VolumeBuilder::closeRim(c.mesh, c.mesh, 10000, 0, std::nan("")));
        ASSERT_TRUE(shell);
        if (refused)
            EXPECT_EQ(shell->GetNumberOfCells(), 0);

        // Compared once after all four kernels, so a failure names the mesh through the trace but
        // not the kernel that changed it.
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

// Every ordered comparison with NaN is false, so a range check such as "target <= 0" alone would
// let this value through.
TEST(RemeshBadInputTest, ATargetEdgeLengthThatIsNotANumberChangesNothing)
{
    const auto head = smallHead(1500);
    IsotropicRemeshStats stats;
    const auto out = isotropicRemesh(
        {.iterations = 2, .targetEdgeLength = std::numeric_limits<double>::quiet_NaN()}, head, &stats);
    EXPECT_EQ(out->GetNumberOfPoints(), head->GetNumberOfPoints());
    EXPECT_EQ(stats.outputCells, 0);
}

} // namespace
