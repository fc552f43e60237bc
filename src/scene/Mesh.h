#pragma once

#include <memory>
#include <vector>

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

class Attachment;

/// The building block of every visible scene object: a polydata together with
/// the mapper and actor that draw it.
///
/// Invariants after construction: polyData, mapper and actor are set, the
/// mapper's input is polyData and the actor's mapper is mapper. The fields are
/// public because handlers and commands swap geometry in place (assign
/// polyData and give the mapper the new input, or call replacePolyData).
///
/// A mesh has no name of its own: its name is the key under which a handler
/// stores it. Meshes are held by std::shared_ptr so that commands can keep
/// snapshots (copies) for undo.
///
/// Geometry is in millimetres of the scan frame. Threading: main thread only;
/// workers receive polydata copies (deepCopyPolyData), never a Mesh.
class Mesh {
public:
    /// Each null argument is replaced by a new object of its type; then the
    /// mapper's input becomes the polydata and the actor's mapper the mapper.
    /// Mesh() therefore holds a new empty polydata.
    explicit Mesh(vtkSmartPointer<vtkPolyData> polyData = nullptr,
                  vtkSmartPointer<vtkPolyDataMapper> mapper = nullptr,
                  vtkSmartPointer<vtkActor> actor = nullptr);

    /// Snapshot copy: shares no VTK object with the source. The polydata is
    /// deep-copied; the mapper is new and takes the source mapper's scalar
    /// visibility, scalar mode and colour mode; the actor is new with a deep
    /// copy of the source's property and the source's position, orientation
    /// and scale (not its user transform). volumeApplied is copied; the copy
    /// has no attachments.
    Mesh(const Mesh& other);

    /// Assignment is not offered: a copy always makes new VTK objects, so an
    /// in-place assignment would silently swap the actor a renderer shows.
    /// Store a new shared Mesh instead (MeshHandler::setMesh).
    Mesh& operator=(const Mesh&) = delete;

    ~Mesh();

    /// Replaces the geometry by a deep copy of `source` and points the mapper
    /// at it (marked modified). The actor stays the same object. Nothing
    /// happens for a null source.
    void replacePolyData(vtkPolyData* source);

    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPolyDataMapper> mapper;
    vtkSmartPointer<vtkActor> actor;
    /// Objects attached to this mesh (for example a ring label); released with it.
    std::vector<std::shared_ptr<Attachment>> attachments;
    /// Set by the command that gives a shell its wall thickness; tools that
    /// cut into a solid wall check it.
    bool volumeApplied = false;
};

/// A new polydata that deep-copies `source`, or null for a null source.
/// Used to snapshot geometry for undo and to hand geometry to worker threads.
vtkSmartPointer<vtkPolyData> deepCopyPolyData(vtkSmartPointer<vtkPolyData> source);
