#pragma once

#include <array>
#include <memory>
#include <string>

#include <vtkSmartPointer.h>

class Anchor;
class EventBus;
class vtkActor;
class vtkPolyData;

/// The anchor block and the connection shell in the scene. Actors come and
/// go through ActorAdd/RemoveRequestedEvent on `bus` (none without a bus).
/// Main thread only.
struct AnchorPreview {
    EventBus* bus = nullptr;
    std::string
        adapterDirectory; ///< where adapters/adapter.stl is looked up; empty: the application's folder
    std::shared_ptr<Anchor> anchor;
    vtkSmartPointer<vtkPolyData> shell;
    vtkSmartPointer<vtkActor> shellActor;

    /// A new block of the given size (sizes <= 0: the adapter's own) centred
    /// on (centreX, centreY) with its top at blockTop when its height is
    /// blockHeight; shown, its size published. Returns the placed bounds.
    std::array<double, 6> createBlock(
        double centreX, double centreY, double blockTop, double blockHeight, double sizeX, double sizeY);
    /// Removes block and shell from the scene and forgets them.
    void clear();
    /// Keeps and shows `shell` when it has cells.
    void setShell(vtkSmartPointer<vtkPolyData> shell);
    vtkActor* blockActor() const;
};

/// The four arrows (+X, -X, +Y, -Y) that slide the block, 8 mm long.
struct AnchorArrowGizmo {
    AnchorArrowGizmo();
    EventBus* bus = nullptr;
    std::array<vtkSmartPointer<vtkActor>, 4> arrows;
    bool shown = false;

    void show(double centreX, double centreY, double blockTop, double halfX, double halfY);
    void update(double centreX, double centreY, double blockTop, double halfX, double halfY);
    void hide();

private:
    void place(double centreX, double centreY, double blockTop, double halfX, double halfY);
};
