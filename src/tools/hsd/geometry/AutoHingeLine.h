#pragma once

#include <array>
#include <string>

class vtkPolyData;

/// A hinge line placed automatically on a cropped helmet band.
struct AutoHingeLine {
    std::array<double, 3> p0 {0.0, 0.0, 0.0}; ///< front or back end of the line (mm)
    std::array<double, 3> p1 {0.0, 0.0, 0.0}; ///< the other end
    double archTopZ = 0.0; ///< z of the top of the ear arch found on the bottom rim (mm)
    bool ok = false;
    std::string statusKey; ///< "hsd_hinge_status_line_ready" when ok, else the failure's key
};

/// Places a hinge line on the left or right side of a helmet band, midway
/// between the top of the arch that the bottom rim makes over the ear and the
/// top rim. Frame: the head frame in millimetres, x lateral (left to right),
/// y antero-posterior, z up.
///
/// The rims are the mesh's boundary loops joined where they share points,
/// each of at least 8 points; the top rim is the highest by mean z, the
/// bottom rim the largest of the others. The chosen side is the part more
/// than 1/8 of the x extent from the middle of the x bounds, towards +x for
/// `rightSide`. The arch top is the bottom-rim point of that side within
/// 45 mm (in y) of the ear (`earMarkerY` when `hasEarMarker`, else the middle
/// of the y bounds) that maximises z - 0.6 |y - yEar|. The mesh is cut by the
/// plane through (x middle, arch y + `shiftMm`, halfway up to the top rim)
/// tilted by `angleDeg` about x, and the line's ends are the section points
/// of the chosen side nearest to -lengthMm/2 and +lengthMm/2 along the
/// plane's in-plane y direction.
///
/// Failures come back with ok false and a key: "hsd_hinge_status_auto_need_band"
/// (fewer than two rims: not cropped to a band), "hsd_hinge_status_auto_no_room"
/// (the top rim less than 8 mm above the arch) or
/// "hsd_hinge_status_auto_failed" (a null mesh, fewer than 100 points,
/// non-finite input, no arch on that side, no section there, or ends less
/// than 15 mm apart in x and y). Reads the mesh only; main thread or a worker.
AutoHingeLine computeAutoHingeLine(vtkPolyData* mesh, bool rightSide, bool hasEarMarker, double earMarkerY,
    double lengthMm, double shiftMm, double angleDeg);
