#pragma once

#include <array>
#include <vector>

class vtkPolyData;

namespace headanalysis {

using ContourChain = std::vector<std::array<double, 3>>;

/// The main closed loop of a horizontal cut, built from the raw segments of a
/// plane cut (the output of a vtkCutter).
///
/// The segments are joined into polylines of any length
/// (mesh::joinLineSegments); every polyline of at least 2 points is a piece,
/// closed when its first and last point ids agree or its ends are less than
/// 1e-6 mm apart (the repeated last point is then dropped). Pieces shorter
/// than 2 mm are ignored. The longest piece is the chain (the first one wins
/// ties); when it is open, open pieces whose nearest end lies less than 40 mm
/// from an end of the chain are joined to it, the nearest first, until none is
/// left within reach. All distances are planar (x and y). Returns the chain's
/// points in order, without repeating the first point; empty when the cut has
/// no usable loop of more than 2 points.
///
/// Reads `segments` only. Any thread, as long as nobody modifies the input.
ContourChain mainContourChain(vtkPolyData* segments);

/// `mainContourChain` of the cut of `mesh` with the plane z = `z` (mm).
/// Empty for a null mesh or one without points.
ContourChain horizontalContourChain(vtkPolyData* mesh, double z);

/// Length of the closed loop through `chain` (the closing segment included),
/// measured in 3D; 0 for fewer than 2 points.
double closedChainLength(const ContourChain& chain);

} // namespace headanalysis
