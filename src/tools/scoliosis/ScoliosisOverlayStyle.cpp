/*
 * Holds the drawing rules of the overlays: marker colours and sizes, the preview's colour table,
 * what shows in which step, and the making and removal of actors. The lookup table is filled from
 * previewMapColour, so the blend between pressure, neutral and relief is defined in one place. The
 * visibility rule is a pure function of the step id and the state flags, and nothing here keeps
 * state between calls.
 */
#include "tools/scoliosis/ScoliosisOverlayStyle.h"

#include "tools/scoliosis/geometry/TorsoRectification.h"

#include <vtkActor.h>
#include <vtkLookupTable.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkProperty.h>
#include <vtkRenderer.h>

#include <cmath>

namespace scoliosis {

namespace {

constexpr std::array<Rgb, 10> kMarkerColours {{
    {0.95, 0.30, 0.20}, // C7
    {0.25, 0.55, 0.95}, // ASIS-L
    {0.20, 0.80, 0.95}, // ASIS-R
    {0.90, 0.35, 0.85}, // pubis
    {0.25, 0.85, 0.35}, // axilla L
    {0.55, 0.90, 0.35}, // axilla R
    {0.95, 0.65, 0.20}, // crest L
    {0.95, 0.80, 0.30}, // crest R
    {0.60, 0.40, 0.90}, // trochanter L
    {0.75, 0.55, 0.95}, // trochanter R
}};

constexpr Rgb kMapZero {0.86, 0.87, 0.89};
// Differences added to kMapZero, not colours: at full strength this gives (0.18, 0.45, 0.88). A
// changed value must keep each sum within [0, 1].
constexpr Rgb kMapTowardsRelief {-0.68, -0.42, -0.01}; // to blue, standing off
constexpr Rgb kMapTowardsPressure {-0.04, -0.66, -0.70}; // to red, pressing in

} // namespace

Rgb landmarkMarkerColour(unsigned index)
{
    return index < kMarkerColours.size() ? kMarkerColours[index] : Rgb {0.5, 0.5, 0.5};
}

double landmarkMarkerRadius(double diagonalMm)
{
    // A NaN, infinite, zero or negative diagonal takes the fixed radius; 1800 mm gives 18 mm.
    return std::isfinite(diagonalMm) && diagonalMm > 1e-6 ? 0.01 * diagonalMm : 3.0;
}

Rgb previewMapColour(int i)
{
    // Entry 0 gives -1 and entry 255 gives +1. No entry hits 0 exactly: 127 and 128 lie at about
    // -0.004 and +0.004, both nearly the neutral grey.
    const double t = 2.0 * static_cast<double>(i) / 255.0 - 1.0;
    const double c = std::abs(t);
    const Rgb& towards = t >= 0.0 ? kMapTowardsRelief : kMapTowardsPressure;
    return {kMapZero[0] + c * towards[0], kMapZero[1] + c * towards[1], kMapZero[2] + c * towards[2]};
}

vtkSmartPointer<vtkLookupTable> makePreviewLookupTable()
{
    auto table = vtkSmartPointer<vtkLookupTable>::New();
    table->SetNumberOfTableValues(256);
    table->SetRange(-kPreviewMapRangeMm, kPreviewMapRangeMm);
    for (int i = 0; i < 256; ++i) {
        const Rgb rgb = previewMapColour(i);
        table->SetTableValue(i, rgb[0], rgb[1], rgb[2], 1.0);
    }
    table->SetNanColor(kPreviewNanColour[0], kPreviewNanColour[1], kPreviewNanColour[2], 1.0);
    table->Build();
    return table;
}

int clampPreviewColourMode(int mode)
{
    return mode < 1 ? 0 : (mode > 2 ? 2 : mode);
}

const char* previewMapArray(int mode)
{
    // Clamping first means an unknown mode still has an answer: -3 gives the deviation array, 7
    // gives null.
    switch (clampPreviewColourMode(mode)) {
    case 0:
        return kDeviationArray;
    case 1:
        return kClearanceArray;
    default:
        return nullptr;
    }
}

OverlayVisibility overlayVisibility(const std::string& step, const OverlayState& state)
{
    const bool preDesign
        = step.empty() || step == "import" || step == "spine_alignment" || step == "scoliosis_analysis";
    const bool finalStep = step == "scoliosis_final";
    OverlayVisibility v;
    // The other flags build on this one, so it is set first. In the final step a current shell
    // switches the preview off, which brings the working mesh back and hides ghost and features.
    v.preview = state.rectifiedReady && (state.designStep || (finalStep && !state.shellCurrent));
    v.workingMesh = preDesign || !v.preview;
    v.ghost = v.preview && state.showTorso;
    v.features = v.preview && state.showFeatures;
    v.landmarks = step == "spine_alignment" || step == "scoliosis_analysis";
    v.spine = v.landmarks || step == "scoliosis_design";
    return v;
}

vtkSmartPointer<vtkActor> makeOverlayActor(vtkPolyData* data, const Rgb& colour, bool pickable)
{
    auto mapper = vtkSmartPointer<vtkPolyDataMapper>::New();
    mapper->SetInputData(data);
    auto actor = vtkSmartPointer<vtkActor>::New();
    actor->SetMapper(mapper);
    actor->GetProperty()->SetColor(colour[0], colour[1], colour[2]);
    actor->SetPickable(pickable ? 1 : 0);
    return actor;
}

// Takes the caller's pointer by reference, so its hold on the actor ends even when there is no
// renderer.
void dropOverlayActor(vtkRenderer* renderer, vtkSmartPointer<vtkActor>& actor)
{
    if (renderer && actor)
        renderer->RemoveActor(actor);
    actor = nullptr;
}

} // namespace scoliosis
