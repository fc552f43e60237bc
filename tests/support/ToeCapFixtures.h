#pragma once

#include "support/MeshFactory.h"
#include "support/MeshMeasures.h"
#include "tools/lowerextremity/ApplyTransformToMesh.h"
#include "tools/lowerextremity/geometry/ToeCapBox.h"

#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkTransform.h>

namespace testsupport {

/// A foot-like closed block: 90 mm wide (x), 240 long (y, toes at +y), 60
/// high (z), standing on z = 0; about 3,500 triangles. With the toe cap
/// plane below it crosses the block at y = 190, leaving 50 mm of "toes".
inline vtkSmartPointer<vtkPolyData> footBlock()
{
    auto block = MeshFactory::cube(1.0, 24);
    vtkNew<vtkTransform> t;
    t->Translate(0.0, 120.0, 30.0);
    t->Scale(90.0, 240.0, 60.0);
    transformPolyDataInPlace(block, t);
    return block;
}

struct ToeCapPlane {
    toecap::Vec3 origin {0.0, 190.0, 10.0};
    toecap::Vec3 normal {0.0, 1.0, 0.0}; ///< towards the toes
    toecap::Vec3 across {1.0, 0.0, 0.0}; ///< 1st to 5th metatarsal head
    toecap::Vec3 centroidOffset {0.0, -70.0, 20.0}; ///< block centroid minus origin
};

} // namespace testsupport
