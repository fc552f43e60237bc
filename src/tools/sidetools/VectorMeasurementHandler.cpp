/*
 * Turns the integer arrays in a mesh's field data into region and pair tables and keeps the result
 * of the last load. A load event leads to a scene lookup by mesh key, and a mesh with polydata
 * then has its arrays read into a fresh set of tables. The active flag is not consulted, so tables
 * also change while the tool is inactive.
 */
#include "tools/sidetools/VectorMeasurementHandler.h"

#include "core/EventBus.h"
#include "scene/MeshLookup.h"
#include "tools/sculpt/SculptEvents.h"

#include <vtkFieldData.h>
#include <vtkIntArray.h>
#include <vtkPolyData.h>

#include <string>

namespace {

/// The array as integer values when it is a vtkIntArray with at least `minTuples` tuples.
vtkIntArray* qualifyingArray(vtkAbstractArray* array, vtkIdType minTuples)
{
    auto* ints = vtkIntArray::SafeDownCast(array);
    if (!ints || ints->GetNumberOfComponents() < 1)
        return nullptr;
    // Counts tuples, not values: one tuple of four components gives 4 / 4 = 1 and fails a minimum
    // of 4, while four single-component tuples pass.
    const vtkIdType tuples = ints->GetNumberOfValues() / ints->GetNumberOfComponents();
    return tuples >= minTuples ? ints : nullptr;
}

bool startsWith(const char* name, const std::string& prefix)
{
    // An array may have no name, so null is tested before the string is built.
    return name && std::string(name).rfind(prefix, 0) == 0;
}

vtkIdType tupleCount(vtkIntArray* array)
{
    return array->GetNumberOfValues() / array->GetNumberOfComponents();
}

} // namespace

VectorMeasurementTables readVectorMeasurementTables(vtkPolyData* polyData)
{
    VectorMeasurementTables tables;
    vtkFieldData* fields = polyData ? polyData->GetFieldData() : nullptr;
    if (!fields || fields->GetNumberOfArrays() < 1)
        return tables;
    // Only the presence of the count array matters; its value is not read, and the regions found
    // by name decide how many there are.
    if (qualifyingArray(fields->GetAbstractArray("RegionCount"), 1)) {
        for (int i = 0; i < fields->GetNumberOfArrays(); ++i) {
            vtkAbstractArray* candidate = fields->GetAbstractArray(i);
            if (!candidate || !startsWith(candidate->GetName(), "RegionMeta_"))
                continue;
            vtkIntArray* meta = qualifyingArray(candidate, 4);
            if (!meta)
                continue;
            VectorRegion region;
            for (int k = 0; k < 4; ++k)
                region.meta[static_cast<std::size_t>(k)] = meta->GetValue(k);
            // The region id links the two arrays: a first value of 7 looks up "RegionVertexIds_7".
            // Without a qualifying id array the region is still kept, with no vertex ids.
            const std::string idsName = "RegionVertexIds_" + std::to_string(region.meta[0]);
            if (vtkIntArray* ids = qualifyingArray(fields->GetAbstractArray(idsName.c_str()), 1)) {
                const vtkIdType n = tupleCount(ids);
                region.vertexIds.reserve(static_cast<std::size_t>(n));
                for (vtkIdType k = 0; k < n; ++k)
                    region.vertexIds.push_back(static_cast<std::int64_t>(ids->GetValue(k)));
            }
            tables.regions.push_back(std::move(region));
        }
    }
    if (qualifyingArray(fields->GetAbstractArray("PairCount"), 1)) {
        for (int i = 0; i < fields->GetNumberOfArrays(); ++i) {
            vtkAbstractArray* candidate = fields->GetAbstractArray(i);
            // The underscore keeps "PairCount" itself from matching.
            if (!candidate || !startsWith(candidate->GetName(), "Pair_"))
                continue;
            if (vtkIntArray* values = qualifyingArray(candidate, 3))
                tables.pairs.push_back({{values->GetValue(0), values->GetValue(1), values->GetValue(2)}});
        }
    }
    return tables;
}

VectorMeasurementHandler::VectorMeasurementHandler(EventBus* busIn, IMeshModule* meshModuleIn)
    : bus(busIn)
    , meshModule(meshModuleIn)
{
}

void VectorMeasurementHandler::registerEvents()
{
    if (!bus)
        return;
    // The callback captures this handler, which must outlive the subscription.
    bus->subscribe<UEFileLoadedEvent>([this](UEFileLoadedEvent& e) { onSocketLoaded(e.meshKey); });
}

void VectorMeasurementHandler::onSocketLoaded(const std::string& meshName)
{
    Mesh* mesh = scene::findMesh(meshModule, meshName);
    if (!mesh || !mesh->polyData)
        return;
    // Replaces both tables together, so a mesh without these arrays leaves them empty.
    tables = readVectorMeasurementTables(mesh->polyData);
}
