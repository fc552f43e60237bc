#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

class EventBus;
class IMeshModule;

namespace insoles {

/// The foot landmarks of the insole, AFO and trim-line tools, shared by the
/// tools of one workspace (the tool container owns it).
///
/// Landmarks are world points in millimetres under their names. A newly
/// loaded scan (DefaultMeshLoadedEvent) drops the landmarks of the previous
/// foot. The store keeps that one subscription on `bus` (which must outlive
/// it) and removes it in its destructor; without a bus it subscribes nothing.
/// The landmark placement and the foot pose come with the insole tools.
/// Main thread only.
class FootLandmarkStore {
public:
    FootLandmarkStore(IMeshModule* meshModule, EventBus* bus);
    ~FootLandmarkStore();

    FootLandmarkStore(const FootLandmarkStore&) = delete;
    FootLandmarkStore& operator=(const FootLandmarkStore&) = delete;

    std::map<std::string, std::array<double, 3>> landmarks; ///< name -> world point, mm

private:
    IMeshModule* meshModule_ = nullptr;
    EventBus* bus_ = nullptr;
    std::uint64_t subscription_ = 0;
};

} // namespace insoles
