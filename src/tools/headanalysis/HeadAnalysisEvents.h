#pragma once

#include "tools/headanalysis/SliceContour.h"

#include <array>
#include <string>
#include <vector>

#include <vtkPolyData.h>
#include <vtkSmartPointer.h>

// Requests and results of the head analysis backends. Every request gets
// exactly one result; failures carry literal texts and zeroed numbers.

/// Asks for the diagonals and CVAI of two head meshes (the comparison
/// workspace may put the same scan in both).
struct AsymmetryCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> meshA;
    vtkSmartPointer<vtkPolyData> meshB;
};

struct AsymmetryCalculatedEvent {
    std::string requestId; ///< copied from the request
    bool success = false; ///< both meshes gave valid metrics
    std::string errorMessage; ///< empty on success
    std::array<double, 4> metricsA {}; ///< diagonal 1, diagonal 2, difference (mm), CVAI (%) of mesh A
    std::array<double, 4> metricsB {}; ///< the same of mesh B
};

/// Asks for length, width, circumference and cephalic index of two heads.
struct BasicAnthropometryCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> meshA;
    vtkSmartPointer<vtkPolyData> meshB;
};

/// Numbers are filled whenever both meshes are present, even when
/// `success` is false; all zero when a mesh is missing.
struct BasicAnthropometryCalculatedEvent {
    std::string requestId;
    bool success = false;
    std::string errorMessage;
    double lengthMmA = 0.0;
    double lengthMmB = 0.0;
    double widthMmA = 0.0;
    double widthMmB = 0.0;
    double circumferenceMmA = 0.0;
    double circumferenceMmB = 0.0;
    double cephalicIndexA = 0.0;
    double cephalicIndexB = 0.0;
};

/// Asks for the slice of each mesh `heightMm` above that mesh's own base
/// (1st percentile of its point heights).
struct DynamicSliceCalculationRequestedEvent {
    vtkSmartPointer<vtkPolyData> meshA;
    vtkSmartPointer<vtkPolyData> meshB;
    double heightMm = 0.0;
    std::string requestId;
};

/// A missing mesh or one without a valid slice leaves its half zero and empty.
struct DynamicSliceCalculatedEvent {
    std::string requestId;
    double heightMm = 0.0;
    double baseZA = 0.0;
    double baseZB = 0.0;
    double cutZA = 0.0;
    double cutZB = 0.0;
    double perimeterMmA = 0.0;
    double apLengthMmA = 0.0;
    double mlWidthMmA = 0.0;
    double diagonal1MmA = 0.0;
    double diagonal2MmA = 0.0;
    double perimeterMmB = 0.0;
    double apLengthMmB = 0.0;
    double mlWidthMmB = 0.0;
    double diagonal1MmB = 0.0;
    double diagonal2MmB = 0.0;
    std::vector<headanalysis::ContourPoint2> contourA;
    std::vector<headanalysis::ContourPoint2> contourB;
};

/// Asks for the frontal (forehead) angle and shape ratios of two heads.
struct TrigonocephalyCalculationRequestedEvent {
    std::string requestId;
    vtkSmartPointer<vtkPolyData> meshA;
    vtkSmartPointer<vtkPolyData> meshB;
};

/// On failure every number is 0 and both profiles are empty.
struct TrigonocephalyCalculatedEvent {
    std::string requestId;
    bool success = false;
    std::string errorMessage;
    double frontalAngleDegA = 0.0;
    double frontalAngleDegB = 0.0;
    double widthToMeanDiagonalA = 0.0;
    double widthToMeanDiagonalB = 0.0;
    double armChordRatioA = 0.0;
    double armChordRatioB = 0.0;
    double lengthToWidthA = 0.0;
    double lengthToWidthB = 0.0;
    double lengthToMeanDiagonalA = 0.0;
    double lengthToMeanDiagonalB = 0.0;
    std::vector<double> radialProfileA;
    std::vector<double> radialProfileB;
};
