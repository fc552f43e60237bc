// Design edits, their history entries and the automatic design from a
// built-in or a clinic template. Main thread only.

#include "tools/scoliosis/ScoliosisHandler.h"

#include "core/CommandManager.h"
#include "core/EventBus.h"
#include "core/ICommand.h"
#include "scene/Lang.h"
#include "tools/scoliosis/geometry/BraceTemplates.h"
#include "tools/scoliosis/geometry/DesignFiles.h"
#include "tools/scoliosis/ScoliosisCommands.h"
#include "tools/scoliosis/ScoliosisEvents.h"

#include <QString>

#include <string_view>
#include <utility>

namespace scoliosis {

namespace {

constexpr int kDesignPage = 3;
constexpr std::string_view kUserTemplatePrefix = "user:";

/// The manufacturing choices a regenerated design keeps from the one before:
/// the perforation and emboss blocks, the appearance, the shell's material
/// and method.
void carryOverManufacturingChoices(const BraceDesign& from, BraceDesign& to)
{
    to.perforation = from.perforation;
    to.emboss = from.emboss;
    to.appearance = from.appearance;
    to.shell.material = from.shell.material;
    to.shell.method = from.shell.method;
}

} // namespace

bool ScoliosisHandler::editDesign(const BraceDesign& edited, bool commit)
{
    if (shellRunning_) {
        publishStatus(kDesignPage, false, trStd("scs_shell_already_running"));
        publishDesignChanged(); // the panel shows the unchanged design again
        return false;
    }
    if (!landmarksEstimated_ || !analysisReady_) {
        publishStatus(kDesignPage, false, trStd("scs_complete_align_analysis_first"));
        return false;
    }
    if (!(edited == design_)) {
        design_ = edited;
        design_.valid = true;
        requestMouldJob();
    }
    if (commit && !(design_ == committedDesign_) && context_ && context_->commands) {
        // The whole step since the last finished edit becomes one entry; the
        // command's execute reaches applyDesign, which finds nothing to do.
        const BraceDesign before = std::exchange(committedDesign_, design_);
        if (!context_->commands->executeCommand(makeDesignCommand(before, design_)))
            committedDesign_ = before; // refused: the next finished edit records the step
    }
    return true;
}

void ScoliosisHandler::applyDesign(const BraceDesign& applied)
{
    committedDesign_ = applied;
    if (applied == design_)
        return;
    // `valid` comes along: undoing the first design returns to no design.
    design_ = applied;
    requestMouldJob();
}

void ScoliosisHandler::autoDesign(const std::string& templateId)
{
    if (shellRunning_) {
        publishStatus(kDesignPage, false, trStd("scs_shell_already_running"));
        return;
    }
    if (!analysisReady_)
        runAnalysis();
    if (!analysisReady_) {
        publishStatus(kDesignPage, false,
            trStd(moreThanTrunk_ ? "scs_design_more_than_trunk" : "scs_complete_align_analysis_first"));
        return;
    }

    BraceDesign generated;
    if (std::string_view(templateId).starts_with(kUserTemplatePrefix)) {
        const QString name = QString::fromStdString(templateId.substr(kUserTemplatePrefix.size()));
        BraceDesign loaded;
        if (!loadUserTemplate(name, &loaded, nullptr)) {
            publishStatus(kDesignPage, false, Lang::tr("scs_template_load_failed").arg(name).toStdString());
            return;
        }
        // Clinic templates are stored mirrored to curves convex to the right.
        generated = adaptDesignToCurves(loaded, curves_);
        generated.templateId = templateId;
        generated.valid = true;
    } else {
        generated = generateTemplateDesign(templateId, curves_, clinical_);
        if (design_.valid)
            carryOverManufacturingChoices(design_, generated);
    }
    announceDesign_ = true;
    editDesign(generated, true);
}

void ScoliosisHandler::requestMouldJob()
{
    if (mouldRunning_)
        mouldRerun_ = true; // the running job's completion starts the next run
    else
        startMouldJob();
}

void ScoliosisHandler::publishDesignChanged()
{
    if (!context_ || !context_->bus)
        return;
    ScoliosisDesignChangedEvent event;
    event.design = design_;
    event.padHeights = padHeights_;
    event.strapLevels = strapLevels_;
    event.deepestPressureMm = rectified_.maxPressureMm;
    event.widestReliefMm = rectified_.maxReliefMm;
    event.holeCount = featureLayout_.holeCount;
    event.strapSlotCount = featureLayout_.strapSlotCount;
    event.openAreaRatio = openAreaRatio();
    event.designReady = rectifiedReady();
    event.shellStale = shellMesh_ && shellMesh_.GetPointer() == currentMesh() && !(shellDesign_ == design_);
    context_->bus->publish(std::move(event));
}

std::unique_ptr<ICommand> ScoliosisHandler::makeDesignCommand(
    const BraceDesign& before, const BraceDesign& after) const
{
    return std::make_unique<ScoliosisDesignCommand>(before, after);
}

} // namespace scoliosis
