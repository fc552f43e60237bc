#include "infrastructure/patients/PatientsManager.h"

#include <memory>

namespace domain {

void PatientsManager::getPatientDiseaseDisplayNamesBatch(
    const std::vector<std::string>& patientIds, StringListMapCallback callback)
{
    if (patientIds.empty()) {
        if (callback)
            callback({});
        return;
    }
    // One countdown for all lookups (duplicates counted); the last answer calls back.
    struct Batch {
        std::unordered_map<std::string, std::vector<std::string>> names;
        std::size_t remaining = 0;
        StringListMapCallback callback;
    };
    auto batch = std::make_shared<Batch>();
    batch->remaining = patientIds.size();
    batch->callback = std::move(callback);
    for (const std::string& id : patientIds) {
        getPatientDiseaseDisplayNames(id, [batch, id](const std::vector<std::string>& names) {
            if (!names.empty())
                batch->names[id] = names;
            if (--batch->remaining == 0 && batch->callback)
                batch->callback(batch->names);
        });
    }
}

} // namespace domain
