#pragma once

#include "tools/scoliosis/geometry/TorsoProfile.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <vector>

class vtkPolyData;

/// What of a scan is the patient's trunk: the largest connected body, and
/// whether the sections through it hold more than one trunk. Pure; any
/// thread; the input is read, never modified.
namespace scoliosis {

/// The scan's largest connected body (by surface area) and what was left out.
struct TorsoBodyResult {
    /// kScanNotUsable when the scan's points are not finite or out of scale,
    /// else null. `body` is null then, and for a null scan or one without
    /// polygons.
    const char* error = nullptr;
    /// The scan itself when it is one body; else a new polydata with the
    /// largest body's polygons, its points compacted and their point data.
    vtkSmartPointer<vtkPolyData> body;
    int droppedPieces = 0; ///< connected pieces left out
    vtkIdType droppedCells = 0; ///< their polygons
    double droppedAreaMm2 = 0.0; ///< their area, mm²
};

/// Cells are joined through shared point ids (a scan whose seams repeat
/// points is read as pieces: the load merges them first). Vertices, lines
/// and strips are not part of a body. O(cells).
TorsoBodyResult largestBody(vtkPolyData* scan);

/// Smallest gap, mm, across which the points of a section count as two
/// separate pieces (an arm hanging beside the trunk, a second body).
inline constexpr double kSectionPieceGapMm = 25.0;

/// True when one of `bands` clearly holds more than a trunk: its points,
/// projected on the lateral (x) or the anterior (y) axis, leave a gap of
/// kSectionPieceGapMm or more between two groups of at least 5 points each.
/// A trunk's section is one closed loop and projects without a gap. `level`
/// (may be null) receives the index of the first such band.
bool sectionsHoldMoreThanTrunk(const std::vector<SectionBand>& bands, std::size_t* level = nullptr);

} // namespace scoliosis
