#pragma once

#include <map>
#include <memory>
#include <string>

#include <vtkAbstractCellLocator.h>
#include <vtkCellPicker.h>
#include <vtkType.h>

#include "scene/IMeshHandler.h"
#include "scene/IMeshModule.h"
#include "scene/Mesh.h"

class vtkRenderer;

/// The scene's meshes by name. "default" is the workspace's main mesh (the
/// scan under edit); tools store derived surfaces under other names. Users
/// read and change the map directly; a name that is absent yields no mesh and
/// every user of "default" must check for that.
///
/// Threading: main thread only.
class MeshHandler : public IMeshHandler {
public:
    MeshHandler() = default;
    ~MeshHandler() override = default;

    /// Stores a copy of `mesh` (see Mesh's copy constructor: new VTK objects)
    /// under `name`, releasing any mesh stored there before. The caller's mesh
    /// is untouched, so one snapshot can be restored any number of times. The
    /// stored copy has a new actor: whoever shows the mesh must add it.
    void setMesh(const std::string& name, const Mesh& mesh);

    std::map<std::string, std::shared_ptr<Mesh>> meshes; ///< name -> mesh, key order

    /// World point where the ray through display position (x, y) of `renderer`
    /// hits `mesh`, seen among all props: empty when another prop is in front
    /// or nothing is hit, and for a null mesh, polydata or renderer.
    PickedPoint getInteractionPoint(Mesh* mesh, vtkRenderer* renderer, double x, double y);
    /// World point where the ray hits `mesh`, ignoring every other prop (what
    /// lies in front of the mesh does not hide it). Empty on a miss and for a
    /// null mesh, polydata, actor or renderer.
    PickedPoint pickPointOnMesh(Mesh* mesh, vtkRenderer* renderer, double x, double y);
    /// Gives pickPointOnMesh a cell locator built elsewhere (for example on a
    /// worker) for `polyData`, recording the polydata and the modification
    /// times of its points and polys. Nothing without a polydata with points
    /// or without a locator.
    void installPickLocator(vtkPolyData* polyData, vtkSmartPointer<vtkAbstractCellLocator> locator);
    /// Whether pickPointOnMesh's locator was built for this polydata with the
    /// current modification times of its points and polys.
    bool pickLocatorMatches(vtkPolyData* polyData) const;

private:
    /// One picker with the static cell locator of the polydata it last saw.
    /// The locator is replaced only when the polydata object or the
    /// modification time of its points or polygons changes.
    struct PickBlock {
        vtkSmartPointer<vtkCellPicker> picker;
        vtkActor* pickListActor = nullptr; ///< single-mesh block: actor in the pick list (identity only)
        vtkSmartPointer<vtkAbstractCellLocator> locator;
        vtkPolyData* locatorPolyData = nullptr; ///< identity only
        vtkMTimeType pointsMTime = 0;
        vtkMTimeType polysMTime = 0;
    };
    void ensurePickLocator(vtkPolyData* polyData);
    void ensureInteractionLocator(vtkPolyData* polyData);
    void installPickLocator(vtkSmartPointer<vtkAbstractCellLocator> locator, vtkPolyData* polyData);

    PickBlock singleMeshPick_; ///< for pickPointOnMesh
    PickBlock interactionPick_; ///< for getInteractionPoint
};
