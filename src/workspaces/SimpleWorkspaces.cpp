/*
 * Defines six workspaces that differ from the shared template mainly in their step ids and
 * tutorial flow. Each constructor passes its list to setSteps, and the order of the ids is the
 * order of the steps. Two of the classes choose between a milling and a printing list by their
 * variant, and pick the tutorial by the same test.
 */
#include "workspaces/AFOWorkspace.h"
#include "workspaces/InsolesWorkspace.h"
#include "workspaces/LEWorkspace.h"
#include "workspaces/SplintWorkspace.h"
#include "workspaces/UESelectionWorkspace.h"
#include "workspaces/UEWorkspace.h"

// The workspaces that only install their step list and answer their descriptors.

UESelectionWorkspace::UESelectionWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps({"import", "region_selection", "export_vtp"});
}

UEWorkspace::UEWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps({"import", "alignment", "crop", "flange", "ring", "sculpt", "volume", "export"});
}

QString UEWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("ue-flow"));
}

SplintWorkspace::SplintWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    // Ids are shared between workspaces: finger_rotation is also an AFO step and hsd_hole also a
    // helmet step, so renaming one means changing every list that holds it.
    setSteps({"import", "finger_rotation", "crop", "palmar_cut", "sculpt", "splint_grow", "splint_flare",
              "splint_bridge", "strap_slot", "hsd_hole", "volume", "export"});
}

QString SplintWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("splint-flow"));
}

InsolesWorkspace::InsolesWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps({"import", "insoles_align", "insoles_measure", "insoles_arch_fill", "toe_cap", "crop", "sculpt",
              "insoles_shell", "export"});
}

QString InsolesWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("insoles-flow"));
}

AFOWorkspace::AFOWorkspace(QWidget* parent, const QString& variantIn)
    : WorkspaceTemplate(parent)
    , variant(variantIn)
{
    // The list is installed in the body because variant does not exist yet while the base
    // constructor runs.
    setSteps(stepsFor(variant));
}

QByteArray AFOWorkspace::stepNameKey(const QString& toolId) const
{
    // Only the displayed name changes; the tool id stays finger_rotation, so lookups by id work as
    // in the splint workspace.
    if (toolId == QLatin1String("finger_rotation"))
        return "tool_afo_segment_rotation";
    return WorkspaceTemplate::stepNameKey(toolId);
}

QStringList AFOWorkspace::stepsFor(const QString& variant)
{
    // The variants differ in order as well as length: index 3 is crop in the milling list but
    // finger_rotation in the printing list. Find a step by its id, not by a fixed index.
    if (variant == QLatin1String("cnc"))
        return {"import", "alignment", "finger_rotation", "crop", "sculpt", "splint_grow", "toe_cap", "mold",
                "export"};
    return {"import", "alignment", "sculpt", "finger_rotation", "toe_cap", "crop", "splint_grow", "splint_flare",
            "strap_slot", "hsd_hole", "volume", "export"};
}

QString AFOWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(isCncVariant() ? QStringLiteral("afo-cnc-flow") : QStringLiteral("afo-3d-flow"));
}

LEWorkspace::LEWorkspace(QWidget* parent, const QString& variantIn)
    : WorkspaceTemplate(parent)
    , variant(variantIn)
{
    setSteps(stepsFor(variant));
}

QStringList LEWorkspace::stepsFor(const QString& variant)
{
    // Both lists share their first five steps, import to ring, and part at index 5: splint_grow
    // for milling, crop for printing. The comparison must match the one in isCncVariant, or the
    // tutorial would describe the other list.
    if (variant == QLatin1String("cnc"))
        return {"import", "alignment", "limb_lengthening", "sculpt", "ring", "splint_grow", "mold", "export"};
    return {"import", "alignment", "limb_lengthening", "sculpt", "ring", "crop", "leg_edge_curl", "splint_grow",
            "anchor_extension", "volume", "export"};
}

QString LEWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(isCncVariant() ? QStringLiteral("le-cnc-flow") : QStringLiteral("le-3d-flow"));
}
