#pragma once

#include "core/ITool.h"
#include "tools/insoles/ArchFillGeometry.h"
#include "tools/insoles/ArchRegionSuggestion.h"

#include <vtkSmartPointer.h>
#include <vtkType.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CommandManager;
class CropSpline;
class EventBus;
class IMeshModule;
class VtkWidget;
class vtkActor;
class vtkCellLocator;
class vtkLookupTable;
class vtkPolyData;
class vtkRenderer;
class vtkSphereSource;
namespace insoles {
class FootLandmarkStore;
}
namespace ortivex {
class ISceneView;
}

/// What the arch fill handler works with; pointers not owned, any may be null
/// (the handler then draws, suggests or applies nothing that needs it).
struct InsolesArchFillContext {
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* sceneView = nullptr;
    insoles::FootLandmarkStore* store = nullptr;
    VtkWidget* viewport = nullptr; ///< for the boundary curves; may be null
    std::function<vtkRenderer*()> renderer; ///< the viewport's scene renderer
    /// Hands the grabbed handle to the interactor style (a press then drags it).
    std::function<void(int)> setGrabbedHandle;
};

/// Amount, unit and blend of one arch region, with its boundary control
/// points in foot-frame coordinates (forward, medial, up), so the boundary
/// follows the foot when its pose changes.
struct ArchRegionState {
    bool enabled = false;
    double amount = 0.0; ///< mm, or percent of the medial arch height
    bool percent = false;
    double blend = 15.0; ///< mm
    std::vector<insoles::FootPoint> controlPoints;
};

/// The arch fill step of the insole workspace (tool 64): suggests the medial
/// and lateral arch regions from the foot landmarks, shows and edits their
/// boundaries, previews the fill or press as a heat map on the scan and
/// applies it as one undo step (InsolesArchFillCommand). Every apply is
/// computed from the base mesh (the scan before any arch correction), so a
/// new apply replaces the earlier correction and an apply with nothing to
/// fill on a corrected scan removes it. Answers with InsolesArchFillStateEvent
/// and, after an executed apply, InsolesArchFillAppliedEvent.
///
/// Subscriptions (subscribeToEvents) end with the handler. Main thread only;
/// the fill is computed synchronously.
class InsolesArchFillHandler : public ITool {
public:
    explicit InsolesArchFillHandler(InsolesArchFillContext context);
    ~InsolesArchFillHandler() override;

    InsolesArchFillHandler(const InsolesArchFillHandler&) = delete;
    InsolesArchFillHandler& operator=(const InsolesArchFillHandler&) = delete;

    void subscribeToEvents();

    void activate() override { }
    /// Ends boundary editing.
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    const ArchRegionState& region(insoles::InsolesArchRegion side) const { return regions_[index(side)]; }
    bool editing() const { return editing_; }
    bool previewShown() const { return previewActor_ != nullptr; }
    int selectedHandle() const { return selectedHandle_; }
    /// World positions of a region's handles (control points snapped to the current mesh).
    std::vector<insoles::FootPoint> regionHandlePositions(insoles::InsolesArchRegion side);
    /// The sampled boundary curve of a region, in order; empty when not drawn.
    std::vector<insoles::FootPoint> regionSplineSamples(insoles::InsolesArchRegion side) const;

private:
    struct Computation {
        insoles::ArchFillResult result;
        std::vector<insoles::InsolesArchRegion> sides;
        bool valid = false;
    };
    struct HandleGroup {
        int side = 0;
        std::vector<insoles::FootPoint> positions;
        std::vector<vtkSmartPointer<vtkSphereSource>> spheres;
    };

    static std::size_t index(insoles::InsolesArchRegion side) { return static_cast<std::size_t>(side); }

    void setStepActive(bool active);
    void onRegionEnabled(int region, bool enabled);
    void onSuggestRequested();
    void onClearRequested();
    void onSplineEdit(bool editing);
    void onParamsChanged(int region, double amount, bool percent, double blend);
    void onCanvasClicked(double x, double y);
    void dragHandle(int id, double x, double y);
    void onDragEnd();
    void onActiveToolChanged(int toolId);
    void onLandmarksChanged();
    void refreshAfterChange();
    void endEditing();
    void publishToolChange(int toolId);

    vtkPolyData* currentPolyData() const;
    vtkPolyData* basePolyData();
    bool isMeshDerived();
    std::uint64_t currentSignature(vtkPolyData* current);
    void recomputeArchHeight();
    double regionAmountMm(insoles::InsolesArchRegion side, const std::vector<insoles::FootPoint>& boundary);
    void suggestRegions(bool emptyOnly);
    Computation computeFill();
    void updatePreview();
    void hidePreview();
    void setPreviewEnabled(bool visible);
    void applyFill();
    void publishState();
    void render();

    vtkCellLocator* currentMeshLocator();
    void updateRegionSpline(insoles::InsolesArchRegion side);
    void rebuildRegionVisuals();
    void removeOverlayActors();
    int pickHandleAt(double x, double y);
    bool insertControlPointAt(double x, double y);
    std::optional<insoles::FootPoint> pickSurfacePoint(double x, double y);

    InsolesArchFillContext context_;
    std::vector<std::uint64_t> subscriptions_;
    std::array<ArchRegionState, 2> regions_;
    bool active_ = false;
    bool editing_ = false;
    bool previewOn_ = false;
    bool publishingToolChange_ = false;
    int selectedHandle_ = -1;
    std::string status_;
    std::string previewStatus_;

    std::array<std::unique_ptr<CropSpline>, 2> splines_;
    std::vector<vtkSmartPointer<vtkActor>> overlayActors_;
    std::vector<HandleGroup> handleGroups_;
    vtkRenderer* overlayRenderer_ = nullptr; ///< where the overlay actors were added

    vtkSmartPointer<vtkActor> previewActor_;
    vtkRenderer* previewRenderer_ = nullptr;
    vtkSmartPointer<vtkLookupTable> lookupTable_;

    vtkSmartPointer<vtkPolyData> base_;
    std::uint64_t baseSignature_ = 0;
    std::vector<std::uint64_t> knownSignatures_;
    double archHeight_ = 0.0;
    bool archHeightValid_ = false;

    vtkPolyData* signaturePoly_ = nullptr;
    vtkMTimeType signatureTime_ = 0;
    std::uint64_t signature_ = 0;

    vtkSmartPointer<vtkCellLocator> locator_;
    vtkPolyData* locatorPoly_ = nullptr;
    vtkMTimeType locatorTime_ = 0;
};
