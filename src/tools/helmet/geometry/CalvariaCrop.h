#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <string>
#include <vector>

class vtkPolyData;

/// The head landmarks of the calvaria crop, scan millimetres.
struct CalvariaLandmarks {
    bool hasEars = false;                  ///< try the landmark crop
    std::array<double, 3> leftEar {0, 0, 0};
    std::array<double, 3> rightEar {0, 0, 0};
    bool hasFront = false;                 ///< `front` is given
    std::array<double, 3> front {0, 0, 0}; ///< orbitale
};

struct CalvariaCropOptions {
    bool autoHeight = true;          ///< find the plane height automatically
    double planeZ = 0.0;             ///< plane height when autoHeight is false
    double frontRiseMm = 20.0;       ///< rise of the crop line over the front, above ear level
    double pocketRiseMm = 32.0;      ///< rise at the top of each ear pocket
    double pocketHalfWidthDeg = 26.0; ///< ear pocket half width, used within 12 … 45
    double backRiseMm = 10.0;        ///< rise at the back
    bool smoothRim = true;           ///< smooth the rim after a non-planar cut
    int minPoints = 100;             ///< least points of the input and of the result
    CalvariaLandmarks landmarks;
};

struct CalvariaCropResult {
    vtkSmartPointer<vtkPolyData> calvaria; ///< the cropped, triangulated dome; null when refused
    double cutHeightZ = 0.0;
    double domeHeightMm = 0.0;
    int inputPointCount = 0;
    int resultPointCount = 0;
    bool ok = false;
    bool landmarkBoundUsed = false;
    int excludedVertexCount = 0;
    std::vector<std::string> warnings; ///< Turkish, in the order raised
};

using Point2 = std::array<double, 2>;

/// Cuts the head down to its calvaria: along a landmark crop line that rises
/// over the front, the back and in a pocket over each ear, or, without
/// plausible landmarks, at a plane with ear-like protrusions trimmed above
/// it. Only the largest connected region remains; a non-planar rim is
/// smoothed. Shells other than the head's largest and points far from it
/// (geom::measuredHead) are left out with a warning; a non-finite point, a head out of scale, a non-finite
/// option or landmark, or a manual plane height (autoHeight false) outside
/// the head's height is refused with a warning. The input is not modified.
CalvariaCropResult cropCalvaria(const vtkPolyData* head, const CalvariaCropOptions& options);

/// 32 mm below the widest horizontal section between 20 % and 85 % of the
/// head height, but not below 35 % of it, on the head alone (its largest
/// shell without far points, geom::measuredHead); zmin for a head under 10 mm; 0 for fewer than 10 points or a head
/// that geom::measuredHead refuses.
double autoCutHeight(const vtkPolyData* head);

/// The points with those beyond min(1.35 × upper median radius + 15, maxRadius)
/// from `centre` pulled in to that radius along their ray.
std::vector<Point2> radialCapPoints(const std::vector<Point2>& points, Point2 centre, double maxRadius);

/// The polygon cells whose mask byte is set, without the points no remaining cell uses.
vtkSmartPointer<vtkPolyData> cropByCellMask(const vtkPolyData* mesh, const std::vector<char>& keepCell);
