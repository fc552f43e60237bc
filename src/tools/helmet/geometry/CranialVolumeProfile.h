#pragma once

#include "tools/helmet/geometry/RadialField.h"

#include <string>
#include <vector>

class vtkPolyData;

/// Section areas of one slice on either side of its spine centre, mm².
struct VolumeProfileSlice {
    double z = 0.0;
    double negativeXArea = 0.0; ///< rays pointing to x < 0
    double positiveXArea = 0.0; ///< the other rays (θ = 0 and π included)
    double totalArea = 0.0;
};

/// Left and right half volumes of a head along its radial field.
struct CranialVolumeProfile {
    std::vector<VolumeProfileSlice> slices;
    double negativeXVolume = 0.0; ///< mm³
    double positiveXVolume = 0.0; ///< mm³
    double totalVolume = 0.0;
    double volumeAsymmetryPct = 0.0;
    int flatterSide = 0; ///< −1 the x < 0 side holds less, 1 the x ≥ 0 side (or equal), 0 below the threshold
    double sliceSpacingMm = 0.0;
    double zStart = 0.0;
    double zEnd = 0.0;
    bool valid = false;
    std::vector<std::string> warnings;
};

struct VolumeProfileOptions {
    double sliceSpacingMm = 2.5;       ///< used within 2 … 6
    int angularSamples = 64;           ///< used within 32 … 96
    double zStartFraction = 0.1;
    double zEndFraction = 0.9;
    double asymmetryThresholdPct = 1.5;
};

/// Integrates the polar sector areas of each slice on the two sides of its
/// spine centre over the median slice spacing. Pure; never throws.
CranialVolumeProfile computeVolumeProfile(const RadialField& field, double asymmetryThresholdPct);

/// Builds the head's radial field with the profile's settings, then computeVolumeProfile.
CranialVolumeProfile computeVolumeProfileFromMesh(vtkPolyData* head, const VolumeProfileOptions& options);
