#pragma once

#include <array>
#include <vector>

class vtkPolyData;

/// Head landmarks a helmet trim line is built from (world coordinates, mm).
struct TrimLandmarks {
    bool hasLeftEar = false;
    bool hasRightEar = false;
    bool hasFront = false;
    bool hasBack = false;
    std::array<double, 3> leftEar {0, 0, 0};
    std::array<double, 3> rightEar {0, 0, 0};
    std::array<double, 3> front {0, 0, 0}; ///< e.g. the nasion
    std::array<double, 3> back {0, 0, 0};
    bool hasForeheadPoint = false;
    bool hasNapePoint = false;
    std::array<double, 3> foreheadPoint {0, 0, 0}; ///< fixes the line's height at the front
    std::array<double, 3> napePoint {0, 0, 0}; ///< fixes the line's height at the back
};

/// Shape of the helmet trim line. Heights are above the ear level (mm),
/// angles around the head (degrees; 0 front, 90 right ear, 180 back).
struct TrimParams {
    double earArchRiseMm = 32; ///< height of the arch over each ear
    double earArchHalfWidthDeg = 26; ///< half the angular width of an ear arch
    double earArchFlankDeg = 9; ///< width of each sloping flank (at most half width − 0.5)
    double earSlotDepthMm = 28; ///< depth of the slots in front of the ears; off when ≤ 0.5
    double earSlotWidth = 12; ///< slot span is 2 × max(width, 2) degrees
    double foreheadRiseMm = 20; ///< before head-size scaling
    double frontPlateauHalfDeg = 40; ///< half-angle of the flat front
    double napeRiseMm = 10; ///< before head-size scaling; may be negative
    double angleStepDeg = 1.5; ///< at least 0.25 is used
    double rayLengthFactor = 2; ///< ray length = half the bounding diagonal × factor
    bool relax = true;
    int relaxIterations = 8;
    double relaxBlend = 0.2;
};

struct HelmetLinesResult {
    std::vector<std::array<double, 3>> points; ///< closed lines repeat their first point at the end
    bool ok = false;
};

/// A plane through a loop; normal is unit with non-negative z.
struct LoopPlane {
    std::array<double, 3> point {0, 0, 0};
    std::array<double, 3> normal {0, 0, 1};
    bool valid = false;
};

/// Automatic helmet trim line and crown plane from the head landmarks.
/// Stateless; every call builds its own filters and locators; the mesh is
/// only read.
namespace HelmetLinesService {

/// A closed line around the head following an angular height profile: higher
/// over the forehead, lower at the nape, arched over each ear, with optional
/// slots dipping below the ear level in front of the ears. ok only for a
/// closed line of more than 8 points; empty when the mesh is null or empty,
/// an ear is missing, or the ears do not lie on the two sides of the head.
HelmetLinesResult generateFromLandmarks(
    vtkPolyData* mesh, const TrimLandmarks& landmarks, const TrimParams& params);

/// The crown plane: parallel to the loop's Newell plane, at
/// clamp(fraction, 0.4, 0.9) of the mesh's height above the loop. Invalid for
/// a null or empty mesh, fewer than 3 points, a degenerate loop or a mesh
/// rising less than 1 mm above the loop.
LoopPlane fitLoopPlane(vtkPolyData* mesh, const std::vector<std::array<double, 3>>& loop, double fraction);

} // namespace HelmetLinesService
