/*
 * Splits a head's volume between the two sides of its spine by summing thin polar sectors over the
 * slices of a radial field. The mesh entry point builds that field with bounded settings and hands
 * it to the field entry point, which does the integration. Input that cannot be measured comes
 * back as a profile with `valid` false and a warning.
 */
#include "tools/helmet/geometry/CranialVolumeProfile.h"

#include <vtkPolyData.h>

#include <algorithm>
#include <cmath>

CranialVolumeProfile computeVolumeProfile(const RadialField& field, double asymmetryThresholdPct)
{
    CranialVolumeProfile profile;
    profile.zStart = field.zStart;
    profile.zEnd = field.zEnd;
    const std::size_t j = field.sliceZ.size();
    const int n = field.angularSamples;
    // The size check guards the flat indexing below, where ray k of slice s sits at s · n + k.
    if (!field.valid || j < 2 || n < 4 || field.radii.size() != j * static_cast<std::size_t>(n)) {
        profile.warnings.emplace_back("RadialField gecersiz — hacim profili yok.");
        return profile;
    }
    std::vector<double> gaps;
    for (std::size_t s = 1; s < j; ++s)
        gaps.push_back(std::abs(field.sliceZ[s] - field.sliceZ[s - 1]));
    // Takes the median of the j − 1 gaps so that one odd gap does not set the thickness; 5 slices
    // give 4 gaps and index 2, the upper of the two middle ones.
    const auto mid = static_cast<std::ptrdiff_t>((j - 1) / 2);
    std::nth_element(gaps.begin(), gaps.begin() + mid, gaps.end());
    double spacing = gaps[static_cast<std::size_t>(mid)];
    if (spacing < 1e-6)
        spacing = 2.5;
    profile.sliceSpacingMm = spacing;

    const double sector = 2.0 * M_PI / n;
    for (std::size_t s = 0; s < j; ++s) {
        VolumeProfileSlice slice;
        slice.z = field.sliceZ[s];
        for (int k = 0; k < n; ++k) {
            // A negative radius would square into a positive area, so it is held at 0. With 64
            // rays, one of 80 mm adds 0.5 · 80² · 2π/64 ≈ 314 mm².
            const double r = std::max(field.radii[s * static_cast<std::size_t>(n) + static_cast<std::size_t>(k)], 0.0);
            const double area = 0.5 * r * r * sector;
            (std::sin(sector * k) < 0.0 ? slice.negativeXArea : slice.positiveXArea) += area;
        }
        slice.totalArea = slice.negativeXArea + slice.positiveXArea;
        profile.negativeXVolume += slice.negativeXArea * spacing;
        profile.positiveXVolume += slice.positiveXArea * spacing;
        profile.slices.push_back(slice);
    }
    profile.totalVolume = profile.negativeXVolume + profile.positiveXVolume;
    if (profile.totalVolume > 1e-6)
        profile.volumeAsymmetryPct
            = std::abs(profile.negativeXVolume - profile.positiveXVolume) * 100.0 / profile.totalVolume;
    // Half volumes of 480 and 520 differ by 4 % of the total, so at a threshold of 1.5 the result
    // is −1.
    if (profile.volumeAsymmetryPct < std::max(asymmetryThresholdPct, 0.0))
        profile.flatterSide = 0;
    else
        profile.flatterSide = profile.negativeXVolume < profile.positiveXVolume ? -1 : 1;
    profile.valid = !profile.slices.empty() && profile.totalVolume > 1e-6;
    return profile;
}

CranialVolumeProfile computeVolumeProfileFromMesh(vtkPolyData* head, const VolumeProfileOptions& options)
{
    if (!head || head->GetNumberOfPoints() == 0) {
        CranialVolumeProfile empty;
        empty.warnings.emplace_back("Mesh yok — hacim profili uretilemedi.");
        return empty;
    }
    RadialFieldOptions o;
    o.angularSamples = std::clamp(options.angularSamples, 32, 96);
    o.sliceSpacingMm = options.sliceSpacingMm < 2.0 ? 2.0 : std::min(options.sliceSpacingMm, 6.0);
    o.zStartFraction = options.zStartFraction;
    o.zEndFraction = options.zEndFraction;
    o.lowPercentile = 0.01;
    o.highPercentile = 0.99;
    o.contourSpacingMm = 2.0;
    o.minValidSlices = 4;
    o.maskNeighbours = true;
    o.maskHalfWidth = 2;
    o.maxInvalidRayFraction = 0.05;
    o.spineDegree = 2;
    const RadialField field = buildRadialField(head, o);
    CranialVolumeProfile profile = computeVolumeProfile(field, options.asymmetryThresholdPct);
    // The field's warnings follow the profile's own, so a field that failed also tells why.
    profile.warnings.insert(profile.warnings.end(), field.warnings.begin(), field.warnings.end());
    return profile;
}
