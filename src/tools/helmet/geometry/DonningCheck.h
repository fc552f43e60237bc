#pragma once

#include <cstdint>
#include <vector>

class vtkPolyData;

namespace helmet::validation {

/// Whether a shell can be put on over the head. All lengths mm; zero/false before the check.
struct DonningReport {
    double openingSizeXMm = 0.0; ///< x extent of the shell's rim
    double openingSizeYMm = 0.0; ///< y extent of the shell's rim
    double headSizeXMm = 0.0;    ///< x extent of the head at and above the rim height
    double headSizeYMm = 0.0;    ///< y extent of the head at and above the rim height
    double undercutMm = 0.0;     ///< how far the head exceeds the opening beyond the allowance
    bool openingVerified = false; ///< an undercut, and no examined level is a closed ring
    std::int32_t closedRingLevels = 0; ///< levels closed or split by less than 3 mm
    double narrowestSlitMm = 0.0; ///< smallest gap between open section ends (0 for a closed ring)
    bool cutRequired = false;    ///< a hinge or side cut is needed
    bool assessed = false;       ///< the check could be made
};

/// Carries the zone types of `zoneSurface` ("helmetZoneType", any numeric
/// type, rounded) over to the head: per head vertex, inside = 1 when the
/// nearest zone-surface point lies within `radius` and its type is not 255
/// (or there is no type array); holding = 1 when that type is 0. Both
/// outputs are cleared first and left empty when a mesh is null or the zone
/// surface has no points.
void vertexZoneTypes(vtkPolyData* head, vtkPolyData* zoneSurface, std::vector<unsigned char>& insideMask,
    std::vector<unsigned char>& holdingFlags, double radius);

/// Compares the shell's rim opening with the head above the rim and, with an
/// undercut beyond `allowanceMm`, walks horizontal shell sections (from 2 mm
/// above the rim, every 3 mm, up to the head's widest level) to see whether
/// the shell is split open there. The empty record for a null or empty head
/// or a null shell.
DonningReport checkDonning(vtkPolyData* head, vtkPolyData* shell, double allowanceMm);

} // namespace helmet::validation
