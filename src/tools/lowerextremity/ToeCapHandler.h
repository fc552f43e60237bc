#pragma once

#include "core/ITool.h"
#include "core/ToeCapShapeParams.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CommandManager;
class EventBus;
class IMainThreadDispatcher;
class IMeshModule;
class vtkActor;
class vtkPolyData;
struct FootLandmarksSharedEvent;
namespace ortivex {
class ISceneView;
}

/// Services of the toe cap tool, filled by the tool container; not owned.
/// Without a view no point is stored or shown.
struct ToeCapToolContext {
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* view = nullptr; ///< markers and previews are shown here
    IMainThreadDispatcher* dispatcher = nullptr; ///< runs the preview deferred after a prefill
};

/// The toe cap step of the AFO and insole workspaces (tool 53, step
/// "toe_cap"): the 1st and 5th metatarsal heads and the heel (picked, or
/// prefilled from shared foot landmarks lying on the scan) give a cut plane
/// through the metatarsal line facing the toes; the tool previews the line,
/// the plane, the box and its join with live metrics, and Apply replaces the
/// toes by the box joined to the foot through one undoable ToeCapApplyCommand.
///
/// Every Apply ends in one ToeCapApplyFinishedEvent. A failure ("ort_toecap_*",
/// "ort_mold_no_mesh", or "history_locked_hint" when the history refuses the
/// command) keeps the points and previews for another try. Main thread only.
class ToeCapHandler : public ITool {
public:
    using Point = std::array<double, 3>;

    explicit ToeCapHandler(ToeCapToolContext context);
    ~ToeCapHandler() override;
    ToeCapHandler(const ToeCapHandler&) = delete;
    ToeCapHandler& operator=(const ToeCapHandler&) = delete;

    void activate() override;
    void deactivate() override;
    void refresh() override { }
    bool isActive() const override { return active_; }

    void subscribeEvents();

    void onFootLandmarksShared(const FootLandmarksSharedEvent& event);
    void tryPrefill();
    void requestPick(int role);
    void onPointPicked(int role, const Point& point);
    void setParams(const toecap::ToeCapShapeParams& shape, double cutOffsetMm, double bandMm);
    void applyToeCap();
    void clear();

    struct CutPlane {
        Point origin;
        Point normal; ///< towards the toes
        Point direction; ///< 1st to 5th metatarsal head, unit
    };
    /// The plane through the metatarsal line facing away from the heel; empty
    /// unless all three roles are set, apart and the heel off the line.
    std::optional<CutPlane> computeCutPlane() const;

    int pendingRole() const { return pendingRole_; }
    bool isSet(int role) const { return set_.at(role); }
    bool isPrefilled(int role) const { return prefilled_.at(role); }
    const Point& point(int role) const { return points_.at(role); }
    vtkActor* boxPreview() const { return actors_[kBoxActor]; }
    vtkActor* cutPlaneActor() const { return actors_[kPlaneActor]; }

private:
    static constexpr int kLineActor = 3, kPlaneActor = 4, kBoxActor = 5;

    void reset();
    void dropPreviewActors();
    void placeMarker(int role, const Point& point, bool prefilled);
    void updatePreview();
    void updateBoxPreview();
    void showActor(int slot, vtkSmartPointer<vtkActor> actor);
    int setCount() const;
    int prefilledCount() const;
    void publishPrefillState();
    void publishEmptyMetrics();
    void render();
    template <typename E> void publish(E event);

    ToeCapToolContext context_;
    bool active_ = false;
    int pendingRole_ = -1;
    bool landmarksValid_ = false;
    bool landmarksFromInsoles_ = false;
    std::array<Point, 3> landmarks_ {};
    std::array<bool, 3> prefilled_ {false, false, false};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::array<bool, 3> set_ {false, false, false};
    std::array<Point, 3> points_ {};
    toecap::ToeCapShapeParams shape_;
    double cutOffsetMm_ = 0.0;
    double bandMm_ = 15.0;
    std::array<vtkSmartPointer<vtkActor>, 6> actors_; ///< markers 0..2, line, plane, box
    std::vector<std::uint64_t> subscriptions_;
};
