#pragma once

#include "tools/helmet/geometry/SymmetryPlane.h"

#include <vtkSmartPointer.h>

class vtkPolyData;

/// A symmetric target head synthesised from horizontal slices of a scan:
/// each slice becomes a Fourier series of radius by angle around the slice's
/// mid point on the symmetry plane; the odd (sine) part is removed by `sym`,
/// the second harmonic pulled towards a target cephalic index by `ratio`, the
/// higher harmonics damped by `local`, and every ring is scaled and blended
/// so that it never lies inside the scan's outline. Millimetres, head frame
/// (Z up). Stateless, any thread; null on failure, nothing thrown.
namespace cranial {

struct SymmetricShapeParams {
    double sym = 1.0;                    ///< share of the left-right asymmetry removed (0 none, 1 all)
    double ratio = 0.0;                  ///< pull towards the target cephalic index (0..1)
    double local = 0.0;                  ///< smoothing of local shape (0..1)
    double targetCephalicIndex = 0.0;    ///< width over length in percent (clamped to 50..120 when used)
    double thirdHarmonicLimit = 0.035;   ///< largest third harmonic under full smoothing, fraction of the mean radius
    double cutHeight = 0.0;              ///< lowest height synthesised (mm)
    int sliceCount = 40;                 ///< horizontal slices (at least 6 are used)
    int angularSamples = 120;            ///< radii per slice (at least 24 are used)
    int harmonics = 6;                   ///< Fourier harmonics per slice (2..12)
};

/// The closed symmetric head for `poly`, whose symmetry plane must be x =
/// `planeX` with its axis vertical. The slices span the head as
/// geom::measuredHead gives it: its largest shell without far points, so a
/// stray vertex or debris shell does not move them. Null (refused) when that
/// head is refused (a NaN or infinite point, a box over 10 m) or has fewer
/// than 100 points, for a parameter or `planeX` that is not finite (heights
/// and `planeX` also within 10 km); null too with less than 5 mm of height
/// above the cut, fewer than 3 usable slices, or when no surface results.
vtkSmartPointer<vtkPolyData> synthesizeSymmetricHeadShape(vtkPolyData* poly, const SymmetricShapeParams& params,
                                                          double planeX);

/// The same for any plane: the mesh is turned about the plane's origin so that
/// the normal becomes +X (no turn within 0.2 degrees of +X, or for a zero
/// normal, where x = `referenceX` is the plane), synthesised, and the result
/// turned back. Null for an origin that is not geom::usablePoint, a normal or
/// `referenceX` that is not finite.
vtkSmartPointer<vtkPolyData> synthesizeAcrossPlane(vtkPolyData* poly, const SymmetricShapeParams& params,
                                                   const helmet::SymmetryVec3& origin,
                                                   const helmet::SymmetryVec3& normal, double referenceX);

} // namespace cranial
