#pragma once

#include "core/ITool.h"

#include <vtkSmartPointer.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class EventBus;
class IMeshModule;
class ITrimLineStrategy;
class VtkWidget;
namespace insoles {
class IFootFrameSource;
}
class vtkActor;
class vtkPolyData;
class vtkRenderer;

/// Services of the trim-line tool; kept by pointer, not owned.
struct TrimLineToolContext {
    EventBus* bus = nullptr;
    IMeshModule* scene = nullptr;
    VtkWidget* viewport = nullptr; ///< may be null (no reference markers, no pick mode)
    /// The foot landmarks the insole outline follows; may be null (outline estimated).
    const insoles::IFootFrameSource* footFrames = nullptr;
};

/// The trim-line tool (tool 55) of the crop step: builds a closed trim loop
/// with the strategy of the workspace's trim-line kind and hands it to the
/// crop tool (CropInjectLoopRequestedEvent, plus CropCirclePlaceRequestedEvent
/// for a crown circle), where the user edits it and cuts with Apply Crop.
/// Every outcome is answered with TrimLineReadyEvent (a translation key);
/// failures send nothing to the crop tool and throw nothing.
///
/// It reacts to its events whether or not it is active; the subscriptions
/// are released in the destructor. Main thread only.
class TrimLineHandler : public ITool {
public:
    explicit TrimLineHandler(const TrimLineToolContext& context);
    ~TrimLineHandler() override;
    TrimLineHandler(const TrimLineHandler&) = delete;
    TrimLineHandler& operator=(const TrimLineHandler&) = delete;

    void activate() override;
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Subscribes the nine events once (a second call does nothing).
    void subscribeToEvents();

    ITrimLineStrategy* strategy() const { return strategy_.get(); }
    const std::vector<std::array<double, 3>>& references() const { return references_; }
    bool loopHandedOver() const { return loopHandedOver_; }

private:
    void selectKind(int kind);
    void requestPick(int slot);
    void pointPicked(const std::array<double, 3>& point);
    void generate();
    void toggle();
    void clear();
    void forgetReferences();
    void withdrawLoop();
    void publishRefState();
    void publishReady(bool ok, const std::string& key, int loopState);
    vtkPolyData* targetMesh(std::string& layerKey) const;
    void showMarker(int slot, const std::array<double, 3>& point);
    void removeMarkers();
    void render();
    template <typename E, typename F> void on(F handler);

    TrimLineToolContext context_;
    std::vector<std::uint64_t> subscriptions_;
    bool active_ = false;
    std::unique_ptr<ITrimLineStrategy> strategy_;
    bool loopHandedOver_ = false;
    std::vector<std::array<double, 3>> references_;
    int pendingPick_ = -1;
    int savedInteractionMode_ = 0;
    std::vector<vtkSmartPointer<vtkActor>> markers_;
    vtkSmartPointer<vtkRenderer> markerRenderer_;
};
