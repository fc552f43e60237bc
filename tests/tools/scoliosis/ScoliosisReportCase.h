#pragma once

#include "ScoliosisHandlerFixture.h"

#include "tools/geom/scoliosis/BraceMapData.h"
#include "tools/geom/scoliosis/BraceTemplates.h"
#include "tools/geom/scoliosis/CurveAnalysis.h"
#include "tools/geom/scoliosis/LandmarkEstimation.h"
#include "tools/geom/scoliosis/TorsoProfile.h"
#include "tools/geom/scoliosis/TorsoRectification.h"
#include "tools/scoliosis/BraceFeatureCutter.h"

#include "support/SyntheticTorso.h"

#include <vtkMassProperties.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <memory>

namespace scoliosis_test {

/// One brace case on the synthetic torso as the handler holds it after the
/// alignment, the analysis, the first rigo_cheneau design and a finished
/// mould job: aligned scan, estimate, graded curves with their rotation
/// samples, design, rectified and trimmed torso, feature layout and map data.
/// Built once per test binary (the rectification takes a while); install()
/// copies it into a handler whose working mesh is the aligned scan.
struct ReportCase {
    vtkSmartPointer<vtkPolyData> scan;
    scoliosis::TorsoLandmarks landmarks;
    scoliosis::TorsoProfile profile;
    scoliosis::CurveSummary curves;
    scoliosis::BraceDesign design;
    scoliosis::RectifiedTorso rectified;
    scoliosis::BraceFeatureLayout layout;
    double rectifiedArea = 0.0;
    std::shared_ptr<scoliosis::BraceMapData> mapData;

    static const ReportCase& shared()
    {
        static const ReportCase built = build();
        return built;
    }

    static ReportCase build()
    {
        const testsupport::SyntheticTorso model;
        ReportCase c;
        c.scan = model.build();
        scoliosis::LandmarkSet clicks;
        clicks.place(scoliosis::LandmarkIndex::C7, model.landmark(0));
        clicks.place(scoliosis::LandmarkIndex::AsisLeft, model.landmark(1));
        clicks.place(scoliosis::LandmarkIndex::AsisRight, model.landmark(2));
        c.landmarks = scoliosis::estimateLandmarks(c.scan, clicks);
        c.profile = scoliosis::buildTorsoProfile(c.scan, c.landmarks, 10.0);
        c.curves = scoliosis::classifyCurves(c.landmarks);
        c.curves.rotation = scoliosis::sectionRotationProfile(c.scan, c.landmarks);
        c.design = scoliosis::generateTemplateDesign("rigo_cheneau", c.curves, {});
        scoliosis::RectifyInput in;
        in.scan = c.scan;
        in.landmarks = c.landmarks;
        in.curves = c.curves;
        in.design = c.design;
        in.profile = c.profile;
        in.trim = true;
        c.rectified = scoliosis::rectifyTorso(in);
        c.layout
            = scoliosis::BraceFeatureCutter::planLayout(c.rectified.torso, c.rectified, c.curves, c.design);
        if (c.rectified.torso) {
            vtkNew<vtkMassProperties> area;
            area->SetInputData(c.rectified.torso);
            area->Update();
            c.rectifiedArea = area->GetSurfaceArea();
        }
        c.mapData = std::make_shared<scoliosis::BraceMapData>(
            scoliosis::braceMapData(c.rectified, c.scan, c.profile, c.design.trim, c.curves));
        return c;
    }

    /// The case's state in `h`; the working mesh of `scene` becomes a copy of the aligned scan.
    void install(scoliosis::ScoliosisHandler& h) const
    {
        using A = scoliosis::ScoliosisHandlerTestAccess;
        auto torso = vtkSmartPointer<vtkPolyData>::New();
        torso->DeepCopy(scan);
        A::torso(h) = torso;
        A::torsoProfile(h) = profile;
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
