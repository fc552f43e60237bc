#pragma once

// The slice measurement of one comparison scan: horizontal slices of the head
// at whole-millimetre levels, each with the volumes of the slab below it as
// the head slicer measures them, its circumference the slicer's hull
// perimeter, and its AP, ML and diagonals the caliper widths the
// cross-section panel measures (takeSliceMeasure), so the CI and CVAI of a
// comparison scan are the ones its panel and its reports show.

#include "core/HeadSlicerSliceRow.h"

#include <QList>

#include <atomic>

class vtkPolyData;

/// Rows of `mesh` (aligned head frame, mm, +Z up) at the positive `levels`
/// and at the head's widest slice (scanMaxCircumferenceCached, when found)
/// (sorted, repeats dropped), in ascending level; a level whose cut finds no
/// closed contour (circumference not above 1e-6) gives no row. The scan is
/// prepared as the report's own slice measurement prepares it
/// (geom::measuredHead: only the largest shell of faces, without the points
/// far from its bulk such as a stray scanner vertex); the input is only read.
/// Empty for a null mesh, one without points or with a point that is not
/// finite, or when `cancel` is raised between slices. Any thread, on a mesh
/// that nobody changes meanwhile (the workspace's jobs pass a deep copy).
/// `widestLevelMm`, when given, receives the level of the head's widest
/// slice (0 when none was found), the one its rows can not tell apart from a
/// neighbouring level of almost the same circumference.
QList<HeadSlicerSliceRow> measureSliceRows(vtkPolyData* mesh, const QList<int>& levels,
    const std::atomic<bool>* cancel = nullptr, int* widestLevelMm = nullptr);
