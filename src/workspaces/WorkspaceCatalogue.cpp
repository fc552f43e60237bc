/*
 * Turns a workspace's display name into its window and into the facts of its training case. Window
 * creation is a chain of comparisons, while the training functions share one table lookup, so a
 * new workspace may need an entry in both. The two are independent: "Selection" has a window but
 * no training row.
 */
#include "workspaces/WorkspaceCatalogue.h"

#include "workspaces/AFOWorkspace.h"
#include "workspaces/HSDWorkspace.h"
#include "workspaces/InsolesWorkspace.h"
#include "workspaces/LEWorkspace.h"
#include "workspaces/RURWorkspace.h"
#include "workspaces/ScoliosisWorkspace.h"
#include "workspaces/SplintWorkspace.h"
#include "workspaces/UESelectionWorkspace.h"
#include "workspaces/UEWorkspace.h"

#include <QFile>

namespace {

// The first column must match the names used by createWorkspace to the letter, or the row is not
// found. An empty sampleKind means that the case sets none.
constexpr TrainingCaseInfo kTrainingCases[] = {
    {"Head Socket Analyses", "rur.sample.head", "head_scan", "rur-first-case-flow", true},
    {"Head Socket Design", "rur.sample.head", "head_scan", "hsd-first-case-flow", true},
    {"Splint", "splint.sample.hand", "", "splint-first-case-flow", true},
    {"Lower Extremity", "le.sample.leg", "", "le-3d-first-case-flow", true},
    {"Upper Extremity", "ue.sample.arm", "", "ue-first-case-flow", true},
    {"AFO", "afo.sample.foot", "", "afo-3d-first-case-flow", false},
    {"Insoles", "insoles.sample.foot", "", "insoles-first-case-flow", true},
    {"Scoliosis", "scoliosis.sample.torso", "", "scoliosis-first-case-flow", true},
};

// Returns a pointer into the constant table, valid for the whole run, or null when no row matches.
// Callers must test it before reading a field.
const TrainingCaseInfo* trainingCase(const QString& workspaceName)
{
    for (const TrainingCaseInfo& row : kTrainingCases) {
        if (workspaceName == QLatin1String(row.workspaceName))
            return &row;
    }
    return nullptr;
}

} // namespace

WorkspaceTemplate* createWorkspace(const QString& name, QWidget* parent, const QString& variant)
{
    if (name == QLatin1String("Selection"))
        return new UESelectionWorkspace(parent);
    if (name == QLatin1String("AFO"))
        return new AFOWorkspace(parent, variant);
    if (name == QLatin1String("Head Socket Analyses"))
        return new RURWorkspace(parent);
    if (name == QLatin1String("Head Socket Design"))
        return new HSDWorkspace(parent);
    if (name == QLatin1String("Insoles"))
        return new InsolesWorkspace(parent);
    if (name == QLatin1String("Lower Extremity"))
        return new LEWorkspace(parent, variant);
    if (name == QLatin1String("Scoliosis"))
        return new ScoliosisWorkspace(parent, variant);
    if (name == QLatin1String("Splint"))
        return new SplintWorkspace(parent);
    if (name == QLatin1String("Upper Extremity"))
        return new UEWorkspace(parent);
    return nullptr;
}

QString trainingSampleId(const QString& workspaceName)
{
    // Availability is not considered here: "AFO" still gives "afo.sample.foot" although its row is
    // marked unavailable.
    const TrainingCaseInfo* row = trainingCase(workspaceName);
    return row ? QString::fromLatin1(row->sampleId) : QString();
}

QString trainingSampleKind(const QString& workspaceName)
{
    const TrainingCaseInfo* row = trainingCase(workspaceName);
    return row ? QString::fromLatin1(row->sampleKind) : QString();
}

bool trainingCaseAvailable(const QString& workspaceName)
{
    // The flag is tested before the resource, so "AFO" is refused even if its flow file exists.
    // For "Splint" the path tested is ":/src/resources/tutorial/splint-first-case-flow.json".
    const TrainingCaseInfo* row = trainingCase(workspaceName);
    if (!row || !row->available)
        return false;
    return QFile::exists(QStringLiteral(":/src/resources/tutorial/%1.json").arg(QLatin1String(row->firstCaseFlowId)));
}
