#pragma once

#include "ScoliosisHandlerFixture.h"

#include "tools/scoliosis/geometry/BraceMapData.h"
#include "tools/scoliosis/geometry/BraceShell.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include "support/ScoliosisJobScene.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <memory>
#include <vector>

namespace scoliosis_test {

/// One brace case on the synthetic torso as the handler holds it after the
/// alignment, the analysis, the first rigo_cheneau design and a finished
/// mould job: aligned scan, estimate, graded curves with their rotation
/// samples, design, rectified and trimmed torso, feature layout and map data.
/// Built once per test binary (the rectification takes a while); install()
/// copies it into a handler.
struct ReportCase {
    testsupport::ScoliosisJobScene scene; ///< scan, estimate, curves, profile, normals, design
    vtkSmartPointer<vtkPolyData> scan;
    scoliosis::TorsoLandmarks landmarks;
    scoliosis::TorsoProfile profile;
    scoliosis::CurveSummary curves; ///< the scene's, with the rotation samples along the spine
    scoliosis::BraceDesign design;
    scoliosis::RectifiedTorso rectified;
    scoliosis::BraceFeatureLayout layout;
    double rectifiedArea = 0.0;
    std::shared_ptr<scoliosis::BraceMapData> mapData;

    static const ReportCase& shared()
    {
        static const ReportCase built;
        return built;
    }

    ReportCase()
        : scan(scene.scan)
        , landmarks(scene.landmarks)
        , profile(scene.profile)
        , curves(scene.curves)
        , design(scene.design)
    {
        curves.rotation = scoliosis::sectionRotationProfile(scan, landmarks);
        rectified = scoliosis::rectifyTorso(scene.mouldInput());
        layout = scoliosis::BraceFeatureCutter::planLayout(rectified.torso, rectified, curves, design);
        if (rectified.torso)
            rectifiedArea = scoliosis::polygonSurfaceArea(rectified.torso);
        mapData = std::make_shared<scoliosis::BraceMapData>(
            scoliosis::braceMapData(rectified, scan, profile, design.trim, curves));
    }

    /// The case's state in `h`; the tests load a copy of `scan` as its working mesh.
    void install(scoliosis::ScoliosisHandler& h) const
    {
        using A = scoliosis::ScoliosisHandlerTestAccess;
        auto torso = vtkSmartPointer<vtkPolyData>::New();
        torso->DeepCopy(scan);
        A::torso(h) = torso;
        A::mouldInput(h) = torso; // the mould job only reads it
        A::torsoProfile(h) = profile;
        A::torsoNormals(h) = std::make_shared<const std::vector<scoliosis::Vec3>>(scene.normals);
        A::aligned(h) = true;
        A::landmarksEstimated(h) = true;
        A::analysisLandmarks(h) = landmarks;
        A::surfaceCurves(h) = curves;
        A::curves(h) = curves;
        A::analysisReady(h) = true;
        A::design(h) = design;
        A::committedDesign(h) = design;
        A::rectified(h) = rectified;
        A::featureLayout(h) = layout;
        A::rectifiedArea(h) = rectifiedArea;
        A::padHeights(h) = {250.0, 120.0};
        A::strapLevels(h) = {40.0, 180.0, 320.0};
        A::mapData(h) = mapData;
    }
};

} // namespace scoliosis_test
