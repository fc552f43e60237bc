#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

class vtkPolyData;

/// The alignment history of a head scan: one JSON array of operation objects,
/// oldest first, each the parameters of a PlaceHeadMarkerCommand
/// ("PLACE_HEAD_MARKER": markerType, x, y, z), ApplyHeadAlignmentCommand
/// ("APPLY_HEAD_ALIGNMENT": finalTransformMatrix, 16 numbers row by row),
/// RotateMeshCommand ("ROTATE_MESH": axisId, angleDegrees, centerX..Z) or
/// TranslateMeshCommand ("TRANSLATE_MESH": tx, ty, tz). Millimetres and degrees.
/// Types compare exactly and case-sensitively; other entries are skipped by
/// readers but kept in the array. Missing numbers read as 0.
namespace alignmenthistory {

/// "PLACE_HEAD_MARKER", "APPLY_HEAD_ALIGNMENT", "ROTATE_MESH", "TRANSLATE_MESH".
const QStringList& commandTypes();

/// The entry's "type" (empty when absent or not a string).
QString typeOf(const QJsonValue& entry);
/// A number member; 0 when missing or not a number.
double number(const QJsonObject& entry, const char* key);
/// An integer member; 0 when missing or not integral.
int integer(const QJsonObject& entry, const char* key);

/// The history a replay executes: with two or more alignments, the marker
/// placements before the last one, the last alignment, the other operations
/// between the first and the last alignment, then everything after the
/// last; otherwise `history` unchanged.
QJsonArray normalise(const QJsonArray& history);

/// `history` without the marker placements a later placement of the same
/// marker type replaces before anything uses them: one followed by another of
/// its type before the last alignment, or after the last alignment (all, with
/// none). Replays and the direct apply place markers in order and the later
/// one wins, so they end the same; what goes are the stale landmarks, among
/// them those an older program copied from the scan opened before. A
/// placement the scan never made again cannot be told apart and stays.
QJsonArray withoutSupersededPlacements(const QJsonArray& history);

/// The 4 x 4 matrix of a JSON array of exactly 16 numbers (row by row), or
/// null for anything else.
vtkSmartPointer<vtkMatrix4x4> matrixFromArray(const QJsonArray& elements);
/// matrixFromArray of the parsed `text`; null for empty or invalid text.
vtkSmartPointer<vtkMatrix4x4> matrixFromJsonText(const QByteArray& text);

/// True for null, or when every element is within 0.001 of the identity.
bool isNearIdentity(vtkMatrix4x4* matrix);
/// True when finite with an orthonormal rotation block of determinant +1
/// (within 1e-3) and the last row 0, 0, 0, 1: a matrix safe to apply to a scan.
bool isRigid(vtkMatrix4x4* matrix);
/// The translation that moves the bounds centre of `polyData` to the origin;
/// identity for null or empty polydata, or one whose points are not usable
/// (geom::pointsUsable: its bounds would give a NaN or kilometre shift).
vtkSmartPointer<vtkMatrix4x4> boundsCentringMatrix(vtkPolyData* polyData);

} // namespace alignmenthistory
