#pragma once

#include <memory>

#include <vtkActor.h>
#include <vtkAssembly.h>
#include <vtkAxesActor.h>
#include <vtkSmartPointer.h>

/// Three translucent reference planes through the world origin (XY, XZ, YZ),
/// grouped in one assembly. Owned by `Axes`.
///
/// Lengths are world units (millimetres of the scan frame).
class ReferencePlanes {
public:
    /// Planes of edge `size` centred on the origin, each sampled 10 × 10, with
    /// the given opacity (0..1), visible edges in 0.7 × the plane colour and
    /// lighting off. Colours: XY (0.2, 0.4, 0.8), XZ (0.2, 0.8, 0.4),
    /// YZ (0.8, 0.2, 0.4). The actors are added to the assembly XY, XZ, YZ.
    ReferencePlanes(double size, double opacity);

    vtkSmartPointer<vtkAssembly> assembly; ///< holds xy, xz and yz
    vtkSmartPointer<vtkActor> xy;          ///< plane z = 0
    vtkSmartPointer<vtkActor> xz;          ///< plane y = 0
    vtkSmartPointer<vtkActor> yz;          ///< plane x = 0
};

/// The world coordinate axes: a labelled vtkAxesActor (150 units per axis)
/// and, optionally, the reference planes (200 units wide, opacity 0.15).
///
/// The constructor adds nothing to any renderer: owners add `actor` and, when
/// present, `planes->assembly` themselves. An owner that needs only the axes
/// actor may release the planes (`planes.reset()`); the actor stays usable.
///
/// Threading: main thread only.
class Axes {
public:
    Axes();

    vtkSmartPointer<vtkAxesActor> actor;     ///< never null
    std::unique_ptr<ReferencePlanes> planes; ///< null once released by the owner

private:
    /// Cylinder shafts, total length 150, fixed-size white bold captions.
    void styleActor();
};
