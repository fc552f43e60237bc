#pragma once

// The slice measurement of one comparison scan: horizontal slices of the head
// at whole-millimetre levels, each with its diagonals, chords, circumference
// and the volumes of the slab below it, as the head slicer measures them.

#include "core/HeadSlicerSliceRow.h"

#include <QList>

#include <atomic>

class vtkPolyData;

/// Rows of `mesh` (aligned head frame, mm, +Z up) at the positive `levels`
/// (sorted, repeats dropped), in ascending level; a level whose cut finds no
/// closed contour (circumference not above 1e-6) gives no row. The scan is
/// prepared as the report's own slice measurement prepares it
/// (geom::measuredHead: only the largest shell of faces, without the points
/// far from its bulk such as a stray scanner vertex); the input is only read.
/// Empty for a null mesh, one without points or with a point that is not
/// finite, or when `cancel` is raised between slices. Any thread, on a mesh
/// that nobody changes meanwhile (the workspace's jobs pass a deep copy).
QList<HeadSlicerSliceRow> measureSliceRows(
    vtkPolyData* mesh, const QList<int>& levels, const std::atomic<bool>* cancel = nullptr);
