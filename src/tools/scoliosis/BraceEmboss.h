#pragma once

#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <vtkSmartPointer.h>

#include <string>
#include <vector>

class vtkPolyData;

/// Raised text on the brace: the design's emboss text as 2D letter outlines
/// of a given cap height, and those outlines extruded and wrapped onto the
/// outside of the brace shell around the torso axis. Millimetres and degrees
/// in the torso frame.
namespace scoliosis {

struct Point2D {
    double x = 0.0;
    double y = 0.0;
};

/// An implicitly closed outline; the first point is not repeated.
using Polygon2D = std::vector<Point2D>;

/// The outlines of `text` (UTF-8; trimmed, inner white space collapsed) in
/// the platform's general font, bold: x along the line with the text's centre
/// at 0, y up with the cap height spanning -letterHeightMm/2 .. +letterHeightMm/2.
/// Outer contours and holes are separate polygons in the font's winding;
/// points closer than 1e-4 mm and outlines of no area are dropped. Empty for
/// an empty text or a letter height not above 0.
/// Threading: uses the font system, so a QGuiApplication must exist; call it
/// on the main thread.
std::vector<Polygon2D> embossTextOutlines(const std::string& text, double letterHeightMm);

/// The largest |x| of all outline points (the text's half width); 0 for none.
double outlineMaxAbsX(const std::vector<Polygon2D>& outlines);

/// The letters extruded by max(reliefMm, 0.2) + 0.6 mm and wrapped onto the
/// outside of `shell`: the text's centre at `angleDeg` around the profile's
/// axis and height `zMm`, x running as arc length counter-clockwise seen from
/// above, every point moved along the normal of the shell triangle its ray
/// from outside meets, the base 0.6 mm inside the wall. A closed mesh meant
/// to be appended to the shell as a second body.
/// Failure: null, and `error` (may be null) set to the stage: "input" (no
/// shell cells, outlines or profile), "triangulate", "miss" (a ray meets no
/// shell, as over the opening), "far-side" or "normal". Reentrant; any thread.
vtkSmartPointer<vtkPolyData> buildEmbossMesh(const std::vector<Polygon2D>& outlines, vtkPolyData* shell,
    const TorsoProfile& profile, std::string* error, double angleDeg, double zMm, double reliefMm);

} // namespace scoliosis
