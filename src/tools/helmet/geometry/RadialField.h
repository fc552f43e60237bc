#pragma once

#include <string>
#include <utility>
#include <vector>

class vtkPolyData;

/// How a head mesh is turned into a radial field. Callers fill every field.
struct RadialFieldOptions {
    int angularSamples = 64;         ///< rays per slice; below 9 gives 8
    double sliceSpacingMm = 2.0;     ///< requested slice distance; below 0.25 gives 0.25
    double zStartFraction = 0.1;     ///< start of the slice range within the robust height range
    double zEndFraction = 0.9;       ///< end of the slice range, same scale
    double lowPercentile = 0.01;     ///< height quantile of the robust bottom
    double highPercentile = 0.99;    ///< height quantile of the robust top
    double contourSpacingMm = 2.0;   ///< outline resampling spacing; ≤ 0 keeps the raw outline
    int minValidSlices = 4;          ///< least usable slices of a valid field
    bool maskNeighbours = true;      ///< also mask the rays beside an invalid ray
    int maskHalfWidth = 2;           ///< rays masked on each side
    double maxInvalidRayFraction = 0.05; ///< per-slice invalid fraction counted as a star-shape violation
    int spineDegree = 2;             ///< spine polynomial degree, 0 … 3
};

/// A head as horizontal slices: radii along a fixed fan of directions around
/// a spine centre per slice. Angles are radians from +y towards +x: the
/// direction of θ is (sin θ, cos θ); sample j of N lies at 2πj/N. Lengths mm.
struct RadialField {
    int angularSamples = 0;                              ///< N (at least 8)
    std::vector<double> sliceZ;                          ///< usable slice heights, ascending
    std::vector<double> radii;                           ///< J·N, slice-major
    std::vector<std::pair<double, double>> spineCenters; ///< fitted spine centre per slice
    std::vector<std::pair<double, double>> rawCentroids; ///< area centroid per slice outline
    std::vector<int> invalidRayCounts;                   ///< rays that failed the star test, per slice
    double zStart = 0.0;
    double zEnd = 0.0;
    double robustZLow = 0.0;
    double robustZRange = 0.0;
    double qSec = 0.0;                                   ///< usable over requested slices
    bool valid = false;
    std::vector<std::string> warnings;                   ///< Turkish, in the order raised

    /// Spine centre at height z, linear between slices, held beyond the ends; (0, 0) when empty.
    std::pair<double, double> spineCenterAt(double z) const;
    /// Radius at angle θ and height z, periodic in θ, linear in θ and z; 0 when empty or inconsistent.
    double radiusAt(double theta, double z) const;
};

/// Builds the field: robust height range, at most 28 slice heights, one
/// cutting pass for all outlines, outlines resampled and oriented
/// counter-clockwise, spine polynomial through the area centroids, rays cast
/// from the spine with star-shape masking and repair. Never throws; `valid`
/// false with a warning when the field cannot be built. Reads the mesh only.
RadialField buildRadialField(vtkPolyData* mesh, const RadialFieldOptions& options);
