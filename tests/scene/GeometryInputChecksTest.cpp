// The bounds the entry checks read: the same values VTK's own bounds give,
// on the small sets read in one pass and the large ones left to VTK.

#include "scene/GeometryInputChecks.h"

#include <gtest/gtest.h>

#include <vtkPoints.h>
#include <vtkSmartPointer.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace geometryinputchecks {

vtkSmartPointer<vtkPoints> spread(int type, vtkIdType count, vtkIdType outlier, double outlierValue)
{
    auto points = vtkSmartPointer<vtkPoints>::New();
    points->SetDataType(type);
    points->SetNumberOfPoints(count);
    for (vtkIdType i = 0; i < count; ++i)
        points->SetPoint(i, 0.25 * static_cast<double>(i % 97) - 7.0, -0.5 * static_cast<double>(i % 13),
            0.125 * static_cast<double>(i % 31));
    if (outlier >= 0)
        points->SetPoint(outlier, outlierValue, -outlierValue, 0.5 * outlierValue);
    return points;
}

TEST(GeometryInputChecksTest, PointBoundsAreThoseVtkGives)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    for (const int type : {VTK_FLOAT, VTK_DOUBLE}) {
        // One point, a patch-sized set, and sets either side of the size
        // read in one pass; the outlier first, in the middle or last.
        for (const vtkIdType count : {vtkIdType(1), vtkIdType(623), vtkIdType(32768), vtkIdType(40000)}) {
            for (const vtkIdType outlier : {vtkIdType(-1), vtkIdType(0), count / 2, count - 1}) {
                for (const double value : {123.5, -123.5, kNaN}) {
                    SCOPED_TRACE(testing::Message() << "type " << type << ", " << count << " points, outlier "
                                                    << outlier << " at " << value);
                    double ours[6], theirs[6];
                    geom::pointBounds(spread(type, count, outlier, value), ours);
                    spread(type, count, outlier, value)->GetBounds(theirs);
                    for (int k = 0; k < 6; ++k)
                        EXPECT_TRUE(ours[k] == theirs[k] || (std::isnan(ours[k]) && std::isnan(theirs[k])))
                            << "bound " << k << ": " << ours[k] << " against " << theirs[k];
                }
            }
        }
    }
}

} // namespace geometryinputchecks
