#pragma once

#include <array>
#include <memory>
#include <vector>

#include <vtkMatrix4x4.h>
#include <vtkSmartPointer.h>

class HeadMarkerHandler;
class vtkLinearTransform;
class vtkPolyData;

/// The head frame of three landmarks, in scan coordinates (mm). A degenerate
/// axis (length below 1e-12) is (0, 0, 0).
struct HeadFrame {
    std::array<double, 3> xAxis{0.0, 0.0, 0.0}; ///< yAxis x zAxis: towards the patient's right ear
    std::array<double, 3> yAxis{0.0, 0.0, 0.0}; ///< forward, towards the orbitale, orthogonal to zAxis
    std::array<double, 3> zAxis{0.0, 0.0, 0.0}; ///< normal of the ear-ear-orbitale plane, skull side
    std::array<double, 3> origin{0.0, 0.0, 0.0}; ///< midpoint of the two ear markers
};

/// Puts a head scan into the head frame of its left-ear (3), right-ear (4)
/// and orbitale (5) markers: origin at the ear midpoint, +Z towards the skull,
/// +Y towards the face, +X towards the patient's right ear.
///
/// Holds the last applied alignment matrix (scan before the alignment -> head
/// frame). The marker handler is shared without ownership. Everything runs
/// synchronously on the main thread: the side test reads every scan point and
/// runs one boundary-edge pass.
class HeadAlignmentService {
public:
    /// Aligns `polyData` and the markers in place. False, with nothing
    /// changed and the stored matrix kept, without polydata, with a missing
    /// landmark, swapped ears or collinear / coincident landmarks.
    bool alignToMarkers(vtkPolyData* polyData, const std::shared_ptr<HeadMarkerHandler>& markers);

    /// The head frame of the markers; `reference` is a point on the skull
    /// side of the landmark plane. Throws std::runtime_error when a landmark
    /// is missing or the ears look swapped (reference more than 1 mm on the
    /// other side of the plane).
    HeadFrame computeHeadFrame(const std::shared_ptr<HeadMarkerHandler>& markers,
                               const std::array<double, 3>& reference) const;

    /// Transforms scan and markers into `frame`: identity when the frame is
    /// within 0.5° and 1 mm of the scan's axes, a pure translation when only
    /// the turn is that small, else the full inverse. Throws
    /// std::runtime_error for a frame without an invertible rotation.
    void applyHeadFrame(vtkPolyData* polyData, const HeadFrame& frame,
                        const std::shared_ptr<HeadMarkerHandler>& markers);

    /// Stores a copy of `matrix` and transforms scan and markers by it unless
    /// it is within 0.001 of the identity. False when either is null.
    bool applyAlignmentMatrix(vtkPolyData* polyData, vtkMatrix4x4* matrix,
                              const std::shared_ptr<HeadMarkerHandler>& markers);

    /// A new deep copy of the stored matrix, or null before the first alignment.
    vtkSmartPointer<vtkMatrix4x4> alignmentMatrix() const;

    /// Transforms `polyData` in place by `transform`, and bakes each first
    /// head marker of types 0 to 5 (its actor position and `transform`) into
    /// its geometry; the marker actors end at position 0 without user transform.
    static void transformMeshAndMarkers(vtkPolyData* polyData, vtkLinearTransform* transform,
                                        const std::shared_ptr<HeadMarkerHandler>& markers);

    /// The value at index floor((n - 1) q) of `values` in sorted order
    /// (partially reorders `values`); 0 for an empty list.
    static double percentile(std::vector<double>& values, double q);

private:
    vtkSmartPointer<vtkMatrix4x4> matrix_;
};
