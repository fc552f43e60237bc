#pragma once

#include "tools/cut/CutBandService.h"

#include <vtkSmartPointer.h>

#include <memory>

class vtkPolyData;

/// Preview of the cells a band cut along an open line will take. Keeps the
/// band it was computed from, so that a new width can often be previewed
/// without rebuilding it (the distances stay; only the cells admitted near the
/// line and past its ends change).
///
/// The band's cell links and per-cell facts are built once, by build (on a
/// worker), on a private copy of the mesh: previewAtWidth then only reads them
/// and changes nothing, so previews may run on any thread and at once; it does
/// work in the band cells only (a few milliseconds on a 1M-triangle scan).
/// build must not overlap with any other call. Nothing throws; every failure
/// is an invalid Band.
class OpenBandPreviewSession {
public:
    /// One preview.
    struct Band {
        /// The band cells over the mesh's points, with the point array "kerf"
        /// (the band's distances, not the active scalars); null when not valid.
        vtkSmartPointer<vtkPolyData> polyData;
        double halfWidth = 0.0; ///< the kerf half-width it was made for (mm); 0 when not valid
        bool valid = false;
    };

    OpenBandPreviewSession();
    ~OpenBandPreviewSession();
    OpenBandPreviewSession(const OpenBandPreviewSession&) = delete;
    OpenBandPreviewSession& operator=(const OpenBandPreviewSession&) = delete;

    /// Builds and stores the band of the open `curve` on `mesh` for the full
    /// band `width` (mm) and previews it. Invalid for a missing input, a width
    /// of 0 or less or not a number, a curve of 2 points or fewer, or a closed curve; the mesh
    /// and the curve are stored even then.
    Band build(vtkPolyData* mesh, vtkPolyData* curve, double width);
    /// A preview for a new full width from the stored band, or invalid when
    /// the band must be rebuilt: no valid band, a width <= 0 or not a number, or ends that were
    /// extended past the mesh border (their overshoot depends on the width).
    Band previewAtWidth(double width) const;
    /// The band cells of an open band for kerf half-width `halfWidth`.
    static Band makeBand(const CutBand& band, double halfWidth);
    /// The same from the band's prepared cell index (CutBandService::indexCells
    /// of the band's mesh and distances); reads both only.
    static Band makeBand(const CutBand& band, const CutBandService::CellIndex& index, double halfWidth);

private:
    struct State;
    std::unique_ptr<State> state_;
};
