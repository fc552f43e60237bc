#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ITool.h"

class EventBus;
class IMeshModule;
class vtkPolyData;

/// One region of an upper-extremity socket file: its record (the first value
/// is the region id) and the mesh point ids it covers.
struct VectorRegion {
    std::array<std::int32_t, 4> meta {0, 0, 0, 0};
    std::vector<std::int64_t> vertexIds;
};

/// One pair record of a socket file.
struct VectorPair {
    std::array<std::int32_t, 3> values {0, 0, 0};
};

struct VectorMeasurementTables {
    std::vector<VectorRegion> regions; ///< field-data order
    std::vector<VectorPair> pairs; ///< field-data order
};

/// Reads the region and pair tables that an upper-extremity socket file
/// carries in the field data of its polydata ("RegionCount", "RegionMeta_…",
/// "RegionVertexIds_<id>", "PairCount", "Pair_…", all vtkIntArray). Regions
/// need "RegionCount" and pairs "PairCount"; arrays that are not integer
/// arrays or have too few values are skipped. Never null.
VectorMeasurementTables readVectorMeasurementTables(vtkPolyData* polyData);

/// Keeps the region and pair tables of the upper-extremity socket last loaded
/// as a scene mesh (tool 19). Draws and publishes nothing. An event naming a
/// mesh that is not in the scene, or one without polydata, keeps the tables.
/// The subscription ends when the workspace's subscriptions are cleared.
/// Main thread only.
class VectorMeasurementHandler : public ITool {
public:
    VectorMeasurementHandler(EventBus* bus, IMeshModule* meshModule);

    void activate() override { active = true; }
    void deactivate() override { active = false; }
    void refresh() override { }
    bool isActive() const override { return active; }

    /// Subscribes UEFileLoadedEvent (workspace lifetime).
    void registerEvents();
    /// Reads the tables of the scene mesh `meshName`.
    void onSocketLoaded(const std::string& meshName);

    const VectorMeasurementTables& measurementTables() const { return tables; }

private:
    EventBus* bus;
    IMeshModule* meshModule;
    VectorMeasurementTables tables;
    bool active = false;
};
