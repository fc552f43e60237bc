#pragma once

#include "support/SyntheticTorso.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/CurveAnalysis.h"
#include "tools/scoliosis/geometry/LandmarkEstimation.h"
#include "tools/scoliosis/geometry/TorsoProfile.h"
#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

#include <vector>

namespace testsupport {

/// The aligned synthetic torso as the scoliosis workflow has it when the
/// mould job starts: the clicked triplet estimated, curves classified, the
/// scan's profile and outward normals, and the first design of the default
/// template. Built once per fixture; `mouldInput` hands out the snapshot.
struct ScoliosisJobScene {
    vtkSmartPointer<vtkPolyData> scan;
    scoliosis::TorsoLandmarks landmarks;
    scoliosis::CurveSummary curves;
    scoliosis::TorsoProfile profile;
    std::vector<scoliosis::Vec3> normals;
    scoliosis::BraceDesign design;

    /// `mesh` null: the synthetic torso at its default resolution (about 168k triangles).
    explicit ScoliosisJobScene(vtkSmartPointer<vtkPolyData> mesh = nullptr)
        : scan(mesh ? mesh : SyntheticTorso().build())
    {
        const SyntheticTorso torso;
        scoliosis::LandmarkSet clicked;
        clicked.place(scoliosis::LandmarkIndex::C7, torso.landmark(0));
        clicked.place(scoliosis::LandmarkIndex::AsisLeft, torso.landmark(1));
        clicked.place(scoliosis::LandmarkIndex::AsisRight, torso.landmark(2));
        landmarks = scoliosis::estimateLandmarks(scan, clicked);
        curves = scoliosis::classifyCurves(landmarks);
        profile = scoliosis::buildTorsoProfile(scan, landmarks, 10.0);
        normals = scoliosis::outwardVertexNormals(scan, profile);
        design = scoliosis::generateTemplateDesign("rigo_cheneau", curves, scoliosis::ClinicalData {});
    }

    /// The mould job's input for `withDesign` (trimmed, normals shared by pointer: keep the scene alive).
    scoliosis::RectifyInput mouldInput(const scoliosis::BraceDesign& withDesign) const
    {
        scoliosis::RectifyInput in;
        in.scan = scan;
        in.landmarks = landmarks;
        in.curves = curves;
        in.design = withDesign;
        in.profile = profile;
        in.referenceNormals = &normals;
        in.trim = true;
        return in;
    }
    scoliosis::RectifyInput mouldInput() const { return mouldInput(design); }
};

} // namespace testsupport
