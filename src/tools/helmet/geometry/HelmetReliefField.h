#pragma once

#include <vector>

class vtkPolyData;

/// Colour range of the relief array; `valid` when it was attached.
struct ReliefFieldResult {
    bool valid = false;
    double minMm = 0.0;   ///< always 0
    double maxMm = 0.0;   ///< max(1, the given peak)
};

/// Puts the per-point relief (mm) of `source` onto `target` as the float point
/// array "HelmetReliefMm", replacing an array of that name. Value i of
/// `reliefMm` belongs to point i of `source`. With equal point counts the
/// values are copied; otherwise each target point takes the value of its
/// nearest source point (NaN when none is found), as after a decimation.
/// Nothing is attached (`valid` false, the target untouched) for a null or
/// empty mesh or when `reliefMm` does not hold one value per source point.
/// Modifies only the point data of `target`. Any thread, on meshes it owns.
ReliefFieldResult attachReliefField(vtkPolyData* target, vtkPolyData* source, const std::vector<float>& reliefMm,
                                    double maxReliefMm);
