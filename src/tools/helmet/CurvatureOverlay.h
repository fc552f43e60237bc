#pragma once

#include <vtkLookupTable.h>
#include <vtkMapper.h>
#include <vtkScalarsToColors.h>
#include <vtkSmartPointer.h>
#include <vtkWeakPointer.h>

#include <array>
#include <string>
#include <utility>

class vtkFloatArray;

/// Colouring of a mesh mapper by a curvature point array with a diverging
/// blue–grey–red look-up table spanning −1 … +1 (blue negative, grey 0, red
/// positive). The look-up table's own range is switched off, so the mapper's
/// scalar range decides the mapping: give it a symmetric range (−r, r).
///
/// `apply(true)` takes over the mapper's colouring, saving the mapper's own
/// colouring state the first time; `apply(false)` puts that state back
/// exactly (scalar visibility, scalar and colour modes, interpolation, the
/// colour array selection, the look-up table and the scalar range with its
/// look-up table flag). The mapper is held weakly: a mapper that went away is
/// left alone. Main thread only.
struct CurvatureOverlay {
    vtkSmartPointer<vtkLookupTable> lookupTable;
    vtkWeakPointer<vtkMapper> mapper;
    std::string arrayName = "curvatureH";
    std::array<double, 3> neutralColor {0.85, 0.85, 0.88};
    bool applied = false;

    bool savedScalarVisibility = false;
    int savedScalarMode = 0;
    int savedColorMode = 0;
    int savedInterpolateScalarsBeforeMapping = 0;
    int savedArrayAccessMode = 0; ///< 0: the array is chosen by its id
    int savedArrayId = 0;
    std::string savedArrayName;
    vtkSmartPointer<vtkScalarsToColors> savedLookupTable;
    // Beyond the selection: what colouring by a range also changes.
    bool savedArrayNameSet = false; ///< the mapper had an array name (not null)
    int savedArrayComponent = 0;
    std::array<double, 2> savedScalarRange {0.0, 1.0};
    bool savedUseLookupTableScalarRange = false;

    /// Takes over (`on`) or gives back (not `on`) the colouring of `mapper`.
    void apply(bool on);
    /// Rebuilds `lookupTable`: 256 entries over −1 … +1, colour
    /// neutral + (end − neutral)·|t|^0.85 towards blue (t < 0) or red.
    void buildLookupTable();
};

/// (min, max) of the values at the two percentiles (0 … 100, clamped) of the
/// finite first components of `values`: index lround(p/100·(n − 1)) of the n
/// values in ascending order, found by selection. (0, 0) for a null or empty
/// array or when no value is finite.
std::pair<double, double> percentileRange(vtkFloatArray* values, double lowPercent, double highPercent);
