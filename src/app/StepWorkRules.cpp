/*
 * Derives the done marks of workspace steps from the undo history instead of storing them
 * separately. A table maps tool ids to matchers that recognise result commands by their C++ type.
 * The follow-up runs through the model's steps, asks the command manager whether each step's page
 * holds a match, and writes the combined answer back to the model. It runs once at installation
 * and again from the history-changed handler, so undo and redo need no code of their own here.
 */
#include "app/StepWorkRules.h"

#include "core/CommandManager.h"
#include "tools/alignment/AlignmentCommand.h"
#include "tools/alignment/BaselineAlignmentCommand.h"
#include "tools/alignment/RingAlignmentCommand.h"
#include "tools/alignment/RotateMeshCommand.h"
#include "tools/alignment/TranslateMeshCommand.h"
#include "tools/cranial/CranialSandStrokeCommand.h"
#include "tools/crop/CropCommands.h"
#include "tools/flange/FlangeHandler.h"
#include "tools/helmet/HelmetCommitTargetAsDefaultCommand.h"
#include "tools/helmet/HelmetInnerSurfaceApplyCommand.h"
#include "tools/helmet/HelmetZonesApplyCommand.h"
#include "tools/hsd/ApplyPatternCommand.h"
#include "tools/insoles/ApplyInsolesShellCommand.h"
#include "tools/insoles/ApplyMoldCommand.h"
#include "tools/insoles/InsolesArchFillCommand.h"
#include "tools/insoles/InsolesFootPoseCommand.h"
#include "tools/lowerextremity/AfoAlignCommand.h"
#include "tools/lowerextremity/ApplyAnchorExtensionCommand.h"
#include "tools/lowerextremity/ApplyLegEdgeCurlCommand.h"
#include "tools/lowerextremity/ApplyLimbLengtheningCommand.h"
#include "tools/lowerextremity/ToeCapApplyCommand.h"
#include "tools/region/RegionSelectMarkerCommands.h"
#include "tools/rings/ConstrictionCommand.h"
#include "tools/rings/RingCommand.h"
#include "tools/sculpt/ApplySculptedPolyDataCommand.h"
#include "tools/sculpt/SculptPaintCommand.h"
#include "tools/splint/FingerRotationDragCommand.h"
#include "tools/splint/SplintBridgeCommand.h"
#include "tools/splint/SplintFlareCommand.h"
#include "tools/splint/SplintGrowCommand.h"
#include "tools/splint/StrapSlotApplyCommand.h"
#include "tools/volume/ApplyVolumePolyDataCommand.h"
#include "workspaces/WorkspaceModel.h"

#include <QPointer>

#include <map>

