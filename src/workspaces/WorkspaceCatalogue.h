#pragma once

#include <QString>

class QWidget;
class WorkspaceTemplate;

/// Creates the workspace window for a display name, compared exactly
/// (case-sensitive): "Selection" (UESelectionWorkspace), "AFO", "Head Socket
/// Analyses", "Head Socket Design", "Insoles", "Lower Extremity",
/// "Scoliosis", "Splint", "Upper Extremity". `variant` ("cnc" or "3d", empty
/// for a training run) goes to the AFO, Lower Extremity and Scoliosis
/// windows only. Any other name gives null (the shell then stays as it is).
/// The caller owns the window. Main thread.
WorkspaceTemplate* createWorkspace(const QString& name, QWidget* parent, const QString& variant);

/// The training case of a workspace display name (exact), from a constant table.
struct TrainingCaseInfo {
    const char* workspaceName;
    const char* sampleId;
    const char* sampleKind;    ///< empty when the case sets none
    const char* firstCaseFlowId;
    bool available;
};

/// The sample scan id of the training case; empty without a row.
QString trainingSampleId(const QString& workspaceName);
/// The sample kind ("head_scan" for the head workspaces); empty without a row or kind.
QString trainingSampleKind(const QString& workspaceName);
/// A row exists, is marked available and the tutorial resource
/// ":/src/resources/tutorial/<first-case flow id>.json" exists.
bool trainingCaseAvailable(const QString& workspaceName);
