#pragma once

#include <vtkActor.h>
#include <vtkPolyData.h>
#include <vtkPolyDataMapper.h>
#include <vtkSmartPointer.h>

class vtkRenderer;

/// The viewport's body preview overlay: a second copy of the body shown with
/// the mesh under edit. Held by value in `VtkWidget`; filled, shown and cleared
/// by the session controller. Alignment commands receive a pointer to it and
/// transform its polydata together with the mesh while it is active and holds
/// a polydata. Whoever changes the polydata marks `mapper` modified.
/// Main thread only.
struct BodyPreviewLayer {
    vtkSmartPointer<vtkPolyData> polyData;
    vtkSmartPointer<vtkPolyDataMapper> mapper; ///< the display object of polyData
    vtkSmartPointer<vtkActor> actor;           ///< the preview actor
    bool active = false;  ///< built: holds the preview of the current scan
    bool visible = false;

    /// Rebuilds the layer from a deep copy of `source`: clears it first, then a
    /// mapper without scalar colouring and an invisible, unpickable, undraggable
    /// actor (surface, colour (0.92, 0.82, 0.76), opacity 0.55, ambient 0.35,
    /// diffuse 0.65, specular 0.1, power 30) added to `renderer`; the layer is
    /// then active and not visible. Nothing when either argument is null.
    void build(vtkPolyData* source, vtkRenderer* renderer);
    /// Removes the actor from `renderer` (when both exist), releases polydata,
    /// mapper and actor and clears both flags. A null renderer still releases.
    void clear(vtkRenderer* renderer);
};
