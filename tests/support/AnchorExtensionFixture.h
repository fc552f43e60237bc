#pragma once

#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"
#include "tools/volume/AnchorExtensionPart.h"

#include <vtkAppendPolyData.h>
#include <vtkCubeSource.h>
#include <vtkNew.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <algorithm>

namespace testsupport {

/// The limb as the anchor tool's apply leaves it: limb cells tagged 0, a
/// 20 x 20 x 3 mm block whose base lies `lowerMm` below the limb's lowest
/// point (the panel's Z offset; shifted sideways by `shiftXMm`) and the
/// connection shell lofted to it, both tagged 1. Null when the shell cannot
/// be lofted.
inline vtkSmartPointer<vtkPolyData> withAnchorExtension(vtkPolyData* limb, double shiftXMm, double lowerMm = 0.0)
{
    double b[6];
    limb->GetBounds(b);
    const double cx = (b[0] + b[1]) / 2 + shiftXMm, cy = (b[2] + b[3]) / 2;
    const double cutHeight = b[4] + std::max(0.2 * (b[5] - b[4]), 1.0);
    const double blockHeight = 3.0, blockTop = b[4] - lowerMm + blockHeight;
    vtkNew<vtkCubeSource> cube;
    cube->SetCenter(cx, cy, blockTop - blockHeight / 2);
    cube->SetXLength(20.0);
    cube->SetYLength(20.0);
    cube->SetZLength(blockHeight);
    cube->Update();
    auto rings = AnchorRingBuilder().buildLoftRings(
        AnchorContourFinder().findCutContour(limb, cutHeight, blockTop), cx, cy, 10.0, 10.0, blockTop);
    vtkSmartPointer<vtkPolyData> shell = AnchorShellBuilder().buildConnectionShell(limb, rings, cx, cy, 10.0, 10.0);
    if (!shell)
        return nullptr;
    vtkNew<vtkAppendPolyData> append;
    append->AddInputData(tagAnchorExtensionPart(limb, 0));
    append->AddInputData(tagAnchorExtensionPart(cube->GetOutput(), 1));
    append->AddInputData(tagAnchorExtensionPart(shell, 1));
    append->Update();
    auto out = vtkSmartPointer<vtkPolyData>::New();
    out->DeepCopy(append->GetOutput());
    return out;
}

} // namespace testsupport
