#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

class vtkAbstractCellLocator;
class vtkDataSet;
class vtkPolyData;

/// Register pins along the lid's seam: at each site a block with a round pin
/// on one side of the cut reaches across it into a matching block with a bore
/// on the other side, so that the two parts of the split helmet close in
/// register. Built for the helmet's volume composition, on its worker.
struct SeamPinSolids {
    std::vector<vtkSmartPointer<vtkPolyData>> solids; ///< per site the pin block, then the bore block
    int pinCount = 0; ///< sites that produced both solids
    /// Why no pins were built when the input was refused or memory ran out
    /// (then `solids` is empty); empty otherwise.
    std::string failure;
    bool cancelled = false; ///< the cancel flag stopped the build: `solids` is empty
};

/// One pin site on the seam and the shell's heights around it. Site
/// coordinates (mm): x along the seam, y across it along the seam normal, z
/// along the outward surface normal; origin at the site.
struct SeamPinSite {
    std::array<double, 3> position {0.0, 0.0, 0.0};
    std::array<double, 3> along {1.0, 0.0, 0.0}; ///< x
    std::array<double, 3> across {0.0, 1.0, 0.0}; ///< y, the seam normal
    std::array<double, 3> normal {0.0, 0.0, 1.0}; ///< z
    double cutWidthMm = 0.8;
    /// Shell heights on 61 rows (y = −7.5 … 7.5) × 37 columns (x = −4.5 …
    /// 4.5), 0.25 mm apart, row-major; NaN where no shell was found.
    std::vector<double> heights;
    double minHeight = 0.0; ///< lowest height over the window beside the cut
    double maxHeight = 0.0; ///< highest height over that window
};

/// The pin and bore blocks along `seamPolylines` on the composed surface
/// `mesh` (with `cellLocator` over it, queried one ray at a time).
///
/// Sites lie every 0.5 mm of arc length from 5 mm after a polyline's start to
/// 5 mm before its end, at least 13 mm from every lock anchor; nearest to the
/// locks first, each site is taken unless another lies within 25 mm (in
/// space, or in arc length on the same polyline). A site is skipped when the
/// shell beside the cut (3 mm along, from the cut to 6 mm across) has a gap or
/// varies in height by more than 3 mm, or when a solid comes out too small.
/// Empty for a null mesh or locator or without polylines. Refused (empty,
/// with `failure`): a mesh with a non-finite point or out of scale
/// (geom::pointsUsable), a seam point or anchor that is not finite or beyond
/// geom::kMaxCoordinateMm, a seam normal that is not finite or of no length,
/// a cut width that is not finite, negative or beyond 10 mm, and seams longer
/// than 100 m in all (a stray point; 200,000 candidate sites at most).
/// `cancel` (may be null) is checked every 4,096 candidates and between
/// sites; a cancelled build returns `cancelled` and no solids. Never throws:
/// running out of memory is a `failure` with no solids. Reads `mesh` and the
/// locator only.
SeamPinSolids buildLidLockCompositionSolids(vtkDataSet* mesh, vtkAbstractCellLocator* cellLocator,
    const std::vector<std::vector<std::array<double, 3>>>& seamPolylines,
    const std::array<double, 3>& seamNormal, const std::vector<std::array<double, 3>>& lockAnchors,
    double cutWidth, const std::atomic<bool>* cancel = nullptr);

/// One solid of a site, a closed outward-facing mesh in world coordinates:
/// the pin block (`pinSide`: y from −6 to −g, g = cut width / 2 + 0.1, with a
/// 0.9 mm pin from y = −2 to g + 2.2) or the bore block (y from g to 6, with a
/// 1.1 mm bore to g + 2.6). Both run 3 mm along the seam on each side, reach
/// 0.6 mm into the shell and rise 4 mm above its highest point. Null when the
/// contour has fewer than 50 cells.
vtkSmartPointer<vtkPolyData> buildSeamPinSolid(const SeamPinSite& site, bool pinSide);
