/*
 * Turns a cut band along an open line into a previewable subset of mesh cells. A build computes
 * the band and its cell index and keeps both; a later width change reuses them and recomputes only
 * the cell mask. Both paths end in the same makeBand, which floods from the band's curve cells and
 * extracts the admitted ones.
 */
#include "tools/cut/OpenBandPreviewSession.h"

#include "tools/cut/CutBandService.h"
#include "tools/cut/SurfaceCurve.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <cmath>

namespace {

/// A band width the kerf can be made for: finite and above 0 (mm).
bool usableWidth(double width)
{
    return std::isfinite(width) && width > 0.0;
}

} // namespace

struct OpenBandPreviewSession::State {
    CutBand band;
    CutBandService::CellIndex index; ///< of the band's mesh, built once with the band
    vtkSmartPointer<vtkPolyData> mesh;
    vtkSmartPointer<vtkPolyData> curve;
};

OpenBandPreviewSession::OpenBandPreviewSession()
    : state_(std::make_unique<State>())
{
}

OpenBandPreviewSession::~OpenBandPreviewSession() = default;

OpenBandPreviewSession::Band OpenBandPreviewSession::build(vtkPolyData* mesh, vtkPolyData* curve, double width)
{
    // Cleared before any check, so that a failed build leaves no earlier band for previewAtWidth
    // to answer from.
    state_->band = CutBand();
    state_->index = {};
    state_->mesh = mesh;
    state_->curve = curve;
    if (!mesh || !curve || !usableWidth(width) || curve->GetNumberOfPoints() <= 2)
        return {};
    state_->band = CutBandService::buildBand(mesh, curve, 1, {}, width * 0.5);
    if (!state_->band.valid)
        return {};
    state_->index = CutBandService::indexCells(state_->band.mesh, state_->band.pointDistance);
    return makeBand(state_->band, state_->index, state_->band.kerfHalfWidth);
}

OpenBandPreviewSession::Band OpenBandPreviewSession::previewAtWidth(double width) const
{
    const CutBand& band = state_->band;
    if (!band.valid || !usableWidth(width) || band.endsExtended)
        return {};
    // The new width passes through the kerf limits too: on a diagonal of 100, a width of 50 asks
    // for 25 and gets min(20, 25) = 20.
    return makeBand(band, state_->index, CutBandService::kerfHalfWidth(band.diagonal, width * 0.5));
}

OpenBandPreviewSession::Band OpenBandPreviewSession::makeBand(const CutBand& band, double halfWidth)
{
    if (!band.valid || band.closed)
        return {};
    return makeBand(band, CutBandService::indexCells(band.mesh, band.pointDistance), halfWidth);
}

OpenBandPreviewSession::Band OpenBandPreviewSession::makeBand(
    const CutBand& band, const CutBandService::CellIndex& index, double halfWidth)
{
    if (!band.valid || band.closed || !index.mesh)
        return {};
    // The half-width serves twice: as the distance within which a vertex admits its cell, and as
    // the reach allowed past the ends of the curve.
    const std::vector<char> mask = CutBandService::trimmedBandCellMask(
        index, band.curveCellIds, band.curvePoints, halfWidth, halfWidth);
    vtkSmartPointer<vtkCellArray> cells;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(index.mesh, mask, cells, ids);
    if (ids.empty())
        return {};
    Band preview;
    preview.polyData = geom::makePolySubset(index.mesh, cells, ids);
    preview.polyData->GetPointData()->AddArray(CutBandService::distanceArray("kerf", band.pointDistance));
    preview.halfWidth = halfWidth;
    preview.valid = true;
    return preview;
}
