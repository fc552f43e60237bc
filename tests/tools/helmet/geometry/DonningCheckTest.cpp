#include "tools/helmet/geometry/DonningCheck.h"

#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <vtkCellArray.h>
#include <vtkPointData.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkUnsignedCharArray.h>

#include <cmath>

namespace {

using testsupport::MeshFactory;

/// A vertical tube of radius r from z0 upwards, closed on top by a fan. With
/// slit > 0 a straight-sided gap of that width is left open at the front
/// (its edges at x = ±slit/2), from the rim up through the top.
vtkSmartPointer<vtkPolyData> tubeShell(double r, double z0, double slit)
{
    const int columns = 240, rows = 24;
    const double rowStep = 3.7; // never on an examined level (z0 + 2 + 3k)
    const double edge = slit > 0.0 ? std::asin(slit / 2.0 / r) : 0.0;
    auto points = vtkSmartPointer<vtkPoints>::New();
    for (int i = 0; i <= rows; ++i)
        for (int j = 0; j < columns; ++j) {
            double x, y;
            if (slit > 0.0 && (j == 0 || j == columns - 1)) {
                x = j == 0 ? slit / 2.0 : -slit / 2.0;
                y = std::sqrt(r * r - x * x);
            } else {
                const double t = edge + (2.0 * M_PI - 2.0 * edge) * j / (slit > 0.0 ? columns - 1 : columns);
                x = r * std::sin(t);
                y = r * std::cos(t);
            }
            points->InsertNextPoint(x, y, z0 + rowStep * i);
        }
    const vtkIdType top = points->InsertNextPoint(0.0, 0.0, z0 + rowStep * rows + 5.0);
    auto polys = vtkSmartPointer<vtkCellArray>::New();
    const int spans = slit > 0.0 ? columns - 1 : columns;
    auto id = [&](int i, int j) { return static_cast<vtkIdType>(i * columns + (j % columns)); };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < spans; ++j) {
            const vtkIdType a[3] = {id(i, j), id(i + 1, j + 1), id(i, j + 1)};
            const vtkIdType b[3] = {id(i, j), id(i + 1, j), id(i + 1, j + 1)};
            polys->InsertNextCell(3, a);
            polys->InsertNextCell(3, b);
        }
    for (int j = 0; j < spans; ++j) {
        const vtkIdType c[3] = {id(rows, j), top, id(rows, j + 1)};
        polys->InsertNextCell(3, c);
    }
    auto mesh = vtkSmartPointer<vtkPolyData>::New();
    mesh->SetPoints(points);
    mesh->SetPolys(polys);
    return mesh;
}

vtkSmartPointer<vtkPolyData> head()
{
    return MeshFactory::ellipsoidHead({.radiusX = 50.0, .radiusY = 50.0, .radiusZ = 50.0, .targetTriangles = 8000});
}

TEST(DonningCheckTest, HeadThatFitsThroughTheOpeningNeedsNoLevels)
{
    // Rim at the equator with a 52 mm radius: the head above it is 100 mm wide.
    const auto report = helmet::validation::checkDonning(head(), tubeShell(52.0, 0.0, 0.0), 3.0);
    EXPECT_TRUE(report.assessed);
    EXPECT_EQ(report.undercutMm, 0.0);
    EXPECT_FALSE(report.openingVerified);
    EXPECT_FALSE(report.cutRequired);
    EXPECT_EQ(report.closedRingLevels, 0);
    EXPECT_NEAR(report.openingSizeXMm, 104.0, 0.1);
    EXPECT_NEAR(report.headSizeXMm, 100.0, 0.5);
}

TEST(DonningCheckTest, SlitDecidesWhetherTheShellOpens)
{
    // A 47 mm tube starting 20 mm below the equator: the head (100 mm) exceeds
    // the 94 mm opening by more than the 3 mm allowance.
    struct Case {
        double slit;
        bool verified;
    };
    for (const Case c : {Case {0.0, false}, Case {2.9, false}, Case {3.0, true}, Case {12.0, true}}) {
        const auto report = helmet::validation::checkDonning(head(), tubeShell(47.0, -20.0, c.slit), 3.0);
        ASSERT_TRUE(report.assessed) << c.slit;
        EXPECT_GT(report.undercutMm, 0.0) << c.slit;
        EXPECT_EQ(report.openingVerified, c.verified) << c.slit;
        EXPECT_EQ(report.cutRequired, !c.verified) << c.slit;
        EXPECT_EQ(report.closedRingLevels > 0, !c.verified) << c.slit;
        EXPECT_NEAR(report.narrowestSlitMm, c.slit, 1e-6) << c.slit;
    }
}

TEST(DonningCheckTest, NotAssessedWithoutUsableRimOrHeadAboveIt)
{
    EXPECT_FALSE(helmet::validation::checkDonning(nullptr, tubeShell(52, 0, 0), 3.0).assessed);
    EXPECT_FALSE(helmet::validation::checkDonning(head(), nullptr, 3.0).assessed);
    // A closed surface has no rim at all.
    EXPECT_FALSE(helmet::validation::checkDonning(head(), head(), 3.0).assessed);
    // Rim above the whole head.
    const auto above = helmet::validation::checkDonning(head(), tubeShell(52.0, 60.0, 0.0), 3.0);
    EXPECT_FALSE(above.assessed);
}

TEST(DonningCheckTest, ZoneTypesCarryOverWithinTheRadius)
{
    auto zoneSurface = vtkSmartPointer<vtkPolyData>::New();
    auto zp = vtkSmartPointer<vtkPoints>::New();
    zp->InsertNextPoint(0, 0, 0);
    zp->InsertNextPoint(100, 0, 0);
    zp->InsertNextPoint(200, 0, 0);
    zoneSurface->SetPoints(zp);
    auto headPoints = vtkSmartPointer<vtkPolyData>::New();
    auto hp = vtkSmartPointer<vtkPoints>::New();
    hp->InsertNextPoint(0, 5, 0);    // near a holding point
    hp->InsertNextPoint(100, 5, 0);  // near a growth point
    hp->InsertNextPoint(200, 5, 0);  // near an outside point
    hp->InsertNextPoint(0, 40, 0);   // beyond the radius
    headPoints->SetPoints(hp);

    std::vector<unsigned char> inside {9}, holding {9};
    helmet::validation::vertexZoneTypes(headPoints, zoneSurface, inside, holding, 30.0);
    // Without a type array every near vertex is inside and none holding.
    EXPECT_EQ(inside, (std::vector<unsigned char> {1, 1, 1, 0}));
    EXPECT_EQ(holding, (std::vector<unsigned char> {0, 0, 0, 0}));

    auto types = vtkSmartPointer<vtkUnsignedCharArray>::New();
    types->SetName("helmetZoneType");
    for (unsigned char t : {0, 1, 255})
        types->InsertNextValue(t);
    zoneSurface->GetPointData()->AddArray(types);
    helmet::validation::vertexZoneTypes(headPoints, zoneSurface, inside, holding, 30.0);
    EXPECT_EQ(inside, (std::vector<unsigned char> {1, 1, 0, 0}));
    EXPECT_EQ(holding, (std::vector<unsigned char> {1, 0, 0, 0}));

    helmet::validation::vertexZoneTypes(headPoints, nullptr, inside, holding, 30.0);
    EXPECT_TRUE(inside.empty());
    EXPECT_TRUE(holding.empty());
}

} // namespace
