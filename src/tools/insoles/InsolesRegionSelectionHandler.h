#pragma once

#include "core/ITool.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CommandManager;
class EventBus;
class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// What the region selection handler works with; pointers not owned, any may
/// be null (the handler then does nothing that needs it).
struct InsolesRegionSelectionContext {
    IMeshModule* meshModule = nullptr;
    ortivex::ISceneView* sceneView = nullptr;
    CommandManager* commands = nullptr;
    EventBus* bus = nullptr;
    /// Switches the viewport's interaction mode (29: clicks place region markers).
    std::function<void(int)> setInteractionMode;
};

/// One foot region and its marker in the mesh module's secondary marker handler.
struct FootRegion {
    std::string name;
    std::array<double, 3> position {0.0, 0.0, 0.0}; ///< where its marker was placed, mm
    int markerId = -1; ///< -1 when the region has no marker
};

/// The insole region selection step: the user picks "heel", "firstMetatarsal"
/// or "fifthMetatarsal", clicks the scan to drop the region's coloured marker
/// (an undo step; a repeated click replaces the region's marker), and "Apply
/// Selection" / "Invert" turns and moves the scan rigidly so that the markers'
/// plane is horizontal, the forefoot points along -y / +y and the markers'
/// mean height is 0. The alignment changes the scan in place, without a
/// history entry, and the markers move with it.
///
/// Subscriptions (subscribeToEvents) end with the handler. Main thread only.
class InsolesRegionSelectionHandler : public ITool {
public:
    explicit InsolesRegionSelectionHandler(InsolesRegionSelectionContext context);
    ~InsolesRegionSelectionHandler() override;

    InsolesRegionSelectionHandler(const InsolesRegionSelectionHandler&) = delete;
    InsolesRegionSelectionHandler& operator=(const InsolesRegionSelectionHandler&) = delete;

    void subscribeToEvents();

    void activate() override { active_ = true; }
    void deactivate() override { active_ = false; }
    void refresh() override { }
    bool isActive() const override { return active_; }

    /// Rigidly aligns the mesh `meshName` of `module` by the markers of
    /// "heel", "firstMetatarsal" and "fifthMetatarsal" in `regions` (their
    /// positions and the secondary marker handler's visuals move with it).
    /// False, with nothing changed, when the mesh or a marker is missing or
    /// the three markers are collinear.
    static bool alignByRegionMarkers(
        IMeshModule* module, std::vector<FootRegion>& regions, const std::string& meshName, bool reverse);

    void selectRegion(const std::string& regionId);
    void placeMarker(const std::array<double, 3>& point);
    void applySelection(bool reverse);

    const std::vector<FootRegion>& regions() const { return regions_; }
    const std::string& currentRegion() const { return currentRegion_; }

    /// Marker colour of a region (RGB 0..1); white for an unknown name.
    static std::array<double, 3> regionColour(const std::string& name);

private:
    InsolesRegionSelectionContext context_;
    bool active_ = false;
    std::vector<FootRegion> regions_;
    std::string currentRegion_;
    std::vector<std::uint64_t> subscriptions_;
};
