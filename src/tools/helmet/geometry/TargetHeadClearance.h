#pragma once

#include <vtkSmartPointer.h>
#include <vtkType.h>

class vtkPolyData;

namespace helmet {

struct TargetHeadClearanceOptions {
    /// Clearance every head point keeps inside the target after the lift, mm.
    double marginMm = 0.02;
    /// Head points farther than this beyond the target's bounding box are
    /// not part of the head it covers (shells set aside beside it), mm.
    double boxReachMm = 5.0;
    /// Rounds that lift at most (the head is measured whole once more after the last).
    int maxRounds = 8;
    /// The target already carries the point normals ensureOutwardNormals
    /// gives it (its cells wound outwards): they are taken as they are.
    bool normalsOutward = false;
};

struct TargetHeadClearanceResult {
    /// The target (point ids and cells of the input; normals facing outwards)
    /// with the vertices around every head point that lay outside it moved
    /// outwards; null unless `ok`.
    vtkSmartPointer<vtkPolyData> mesh;
    /// Largest distance of a head point outside the target, before and after
    /// the lift (0 when none lies outside), mm.
    double deepestBeforeMm = 0.0;
    double deepestAfterMm = 0.0;
    vtkIdType movedPoints = 0;
    int rounds = 0; ///< rounds that lifted
    bool ok = false;
};

/// Added to every push of the lift (mm): a point of a float point set moves
/// by whole steps of its precision (about 8e-6 mm at 100 mm), so a push of
/// the bare excess of a head point sitting on the margin would not move it,
/// and it would stay outside round after round.
constexpr double kLiftSlackMm = 1e-4;

/// Keeps the head inside a target surface that follows it closely: wherever a
/// point of `head` lies outside `target` or closer than the margin to it (a
/// decimated or re-meshed target cuts chords under the scan where it touches
/// the head), the vertices of the nearest target cell move outwards along
/// their normals by the excess (and kLiftSlackMm beyond the margin; where the
/// cells around a vertex face nearly opposite ways, as in the pleats of a
/// scan noisier than its point spacing, the vertices there and two rings
/// around them move together, along their cells' mean normal, by what the
/// nearest cell needs to move out by the excess)
/// until every head point keeps the margin, or the rounds run out; the
/// figures after the lift are those of the whole head, measured last. Head points beyond the target's box (see `boxReachMm`) are left out.
/// Neither input is modified. Not `ok` when either mesh is null or has
/// no points or a value is not finite.
TargetHeadClearanceResult liftTargetOffHead(
    vtkPolyData* target, vtkPolyData* head, const TargetHeadClearanceOptions& options = {});

} // namespace helmet
