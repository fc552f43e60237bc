#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <string>

class vtkActor;
class vtkLookupTable;
class vtkPolyData;
class vtkRenderer;

/// How the scoliosis workspace draws its overlays beside the working mesh:
/// the landmark marker colours and size, the colour table of the brace
/// preview's deviation and clearance maps, and the rule that decides per
/// workflow step which overlays (and whether the working mesh) are shown,
/// and the two small actor helpers the overlays share. No events, no
/// settings. The VTK objects (table, actors) on the main thread; the values
/// and the visibility rule on any thread.
namespace scoliosis {

using Rgb = std::array<double, 3>;

/// Colour of the marker of landmark `index` (0 C7 ... 9 trochanter right),
/// red, green, blue in [0, 1]; mid grey for an index above 9.
Rgb landmarkMarkerColour(unsigned index);

/// Marker sphere radius in mm for a scene whose bounding-box diagonal is
/// `diagonalMm`: 1 % of it when it is above 1e-6 mm, else 3 mm (also for a
/// diagonal that is not finite).
double landmarkMarkerRadius(double diagonalMm);

/// Scalar range of the preview maps, mm: values beyond it take the end colours.
inline constexpr double kPreviewMapRangeMm = 15.0;

/// Colour of the preview where a point has no valid map value.
inline constexpr Rgb kPreviewNanColour {0.72, 0.72, 0.74};

/// Entry `i` (0-255) of the preview map's table: red where the brace presses
/// in (-15 mm), light grey at 0, blue where it stands off (+15 mm).
Rgb previewMapColour(int i);

/// A new 256-entry table of previewMapColour over -15 .. +15 mm, opacity 1,
/// with kPreviewNanColour for invalid values.
vtkSmartPointer<vtkLookupTable> makePreviewLookupTable();

/// Preview colour modes: 0 deviation map, 1 clearance map, 2 the design's colour.
/// Values below 1 give 0, above 2 give 2.
int clampPreviewColourMode(int mode);

/// Point array coloured by preview mode 0 or 1; null for mode 2.
const char* previewMapArray(int mode);

/// Which overlays show in a workflow step.
struct OverlayVisibility {
    bool workingMesh = true; ///< the scan (or built shell) under the overlays
    bool preview = false; ///< the coloured brace preview
    bool ghost = false; ///< the translucent scan under the preview
    bool features = false; ///< the outlines of holes and strap slots
    bool landmarks = false; ///< the landmark markers
    bool spine = false; ///< the estimated spine path
};

/// What decides the visibility besides the step id.
struct OverlayState {
    bool designStep = false; ///< the step is one of the brace design steps
    bool rectifiedReady = false; ///< a rectified torso without error exists
    bool shellCurrent = false; ///< the built shell is the working mesh and matches the design
    bool showTorso = false; ///< the user asked for the ghost
    bool showFeatures = true; ///< the user asked for the feature outlines
};

/// The visibility rule: the preview shows in the design steps and, until a
/// shell of the current design is the working mesh, in "scoliosis_final";
/// the working mesh shows before the design steps and wherever the preview
/// does not; markers in "spine_alignment" and "scoliosis_analysis", the spine
/// path there and in "scoliosis_design".
OverlayVisibility overlayVisibility(const std::string& step, const OverlayState& state);

/// A new actor drawing `data` through a polydata mapper of its own, in
/// `colour`; `pickable` false keeps viewport clicks on the working mesh.
vtkSmartPointer<vtkActor> makeOverlayActor(vtkPolyData* data, const Rgb& colour, bool pickable);

/// Removes `actor` from `renderer` (when both exist) and resets it.
void dropOverlayActor(vtkRenderer* renderer, vtkSmartPointer<vtkActor>& actor);

} // namespace scoliosis
