#pragma once

#include "core/ITool.h"
#include "tools/lowerextremity/geometry/AnchorExtensionGeometry.h"
#include "tools/lowerextremity/AnchorExtensionPreview.h"
#include "tools/lowerextremity/geometry/MagneticSnap.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class IMeshModule;
class TranslationDistanceIndicator;
class vtkActor;
class vtkRenderer;
namespace ortivex {
class ISceneView;
}

/// Services of the anchor extension tool, filled by the tool container; not
/// owned. Any may be null or empty: what needs a missing one does nothing.
struct AnchorExtensionToolContext {
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    CommandManager* commands = nullptr;
    ortivex::ISceneView* view = nullptr; ///< handed to the apply command
    std::function<vtkRenderer*()> renderer; ///< the scene renderer, for the distance ruler
    /// Gives the interactor style the four arrow handles (+X, -X, +Y, -Y).
    std::function<void(const std::array<vtkActor*, 4>& arrows)> setArrowHandles;
    /// The point at which the interactor style turns pointer moves into world moves.
    std::function<void(const std::array<double, 3>& centre)> setArrowOrigin;
    std::string adapterDirectory; ///< folder of adapters/adapter.stl; empty: the application's
};

/// The anchor extension tool of the lower-extremity workspace (tool 31): a
/// fixation block under the distal end of the limb model (the installed
/// adapter shape, or a box), a lofted connection shell tying it to the model,
/// X/Y size and Z offset from the panel, arrow handles that slide it with a
/// magnetic 5 mm grid and a distance ruler, and Apply that merges block and
/// shell into the model. Placing, each slide and Apply are undoable steps
/// (Place-, Translate- and ApplyAnchorExtensionCommand), whose execute, undo
/// and redo call back into rebuildAnchor, clearAnchor and moveAnchorTo.
///
/// The panel follows AnchorExtensionStatusEvent: "blocked" with
/// "anchor_status_no_scan", "anchor_status_not_placed" or, when the history
/// refuses a step, "history_locked_hint" (the block then stays as it was);
/// "placed" (with "anchor_status_no_shell" when no shell could be built);
/// "applied". Main thread only.
class AnchorExtensionHandler : public ITool {
public:
    explicit AnchorExtensionHandler(AnchorExtensionToolContext context = {});
    ~AnchorExtensionHandler() override;
    AnchorExtensionHandler(const AnchorExtensionHandler&) = delete;
    AnchorExtensionHandler& operator=(const AnchorExtensionHandler&) = delete;

    /// Centres a new block under the model as an undoable placement.
    void activate() override;
    void deactivate() override { clearAnchor(); }
    /// Apply.
    void refresh() override;
    bool isActive() const override { return placed; }

    void subscribeToEvents();

    /// Ends translate mode and removes the preview.
    void clearAnchor();
    /// Stores the block centre (mm) and rebuilds there.
    void moveAnchorTo(double x, double y);
    /// Rebuilds block, shell and arrows from the stored parameters.
    void rebuildAnchor();

    void setTranslateMode(bool enabled);
    void setSizeX(double value);
    void setSizeY(double value);
    /// The panel's Z offset (stored negated: a positive value lowers the block).
    void setOffsetZ(double value);
    void beginArrowDrag(int axis);
    void dragArrow(double dx, double dy);
    void endArrowDrag(double startX, double startY, double endX, double endY);

    const AnchorPreview& preview() const { return preview_; }
    const AnchorArrowGizmo& arrows() const { return arrowGizmo_; }

    double sizeX = -1.0;
    double sizeY = -1.0;
    double zOffset = 0.0;
    double blockHeight = 3.0;
    double centreX = 0.0; ///< block centre, mm
    double centreY = 0.0;
    double meshBottom = 0.0;
    double cutHeight = 1000.0;
    double blockTop = 0.0;
    double blockBase = 0.0;
    bool translateMode = false;
    bool placed = false; ///< a block is shown

private:
    void buildShell(vtkPolyData* model, double halfX, double halfY);
    void moveBy(double dx, double dy);
    void handArrowsToInteractor();
    void stopRuler(bool detach);
    void publishStatus(const std::string& state, const std::string& key);
    template <typename E> void publish(E event);

    AnchorExtensionToolContext context_;
    AnchorContourFinder contourFinder_;
    AnchorRingBuilder ringBuilder_;
    AnchorShellBuilder shellBuilder_;
    AnchorPreview preview_;
    AnchorArrowGizmo arrowGizmo_;
    std::unique_ptr<TranslationDistanceIndicator> ruler_;
    std::array<double, 2> origin_ {0.0, 0.0};
    bool originSaved_ = false;
    int dragAxis_ = -1;
    MagneticSnap snap_;
    double startOffset_ = 0.0;
    double accumulated_ = 0.0;
    double lastEmitted_ = 0.0;
    std::vector<std::uint64_t> subscriptions_;
};
