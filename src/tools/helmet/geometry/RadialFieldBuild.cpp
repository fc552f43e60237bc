/*
 * Builds a radial field from a head mesh, from the height range to the cut outlines. The range is
 * taken from height quantiles, slice heights are laid over it, and the outlines cut there are
 * filtered and resampled. finishFromOutlines then does the rest and decides whether the field
 * becomes valid; the early returns leave it invalid with a warning.
 */
#include "tools/helmet/geometry/RadialField.h"

#include "tools/headanalysis/SliceContour.h"
#include "tools/helmet/geometry/HelmetMath.h"
#include "tools/helmet/geometry/RadialFieldDetail.h"

#include <vtkPoints.h>
#include <vtkPolyData.h>

#include <algorithm>

namespace {

/// Robust bottom and top of the point heights (selection, no sort); false when degenerate.
bool robustHeightRange(vtkPolyData* mesh, const RadialFieldOptions& options, double& bottom, double& top)
{
    vtkPoints* points = mesh->GetPoints();
    if (!points || points->GetNumberOfPoints() < 3)
        return false;
    // The heights are copied out, so the selection works on this vector and not on the mesh.
    std::vector<double> z(static_cast<std::size_t>(points->GetNumberOfPoints()));
    for (vtkIdType i = 0; i < points->GetNumberOfPoints(); ++i)
        z[static_cast<std::size_t>(i)] = points->GetPoint(i)[2];
    bottom = helmet::selectQuantile(z, std::clamp(options.lowPercentile, 0.0, 1.0));
    top = helmet::selectQuantile(z, std::clamp(options.highPercentile, 0.0, 1.0));
    // A flat mesh has no range to place slices in.
    return top - bottom > 1e-6;
}

radialfield::Outline toOutline(const headanalysis::ContourLoop& loop)
{
    radialfield::Outline out;
    out.reserve(loop.size());
    for (const auto& p : loop)
        out.emplace_back(p.x, p.y);
    return out;
}

} // namespace

RadialField buildRadialField(vtkPolyData* mesh, const RadialFieldOptions& options)
{
    RadialField field;
    field.angularSamples = options.angularSamples >= 9 ? options.angularSamples : 8;
    if (!mesh || mesh->GetNumberOfPoints() <= 2) {
        field.warnings.emplace_back("Bos veya gecersiz mesh — radyal alan kurulamadi.");
        return field;
    }
    double bottom = 0.0, top = 0.0;
    if (!robustHeightRange(mesh, options, bottom, top)) {
        field.warnings.emplace_back("Robust Z araligi cikarilamadi (dejenere mesh).");
        return field;
    }
    field.robustZLow = bottom;
    field.robustZRange = top - bottom;
    // The fractions count from the robust bottom: with bottom 50 and range 200, 0.1 starts the
    // slices at 70.
    field.zStart = bottom + field.robustZRange * options.zStartFraction;
    field.zEnd = bottom + field.robustZRange * options.zEndFraction;

    bool capped = false;
    const std::vector<double> heights
        = radialfield::sliceHeights(field.zStart, field.zEnd, options.sliceSpacingMm, capped);
    if (capped)
        field.warnings.emplace_back("RadialField dilim sayisi tavanlandi (28).");

    const std::vector<headanalysis::SliceContour> contours = headanalysis::extractSliceContours(mesh, heights);
    std::vector<double> usableZ;
    std::vector<radialfield::Outline> outlines;
    // Heights and outlines are pushed together, so usableZ[i] keeps belonging to outlines[i] when
    // a slice is skipped.
    for (std::size_t i = 0; i < heights.size() && i < contours.size(); ++i) {
        const headanalysis::SliceContour& contour = contours[i];
        if (!contour.valid || contour.points.size() < 3)
            continue;
        headanalysis::ContourLoop loop = headanalysis::resampleClosedContour(contour.points, options.contourSpacingMm);
        // Too coarse a resampling of a small outline falls back to its raw points.
        if (loop.size() < 8)
            loop = contour.points;
        usableZ.push_back(heights[i]);
        outlines.push_back(toOutline(loop));
    }
    // Passes the number of requested heights, not of usable ones, so that qSec shows the dropped
    // slices.
    radialfield::finishFromOutlines(field, heights.size(), usableZ, std::move(outlines), options);
    return field;
}
