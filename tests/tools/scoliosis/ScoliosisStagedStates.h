#pragma once

#include "scene/Lang.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include "support/SyntheticTorso.h"

#include "ScoliosisHandlerTestAccess.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <string>

/// States of the scoliosis workflow staged directly on a handler, for the
/// tests of what comes after them (visits, pads, exports): the steps that
/// would make them have tests of their own.
namespace scoliosis_test {

/// The text of a translation key without placeholders, as the handler sends it.
inline std::string translated(const char* key)
{
    return Lang::tr(key).toStdString();
}

/// A coarse synthetic torso (about 6,000 points) in the aligned torso frame.
inline vtkSmartPointer<vtkPolyData> coarseAlignedTorso()
{
    return testsupport::SyntheticTorso().build(60, 10.0);
}

/// Aligned, estimated and analysed: the torso copy set and the curves given
/// (MT `mtCobb` convex right, TL `tlCobb` convex left, ATR `atr`).
inline void stageAnalysis(
    scoliosis::ScoliosisHandler& h, double mtCobb = 28.0, double tlCobb = 18.0, double atr = 7.0)
{
    using A = scoliosis::ScoliosisHandlerTestAccess;
    A::aligned(h) = true;
    A::landmarksEstimated(h) = true;
    A::analysisReady(h) = true;
    A::torso(h) = coarseAlignedTorso();
    A::curves(h).valid = true;
    A::curves(h).mainThoracic.cobb = mtCobb;
    A::curves(h).mainThoracic.convexRight = true;
    A::curves(h).thoracolumbar.cobb = tlCobb;
    A::curves(h).thoracolumbar.convexRight = false;
    A::curves(h).atr = atr;
    A::surfaceCurves(h) = A::curves(h);
}

/// A rectified torso as the mould job leaves it (trim band 20-400 mm, a
/// straight axis of radius 140 mm) and a valid design with one pad.
inline void stageRectifiedDesign(scoliosis::ScoliosisHandler& h)
{
    using A = scoliosis::ScoliosisHandlerTestAccess;
    scoliosis::RectifiedTorso r;
    r.fullTorso = coarseAlignedTorso();
    r.torso = r.fullTorso;
    for (double z = testsupport::SyntheticTorso::kBottomZ; z <= testsupport::SyntheticTorso::kTopZ; z += 10.0)
        r.profile.push_back({z, 0.0, 0.0, 140.0});
    r.trimHeights.lower.fill(20.0);
    r.trimHeights.upper.fill(400.0);
    r.maxPressureMm = 8.5;
    A::rectified(h) = r;
    scoliosis::BraceDesign design;
    design.valid = true;
    design.templateId = "rigo_cheneau";
    design.pads.push_back(scoliosis::makeCustomPad(scoliosis::PadKind::Pressure, 8, -40.0));
    A::design(h) = design;
    A::committedDesign(h) = design;
    A::padHeights(h) = {250.0};
}

} // namespace scoliosis_test
