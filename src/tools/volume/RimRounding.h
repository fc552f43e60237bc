#pragma once

#include <vtkSmartPointer.h>

class vtkPolyData;

/// Rounding of a surface's rims before a wall is built on it: where a rim
/// turns sharply, the rim strip joining the wall's two faces turns through
/// the surface's triangles beside it, and no later smoothing of the closed
/// shell parts them again.
namespace volume::pipeline {

/// Which rim points rimsSmoothed moves.
enum class RimPoints {
    All, ///< every point on one rim line
    /// Those at a corner of their rim, where the rim seen 3 mm to either
    /// side turns by more than about 50 degrees (a trim line meeting an
    /// opening's edge), and those within 3 mm of one along it. Every point
    /// of a hole under about 6 mm across is such a point: the hole shrinks
    /// (a 4 mm hole on a 1 mm mesh by about half a millimetre).
    AtCorners,
    /// Those where the rim turns by more than 90 degrees from the one rim
    /// edge before the point to the one after it: a window's square corner,
    /// the teeth and notches a cut leaves where it steps across the scan's
    /// rows of triangles. The points of a round hole, and of a rim curving
    /// over more than one edge, stay.
    AtSharpTurns,
};

/// The surface with the points of its rims moved along the rim towards the
/// middle of their two rim neighbours, half-way, three times over: where a
/// rim point sticks out of the line of its neighbours (a corner, a noisy cut
/// zig-zagging by a few tenths of a millimetre) the rim strip, smoothed along
/// the rim, runs through the triangles beside it. A move that would turn a
/// triangle around the point by more than 60 degrees from where it was is
/// not made. Points off the rims, and rim points where more than one rim
/// line meets, stay; so do the surface's cells and its point and cell data.
/// `mesh` itself when no point moves (or it is null or has no polygons).
/// A point moves at most about its rim edges' length. Only reads `mesh`;
/// any thread; never throws beyond allocation.
vtkSmartPointer<vtkPolyData> rimsSmoothed(vtkSmartPointer<vtkPolyData> mesh, RimPoints which);

/// The surface with the sharp creases beside its rims rounded: where a rim
/// crosses a ridge sharper than a right angle (a paraspinal ridge of a
/// scoliotic back), the rim strip's first rows, leaving the ridge's tip
/// between its two flanks, run through the flank's triangles beside it, and
/// smoothing the rim along itself cannot part them: the tip is the rim's own
/// point, held where it is by the triangles on both flanks. The points
/// within 3 mm of a rim where two triangles around them turn from each other
/// by more than 90 degrees move towards the middle of their neighbours, as
/// the rim points do in rimsSmoothed (a move that turns a triangle over is
/// not made). Elsewhere the surface stays; `mesh` itself when nothing moves.
/// Only reads `mesh`; any thread.
vtkSmartPointer<vtkPolyData> creasesBesideRimsRounded(vtkSmartPointer<vtkPolyData> mesh);

/// The surface with the narrow notches of its rims closed: where a rim
/// comes back on itself so that the rim a wall's width (`widthMm`) along it
/// to either side of a point lies closer than `widthMm` across (a V-notch
/// or a slit between a strip's side edge and the rim beside it), the two
/// sides are joined by triangles from the notch's tip out to where they lie
/// `widthMm` apart. A wall on a notch narrower than itself leaves a slit it
/// cannot print and a thin wedge of wall beside it; closed, the wall runs
/// over it as one sheet. Each new triangle takes the side of the surface
/// triangles on the rim edges it closes (one folded back from them by more
/// than 120 degrees, as over a thin tooth standing out of the rim, leaves
/// the notch open), and a rim that would close on itself entirely (a hole
/// narrower than the wall) stays open. The surface's points, its other
/// cells and its point data stay; a new triangle takes the cell data of the
/// triangle beside it. `mesh` itself when no notch is closed (or it is null,
/// has no polygons or holds strips, or `widthMm` is not positive). Only
/// reads `mesh`; any thread.
vtkSmartPointer<vtkPolyData> rimNotchesClosed(vtkSmartPointer<vtkPolyData> mesh, double widthMm);

/// A surface's rims as a wall of `widthMm` at its rims is built on them:
/// rimsSmoothed(rimNotchesClosed(mesh, widthMm), RimPoints::AtSharpTurns),
/// with the rims found once where no notch is closed.
vtkSmartPointer<vtkPolyData> rimsReadiedForWall(vtkSmartPointer<vtkPolyData> mesh, double widthMm);

} // namespace volume::pipeline
