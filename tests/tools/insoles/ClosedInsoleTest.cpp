#include "tools/insoles/ClosedInsole.h"

#include "scene/ProductMeshCheck.h"
#include "support/MeshFactory.h"
#include "tools/export/ExportStrategy.h"
#include "tools/insoles/InsolesShellCreatorService.h"

#include <gtest/gtest.h>

#include <vtkPolyData.h>

namespace {

/// The real service, asked for a base of the given thickness whatever the
/// caller passes.
class FixedBaseService : public IInsolesShellCreatorService {
public:
    explicit FixedBaseService(double baseMm)
        : baseMm_(baseMm)
    {
    }
    vtkSmartPointer<vtkPolyData> createShell(vtkPolyData* source, const InsolesShellParameters& parameters) const override
    {
        InsolesShellParameters p = parameters;
        p.baseThicknessMm = baseMm_;
        return InsolesShellCreatorService {}.createShell(source, p);
    }

private:
    double baseMm_;
};

/// A cut sole of a foot that stands flat: a 204 x 92 mm plate at z = 0,
/// 4 mm triangles.
vtkSmartPointer<vtkPolyData> flatSole()
{
    return testsupport::MeshFactory::flatGrid(51, 23, 4.0);
}

} // namespace

// A flat sole once made a closed, manifold, one-part insole of no thickness
// that the export wrote; the insole now has its base, and the check refuses
// the flat one.
TEST(ClosedInsoleTest, AFlatSoleGetsItsBaseAndTheCheckRefusesNone)
{
    const vtkSmartPointer<vtkPolyData> sole = flatSole();
    const vtkSmartPointer<vtkPolyData> insole = insoles::closedInsole(sole, InsolesShellCreatorService {});
    ASSERT_TRUE(insole);
    double b[6];
    insole->GetBounds(b);
    EXPECT_NEAR(b[5] - b[4], kInsoleBaseThicknessMm, 1e-9);
    const mesh::ProductMeshCheckResult check = mesh::checkProductMesh(insole, closedInsoleExportCheck());
    EXPECT_TRUE(check.passed) << check.detail;
    EXPECT_NEAR(check.volumeMm3, 204.0 * 92.0 * kInsoleBaseThicknessMm, 1e-6);

    const vtkSmartPointer<vtkPolyData> flat = insoles::closedInsole(sole, FixedBaseService(0.0));
    ASSERT_TRUE(flat);
    const mesh::ProductMeshCheckResult refused = mesh::checkProductMesh(flat, closedInsoleExportCheck());
    EXPECT_FALSE(refused.passed);
    EXPECT_NE(refused.failedRule, mesh::ProductRule::None) << refused.detail;

    const vtkSmartPointer<vtkPolyData> thin = insoles::closedInsole(sole, FixedBaseService(1.0));
    ASSERT_TRUE(thin);
    const mesh::ProductMeshCheckResult tooThin = mesh::checkProductMesh(thin, closedInsoleExportCheck());
    EXPECT_EQ(tooThin.failedRule, mesh::ProductRule::TooThin) << tooThin.detail;
    EXPECT_NEAR(tooThin.thinnestMm, 1.0, 1e-6);
}
