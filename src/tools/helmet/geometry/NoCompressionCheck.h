#pragma once

class vtkPolyData;

namespace helmet::validation {

/// Whether the helmet's contact surface `shell` keeps off the head wherever
/// a helmet zone covers it: the fit analysis over the head vertices under a
/// zone (within 30 mm of the shell, zone type not 255), every one measured as
/// a non-holding vertex, and its smallest signed clearance compared with
/// −`toleranceMm`. `minClearanceMm` (may be null) receives that clearance, or
/// 0 when no covered vertex could be measured (then false). False with the
/// output untouched when either mesh is null or has no points. As a side
/// effect the head carries the fit arrays "fitClearanceMm" and
/// "fitPressureProxy": pass a copy of the scan.
bool checkNoCompression(vtkPolyData* head, vtkPolyData* shell, double* minClearanceMm, double toleranceMm);

} // namespace helmet::validation
