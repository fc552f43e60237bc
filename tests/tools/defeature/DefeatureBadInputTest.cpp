// The defeature kernel on scans and settings no clinic should hand it:
// hostile meshes, a stray vertex a metre up, region ids that are no cell and
// continuities out of range. It gives a finite faired mesh or refuses (null);
// it never crashes, hangs or throws, and the scan stays as it was.

#include "scene/GeometryInputChecks.h"
#include "tools/defeature/DefeatureRegion.h"

#include "support/BadInputMeshes.h"

#include <gtest/gtest.h>

#include <vtkIdList.h>
#include <vtkPolyData.h>

#include <limits>
#include <vector>

// A named namespace: the unity build puts these files beside others with
// helpers of the same names.
namespace defeaturebadinput {

using namespace testsupport::badinput;

/// The cells of `head` whose corners all lie within `radius` mm of its
/// highest point: a bump on the crown to cut out.
std::vector<vtkIdType> crownCells(vtkPolyData* head, double radius)
{
    double top[3] = {0, 0, -1e300};
    for (vtkIdType i = 0; i < head->GetNumberOfPoints(); ++i) {
        double p[3];
        head->GetPoint(i, p);
        if (p[2] > top[2])
            std::copy(p, p + 3, top);
    }
    std::vector<vtkIdType> cells;
    vtkNew<vtkIdList> ids;
    for (vtkIdType c = 0; c < head->GetNumberOfCells(); ++c) {
        head->GetCellPoints(c, ids);
        bool near = ids->GetNumberOfIds() > 0;
        for (vtkIdType k = 0; k < ids->GetNumberOfIds(); ++k) {
            double p[3];
            head->GetPoint(ids->GetId(k), p);
            const double d2 = (p[0] - top[0]) * (p[0] - top[0]) + (p[1] - top[1]) * (p[1] - top[1])
                + (p[2] - top[2]) * (p[2] - top[2]);
            near = near && d2 < radius * radius;
        }
        if (near)
            cells.push_back(c);
    }
    return cells;
}

TEST(DefeatureBadInputTest, RefusesOrStaysFiniteOnHostileMeshes)
{
    const auto head = smallHead(3000);
    const auto crown = crownCells(head, 15.0);
    ASSERT_FALSE(crown.empty());
    ASSERT_TRUE(defeatureRegion(head, crown, 2)) << "the crown of the plain head is cut and faired";
    auto cases = hostileMeshes(head);
    cases.push_back(strayVertexOneMetreUp(head));
    for (const NamedMesh& c : cases) {
        SCOPED_TRACE(c.name);
        const MeshSnapshot before = MeshSnapshot::of(c.mesh);
        vtkSmartPointer<vtkPolyData> result;
        ASSERT_NO_THROW(result = defeatureRegion(c.mesh, crown, 2));
        if (!geom::pointsUsable(c.mesh))
            EXPECT_FALSE(result);
        else if (result)
            EXPECT_TRUE(geom::allPointsFinite(result));
        EXPECT_TRUE(MeshSnapshot::of(c.mesh) == before);
    }
}

TEST(DefeatureBadInputTest, RegionIdsAndContinuitiesOutOfRange)
{
    const auto head = smallHead(3000);
    const MeshSnapshot before = MeshSnapshot::of(head);
    auto crown = crownCells(head, 15.0);
    auto withStrays = crown;
    withStrays.push_back(-1);
    withStrays.push_back(std::numeric_limits<vtkIdType>::max());
    struct Case {
        const char* name;
        std::vector<vtkIdType> cells;
        int continuity;
        bool faired;
    };
    const Case cases[] = {
        {"ids that are no cell are ignored", withStrays, 2, true},
        {"only ids that are no cell", {-5, head->GetNumberOfCells()}, 2, false},
        {"every cell: nothing is left",
            [&] {
                std::vector<vtkIdType> all(static_cast<std::size_t>(head->GetNumberOfCells()));
                for (std::size_t i = 0; i < all.size(); ++i)
                    all[i] = static_cast<vtkIdType>(i);
                return all;
            }(),
            2, false},
        {"lowest continuity", crown, std::numeric_limits<int>::min(), true},
        {"highest continuity", crown, std::numeric_limits<int>::max(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vtkSmartPointer<vtkPolyData> result;
        ASSERT_NO_THROW(result = defeatureRegion(head, c.cells, c.continuity));
        EXPECT_EQ(result != nullptr, c.faired);
        if (result)
            EXPECT_TRUE(geom::allPointsFinite(result));
    }
    EXPECT_TRUE(MeshSnapshot::of(head) == before);
}

} // namespace defeaturebadinput
