/*
 * Turns a measurement request from the bus into a suggested deformity group, worked out from two
 * cranial indices of the default mesh. Both the path without a mesh and the measured one publish a
 * prediction event, so the requester is answered either way.
 */
#include "tools/hsd/HsdDeformityHandler.h"

#include "core/EventBus.h"
#include "core/HsdDeformityEvents.h"
#include "scene/Mesh.h"
#include "scene/MeshLookup.h"
#include "tools/headanalysis/CranialIndices.h"

std::int32_t suggestedDeformityGroup(double cvai, double cephalicIndex)
{
    // The two findings add up without overlap: CVAI 4.0 with index 92 gives 1 + 2 = 3, while CVAI
    // 3.4 with index 75 gives 0, as 75 itself adds nothing.
    std::int32_t group = 0;
    if (cvai >= 3.5)
        group += 1;
    if (cephalicIndex >= 90.0 || cephalicIndex < 75.0)
        group += 2;
    return group;
}

HsdDeformityHandler::HsdDeformityHandler(const HsdDeformityDependencies& deps)
    : deps_(deps)
{
}

void HsdDeformityHandler::registerEvents()
{
    if (!deps_.eventBus)
        return;
    deps_.eventBus->subscribe<HsdDeformityMeasureRequestedEvent>(
        [this](HsdDeformityMeasureRequestedEvent&) { measure(); });
    // The only receiver of the selection: the choice is the panel's own.
    deps_.eventBus->subscribe<HsdDeformityGroupSelectedEvent>([](HsdDeformityGroupSelectedEvent&) {});
}

void HsdDeformityHandler::measure()
{
    if (!deps_.eventBus)
        return;
    Mesh* mesh = scene::defaultMesh(deps_.meshModule);
    if (!mesh || !mesh->polyData) {
        deps_.eventBus->publish(HsdDeformityPredictionReadyEvent {0.0, 0.0, 0, false});
        return;
    }
    // Validity is tested before grouping, because an index of 0 would count as below 75 and
    // suggest group 2.
    const CranialIndices indices = computeCranialIndices(mesh->polyData);
    const std::int32_t group
        = indices.valid ? suggestedDeformityGroup(indices.cvaiPercent, indices.cephalicIndex) : 0;
    deps_.eventBus->publish(
        HsdDeformityPredictionReadyEvent {indices.cvaiPercent, indices.cephalicIndex, group, indices.valid});
}
