/*
 * Maps a display name to a set of flags through one else-if chain, so that a single branch runs
 * and no two flags can be set together.
 */
#include "workspaces/WorkspaceKind.h"

WorkspaceKind workspaceKindFromName(const QString& name)
{
    WorkspaceKind kind;
    // Stored before the chain, so an unrecognised name keeps its text and "Selection" stays
    // distinguishable from "Upper Extremity".
    kind.name = name;
    if (name == QLatin1String("Lower Extremity"))
        kind.lowerExtremity = true;
    else if (name == QLatin1String("Upper Extremity") || name == QLatin1String("Selection"))
        kind.upperExtremity = true;
    else if (name == QLatin1String("Head Socket Analyses"))
        kind.headAnalysis = true;
    else if (name == QLatin1String("Head Socket Design"))
        kind.headDesign = true;
    else if (name == QLatin1String("Splint"))
        kind.splint = true;
    else if (name == QLatin1String("AFO"))
        kind.afo = true;
    else if (name == QLatin1String("Insoles"))
        kind.insoles = true;
    else if (name == QLatin1String("Scoliosis"))
        kind.scoliosis = true;
    else
        kind.otherWorkspace = true;
    return kind;
}