namespace infrastructure::connections {

namespace {

using Matcher = std::function<bool(const ICommand&)>;

/// Accepts a command of any of the types `Results`.
template <typename... Results> Matcher resultOf()
{
    // The fold tries each listed type in turn and stops at the first hit. dynamic_cast also
    // accepts classes derived from a listed type, and it needs ICommand to be polymorphic.
    return
        [](const ICommand& command) { return (... || (dynamic_cast<const Results*>(&command) != nullptr)); };
}

/// The steps that wait for their result, by tool id. The same tool id names
/// the same result in every workspace that has it.
const std::map<QString, Matcher>& resultRules()
{
    // Built once, on the first call, and then shared by reference. Two tools may list the same
    // command type, as crop and palmar_cut do, because the caller looks for it on one step's page
    // at a time. A new tool whose result is undoable needs an entry here, or its step falls under
    // the visited rule.
    static const std::map<QString, Matcher> rules {
        // Alignment by rings, axes, the gizmo or the AFO's landmarks.
        {QStringLiteral("alignment"),
            resultOf<AlignmentCommand, RotateMeshCommand, TranslateMeshCommand, RingAlignmentCommand,
                BaselineAlignmentCommand, AfoAlignCommand>()},
        {QStringLiteral("insoles_align"), resultOf<InsolesFootPoseCommand>()},
        // The cut itself, not the loop markers placed before it.
        {QStringLiteral("crop"), resultOf<ApplyCroppedPolyDataCommand>()},
        {QStringLiteral("palmar_cut"), resultOf<ApplyCroppedPolyDataCommand>()},
        {QStringLiteral("region_selection"), resultOf<RegionSelectCloseLoopCommand>()},
        {QStringLiteral("flange"), resultOf<FlangeCommand>()},
        {QStringLiteral("ring"), resultOf<RingCommand, ConstrictionCommand>()},
        {QStringLiteral("sculpt"), resultOf<SculptPaintCommand, ApplySculptedPolyDataCommand>()},
        {QStringLiteral("volume"), resultOf<ApplyVolumePolyDataCommand>()},
        {QStringLiteral("finger_rotation"), resultOf<FingerRotationDragCommand>()},
        {QStringLiteral("splint_grow"), resultOf<SplintGrowCommand>()},
        {QStringLiteral("splint_flare"), resultOf<SplintFlareCommand>()},
        {QStringLiteral("splint_bridge"), resultOf<SplintBridgeCommand>()},
        {QStringLiteral("strap_slot"), resultOf<StrapSlotApplyCommand>()},
        {QStringLiteral("hsd_hole"), resultOf<ApplyPatternCommand>()},
        {QStringLiteral("hsd_lid"), resultOf<ApplyPatternCommand>()},
        {QStringLiteral("hsd_cranial"),
            resultOf<CranialSandStrokeCommand, HelmetCommitTargetAsDefaultCommand,
                HelmetInnerSurfaceApplyCommand, HelmetZonesApplyCommand>()},
        {QStringLiteral("insoles_arch_fill"), resultOf<InsolesArchFillCommand>()},
        {QStringLiteral("toe_cap"), resultOf<ToeCapApplyCommand>()},
        {QStringLiteral("insoles_shell"), resultOf<ApplyInsolesShellCommand>()},
        {QStringLiteral("mold"), resultOf<ApplyMoldCommand>()},
        {QStringLiteral("limb_lengthening"), resultOf<ApplyLimbLengtheningCommand>()},
        {QStringLiteral("leg_edge_curl"), resultOf<ApplyLegEdgeCurlCommand>()},
        {QStringLiteral("anchor_extension"), resultOf<ApplyAnchorExtensionCommand>()},
    };
    return rules;
}

} // namespace

Matcher stepResultMatcher(const QString& key)
{
    const auto& rules = resultRules();
    const auto found = rules.find(key);
    // The empty function tests as false, which is how the caller recognises a step without a rule;
    // calling it would throw std::bad_function_call.
    return found == rules.end() ? Matcher() : found->second;
}

void followStepResults(WorkspaceModel* model, CommandManager* commands)
{
    if (!model || !commands)
        return;
    // The model is held weakly because the handler can outlive it, and the test inside then turns
    // a history change into a no-op. The command manager is captured as a plain pointer, so it
    // must be alive whenever this runs.
    const auto update = [model = QPointer<WorkspaceModel>(model), commands] {
        if (!model)
            return;
        // Marks are kept by key: a tool id on two steps is done only when both are.
        const QStringList keys = model->stepKeys();
        // A new key starts as false, and each of its steps can only turn it true. With the keys
        // crop, sculpt, crop and a cut on page 0 alone, crop gets false from step 0 and true from
        // step 2, so it stays unfinished.
        std::map<QString, bool> unfinished;
        // The loop index serves as both the position in the key list and the history page, so the
        // order of stepKeys() must match the page numbers.
        for (int step = 0; step < keys.size(); ++step) {
            if (const Matcher matches = stepResultMatcher(keys.at(step)))
                unfinished[keys.at(step)] |= !commands->pageHolds(step, matches);
        }
        // Written after the loop so that the model gets one final value per key; setting it inside
        // would let the last step with a repeated key overrule the earlier ones. Steps without a
        // matcher never enter the map, so their marks stay untouched.
        for (const auto& [key, open] : unfinished)
            model->setStepUnfinished(key, open);
    };
    // The first run sets the marks from what the history already holds, since the handler reacts
    // only to later changes.
    update();
    commands->setHistoryChangedHandler(update);
}

} // namespace infrastructure::connections
