#pragma once

#include <vtkSmartPointer.h>

#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class IMeshModule;
class vtkActor;
class vtkPolyData;
class vtkRenderer;
class vtkStaticPointLocator;

/// Handles and loop line of the palmar cut, as they were when the loop last
/// gave a usable keep field.
struct PalmarLoopSnapshot {
    std::vector<std::array<double, 3>> handles;
    vtkSmartPointer<vtkPolyData> loop; ///< deep copy of the loop line; may be null
};

/// Where the loop editor draws and whom it tells about a grab. Every member
/// may be empty (no viewport): the editor then keeps its handles without
/// actors and cannot pick.
struct PalmarLoopEditorView {
    std::function<vtkRenderer*()> renderer; ///< the viewport's scene renderer
    std::function<void()> render; ///< renders the viewport once
    /// Writes the interactor style's grabbed palmar handle (-1 for none), so
    /// that a press on a handle drags it instead of orbiting.
    std::function<void(int)> setGrabbedHandle;
};

/// The editable cut boundary of the palmar cut: blue sphere handles in loop
/// order and a green closed line through them on the surface. A press near
/// a handle grabs it, a drag moves it over the "default" mesh, the release
/// snaps every handle to its nearest mesh point and reports the edit through
/// onChanged; a click on the surface that grabbed nothing inserts a handle on
/// the nearest edge of the handle polygon. Display positions are pixels.
///
/// The mesh and locator are the palmar cut handler's (not owned); the handler
/// sets them and must clear them before it releases the locator. Main thread.
class PalmarLoopEditor {
public:
    using Point = std::array<double, 3>;

    PalmarLoopEditor(IMeshModule* meshModule, PalmarLoopEditorView view);
    ~PalmarLoopEditor();
    PalmarLoopEditor(const PalmarLoopEditor&) = delete;
    PalmarLoopEditor& operator=(const PalmarLoopEditor&) = delete;

    /// Called after every completed handle edit (setHandles, release, insert).
    void setOnChanged(std::function<void()> onChanged) { onChanged_ = std::move(onChanged); }

    /// Both not owned; null clears them.
    void setMeshAndLocator(vtkPolyData* mesh, vtkStaticPointLocator* locator);
    vtkPolyData* mesh() const { return mesh_; }
    vtkStaticPointLocator* locator() const { return locator_; }

    /// Removes every actor, forgets handles, loop, mesh and locator, and
    /// releases any grab (also the interactor style's).
    void clear();
    /// Shows or hides the loop line and every handle.
    void setVisible(bool visible);

    /// Replaces the handles (ignored below 3), snaps them to the mesh, sizes
    /// them from the mesh's diagonal, rebuilds their actors and calls onChanged.
    void setHandles(const std::vector<Point>& points);
    /// The closed polyline through `points` (ignored below 2) as the loop line.
    void setLoopPolyline(const std::vector<Point>& points);
    /// A deep copy of `polyData` (ignored with one point or fewer) as the loop line.
    void showLoopPolyData(vtkPolyData* polyData);

    /// The handle whose projected centre lies within its pick radius of
    /// (x, y) and nearest to it (the earlier at equal distance), with the
    /// squared pixel distance; (-1, infinity) for none. The pick radius is
    /// max(16, projected handle radius + 6) pixels.
    std::pair<int, double> pickHandle(vtkRenderer* renderer, double x, double y) const;

    void onHandleClick(double x, double y);
    void onHandleDrag(double x, double y);
    void onHandleDragEnd();
    void onHandleInsert(double x, double y);

    PalmarLoopSnapshot snapshot() const;
    /// Puts a snapshot of 3 or more handles back (without onChanged).
    void restore(const PalmarLoopSnapshot& snapshot);

    const std::vector<Point>& handles() const { return handles_; }
    int grabbedHandle() const { return grabbedHandle_; }
    double handleRadius() const { return handleRadius_; }
    vtkPolyData* loopPolyData() const { return loopPolyData_; }
    vtkActor* loopActor() const { return loopActor_; }
    const std::vector<vtkSmartPointer<vtkActor>>& handleActors() const { return handleActors_; }

private:
    vtkRenderer* renderer() const;
    void render() const;
    void setStyleGrab(int handle) const;
    void snapHandlesToMesh();
    void rebuildHandleActors();
    void removeHandleActors();
    void colourHandle(int index, bool grabbed);
    std::optional<Point> pickOnDefaultMesh(double x, double y) const;

    IMeshModule* meshModule_ = nullptr;
    PalmarLoopEditorView view_;
    std::function<void()> onChanged_;
    vtkPolyData* mesh_ = nullptr;
    vtkStaticPointLocator* locator_ = nullptr;
    vtkSmartPointer<vtkPolyData> loopPolyData_;
    vtkSmartPointer<vtkActor> loopActor_;
    std::vector<vtkSmartPointer<vtkActor>> handleActors_;
    std::vector<Point> handles_;
    int grabbedHandle_ = -1;
    double handleRadius_ = 1.0;
};
