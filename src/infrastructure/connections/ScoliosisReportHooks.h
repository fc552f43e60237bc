#pragma once

// What the scoliosis binder needs of the areas above this one, installed by
// the program at start-up (tests install their own): the clinical report's
// PDF writer and the steps of a tutorial flow. Either may be left empty: then
// the report is refused as not available, and no tutorial step scrolls the
// scoliosis panel. Main thread only.

#include "ui/dialogs/CranialPatientDemographics.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace scoliosis {
struct ScoliosisReportData;
}

namespace infrastructure::connections {

/// One step of a tutorial flow as the scoliosis panel uses it: the step's id
/// and the "tutorialId" of the control it points at (empty: none). UTF-8.
struct ScoliosisTutorialStep {
    std::string stepId;
    std::string targetSelector;
};

struct ScoliosisReportHooks {
    /// Writes the clinical report of `data` (never null, ready) for `patient`
    /// as PDF at `path`, in the report language named by the interface
    /// language code `language` ("en", "tr", "it"). Synchronous, on the main
    /// thread; false with `*error` set on failure.
    std::function<bool(const std::shared_ptr<const scoliosis::ScoliosisReportData>& data,
        const CranialPatientDemographics& patient, const QString& language, const QString& path,
        QString* error)>
        writePdf;
    /// Every step of the tutorial flow `flowId` over all its chapters, in
    /// flow order; empty when the flow cannot be loaded.
    std::function<std::vector<ScoliosisTutorialStep>(const std::string& flowId)> listTutorialSteps;
};

/// The installed hooks (empty until installed).
ScoliosisReportHooks& scoliosisReportHooks();

} // namespace infrastructure::connections
