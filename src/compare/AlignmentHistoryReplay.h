#pragma once

#include "tools/helmet/CranialShapeAssessment.h"

#include <QString>

class vtkPolyData;

/// Puts a head scan into the pose in which it was measured, from its stored
/// alignment history (the JSON array of operations the alignment tools
/// record) and, when one was stored, its final transform matrix (a JSON array
/// of 16 numbers, row by row; the last column is the translation).
///
/// Unless `skipPreAlignment` (the mesh was already prepared), the mesh is
/// first centred on its bounding-box centre, as the head workspaces prepare
/// a scan (they keep its orientation) before its history is recorded. A
/// final matrix that is rigid and further than 0.001 from the
/// identity in some element is then applied alone; otherwise the operations
/// are replayed in order: "TRANSLATE_MESH" (tx, ty, tz), "ROTATE_MESH"
/// (axisId 0/1/2 = X/Y/Z, angleDegrees, right-handed about the axis line
/// through centerX..Z), "PLACE_HEAD_MARKER" (markerType 0..4 and x, y, z,
/// as recorded: markers never move) and "APPLY_HEAD_ALIGNMENT" (the head
/// frame of markers 0, 1, 2 and marker 3, else 4: the marker plane becomes
/// x = 0, marker 0 lands on z = 0 and that last marker on y = 0). Missing
/// numbers read as 0, a missing axisId or markerType as -1; unknown entries,
/// degenerate marker geometry and out-of-range ids are skipped.
///
/// Works on a copy and hands it back into the same `mesh` object (points,
/// cells and data), which is marked modified. Leaves the mesh untouched for a
/// null mesh, empty `operations` or operations that are not a JSON array.
///
/// Returns the scan's stored ears: the left and right ear markers (types 3
/// and 4) where the scan in its new pose has them, as the head workspace
/// moves a placed marker with the scan (so also for a final matrix, from the
/// moves recorded before each ear was placed). Not valid unless the history
/// places both ears, or when the mesh was left untouched.
/// Millimetres and degrees. Reports nothing. Any thread, as long as nothing
/// else uses the mesh during the call.
EarLandmarks replayAlignmentHistory(
    vtkPolyData* mesh, const QString& operations, bool skipPreAlignment, const QString& finalMatrix);
