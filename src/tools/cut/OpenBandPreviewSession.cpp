#include "tools/cut/OpenBandPreviewSession.h"

#include "tools/cut/CutBandService.h"
#include "tools/cut/SurfaceCurve.h"

#include <vtkCellArray.h>
#include <vtkDoubleArray.h>
#include <vtkPointData.h>
#include <vtkPolyData.h>

#include <algorithm>

struct OpenBandPreviewSession::State {
    CutBand band;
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
    state_->band = CutBand();
    state_->mesh = mesh;
    state_->curve = curve;
    if (!mesh || !curve || width <= 0.0 || curve->GetNumberOfPoints() <= 2)
        return {};
    state_->band = CutBandService::buildBand(mesh, curve, 1, {}, width * 0.5);
    if (!state_->band.valid)
        return {};
    return makeBand(state_->band, state_->band.kerfHalfWidth);
}

OpenBandPreviewSession::Band OpenBandPreviewSession::previewAtWidth(double width) const
{
    const CutBand& band = state_->band;
    if (!band.valid || width <= 0.0 || band.endsExtended)
        return {};
    return makeBand(band, CutBandService::kerfHalfWidth(band.diagonal, width * 0.5));
}

OpenBandPreviewSession::Band OpenBandPreviewSession::makeBand(const CutBand& band, double halfWidth)
{
    if (!band.valid || band.closed)
        return {};
    const std::vector<char> near = CutBandService::nearBandCellMask(band.mesh, band.pointDistance, halfWidth);
    const bool anyNear = std::find(near.begin(), near.end(), 1) != near.end();
    const std::vector<char> mask = CutBandService::trimmedBandCellMask(band.mesh, band.pointDistance,
        band.curveCellIds, band.curvePoints, anyNear ? &near : nullptr, halfWidth);
    vtkSmartPointer<vtkCellArray> cells;
    std::vector<vtkIdType> ids;
    geom::collectMaskedPolys(band.mesh, mask, cells, ids);
    if (ids.empty())
        return {};
    Band preview;
    preview.polyData = geom::makePolySubset(band.mesh, cells, ids);
    preview.polyData->GetPointData()->AddArray(CutBandService::distanceArray("kerf", band.pointDistance));
    preview.halfWidth = halfWidth;
    preview.valid = true;
    return preview;
}
