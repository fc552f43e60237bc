/*
 * Infers a model's length unit from its largest box side alone, so a small part modelled in
 * millimetres can be taken for another unit.
 */
#include "tools/splint/geometry/SplintUnits.h"

#include <vtkPolyData.h>

#include <algorithm>

namespace splint {

double unitFactorForBounds(const double bounds[6])
{
    const double e = std::max({bounds[1] - bounds[0], bounds[3] - bounds[2], bounds[5] - bounds[4]});
    if (!(e > 0.0))
        return 1.0;
    // A foot 0.25 long gives 0.001, one 25 long gives 0.01.
    if (e < 10.0)
        return 0.001;
    if (e < 100.0)
        return 0.01;
    return 1.0;
}

double unitFactorForMesh(vtkPolyData* mesh)
{
    if (!mesh || mesh->GetNumberOfPoints() == 0)
        return 1.0;
    double bounds[6];
    mesh->GetBounds(bounds);
    return unitFactorForBounds(bounds);
}

} // namespace splint
