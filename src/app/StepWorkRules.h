#pragma once

#include <QString>

#include <functional>

class CommandManager;
class ICommand;
class WorkspaceModel;

namespace infrastructure::connections {

/// What makes a step of a workspace count as done on the step rails.
///
/// Steps that change the scan or build a part record their result as an
/// undoable command on their own page of the history (the page is the step's
/// index). Such a step is done while its page holds its own result: applying
/// it marks the step done, undoing it (or a new scan, which clears the
/// history) marks it unfinished again. Markers, landmarks, loops and side-tool
/// edits recorded on the page are not the step's result and do not count.
///
/// Every other step keeps the visited rule (done once passed): the import step,
/// the head alignment and the inner surface unwrap follow their own marks (the
/// scan in the scene, the applied alignment, the kept template), and the look,
/// measure and export steps (measure, slicer, photo capture, comparison,
/// validation, export, the scoliosis pages) have no result to wait for.
///
/// Returns the matcher of the results of the step with tool id `key`; empty
/// for a step under the visited rule.
std::function<bool(const ICommand&)> stepResultMatcher(const QString& key);

/// Marks every step of `model` that has a result matcher unfinished while its
/// page of `commands` holds no result, at once and after every change of the
/// history. Both must outlive the follow-up or drop it: the handler is
/// installed on `commands` (replacing an earlier one) and holds the model
/// weakly. Nothing when either is null. Main thread only.
void followStepResults(WorkspaceModel* model, CommandManager* commands);

} // namespace infrastructure::connections
