#pragma once

#include <QString>

/// Which family of workspace is open, derived from its display name.
/// Exactly one flag is set (see workspaceKindFromName); `otherWorkspace`
/// stands for every unrecognised name and gets every tool and connector.
struct WorkspaceKind {
    bool otherWorkspace = false;
    bool lowerExtremity = false;
    bool upperExtremity = false; ///< "Upper Extremity" and "Selection"
    bool headAnalysis = false;   ///< "Head Socket Analyses"
    bool headDesign = false;     ///< "Head Socket Design"
    bool splint = false;
    bool afo = false;
    bool insoles = false;
    bool scoliosis = false;
    QString name;
};

/// The kind of a workspace name, compared exactly (case-sensitive): "Lower
/// Extremity", "Upper Extremity" or "Selection", "Head Socket Analyses",
/// "Head Socket Design", "Splint", "AFO", "Insoles", "Scoliosis"; anything
/// else, the empty name included, sets `otherWorkspace`. `name` is the input.
WorkspaceKind workspaceKindFromName(const QString& name);
