#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

// Compact clinical picture of a head shape (aligned head: +X the patient's
// right, +Y front, +Z up; mm): CVAI from the two diagonals of a horizontal
// section, cephalic index, ear offsets and a craniosynostosis pre-screen.
// Pure functions; any thread, on a mesh nobody modifies meanwhile.

using Point3 = std::array<double, 3>;

/// Ear landmark positions as placed on the head.
struct EarLandmarks {
    Point3 left {0.0, 0.0, 0.0};
    Point3 right {0.0, 0.0, 0.0};
    bool valid = false; ///< both landmarks known
};

/// How the ears sit relative to each other. All numbers 0 unless valid.
struct EarLandmarkOffsets {
    bool valid = false;
    double dy = 0.0; ///< left.y - right.y; positive: the left ear lies further forward
    double dz = 0.0; ///< left.z - right.z
    double midlineOffsetMm = 0.0; ///< |left.x + right.x|
    double apOffsetMm = 0.0; ///< |left.y - right.y|
};

/// Hints that a craniosynostosis must be excluded before a remoulding helmet.
struct SynostosisScreening {
    bool screened = false; ///< a screening rule could be applied
    bool suspected = false; ///< sagittal or lambdoid
    bool lambdoid = false;
    bool lambdoidRight = false; ///< the flattened side is the right one
    bool sagittal = false;
    std::string text; ///< Turkish hint text, parts joined by "; "
};

struct CranialShapeAssessment {
    double cvaiPct = 0.0; ///< (longer - shorter diagonal) / shorter x 100
    double diagonalDifferenceMm = 0.0;
    double longerDiagonalMm = 0.0;
    double shorterDiagonalMm = 0.0;
    double sliceZ = 0.0; ///< cut height of the section of the diagonals
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    double maxSliceBaseZ = 0.0; ///< cut height minus height above base of the widest section
    bool maxSliceUsed = false;
    double ciPct = 0.0; ///< width / length x 100
    double lengthMm = 0.0;
    double widthMm = 0.0;
    double circumferenceMm = 0.0;
    EarLandmarkOffsets ears;
    SynostosisScreening synostosis;
    std::int32_t cvaiClass = 0; ///< 0: < 3.5; 1: < 6.25; 2: otherwise
    std::int32_t ciClass = 1; ///< 0: < 75; 1: < 90; 2: otherwise
    double assessedAtSecs = 0.0; ///< seconds since the epoch, as the caller supplies it
    bool valid = false; ///< diagonals found and anthropometry valid
};

EarLandmarkOffsets earLandmarkOffsets(const EarLandmarks& ears);

SynostosisScreening synostosisScreeningHints(
    const EarLandmarkOffsets& ears, double cvaiPct, double ciPct, double diagonal1Mm, double diagonal2Mm);

/// Assesses `head`. `ears` may be null. With a NaN `baseZ` the widest
/// (cached) section is used when one exists; otherwise the section
/// `heightAboveBaseMm` above `baseZ` (NaN: the automatic base).
CranialShapeAssessment assessCranialShape(const vtkSmartPointer<vtkPolyData>& head, const EarLandmarks* ears,
    double heightAboveBaseMm, double baseZ, double assessedAtSecs);

/// Centroid (of the stored positions) of the k points farthest along
/// `direction` from `origin`, among the points `accept` lets through (it may
/// move the point it scores). Ties go to the higher index. False, leaving
/// `centroid` untouched, when the mesh is null or empty, k <= 0 or nothing
/// was accepted.
bool averageExtremePoints(vtkPolyData* mesh, Point3 direction, int k, Point3 origin,
    const std::function<bool(Point3&)>& accept, Point3& centroid);
