#pragma once

#include "core/EventBus.h"
#include "tools/common/ToolJob.h"

#include <vtkSmartPointer.h>

#include <functional>
#include <memory>
#include <string>

class ICommand;
struct SplintToolContext;
class vtkPolyData;

namespace splint {

/// What one whole-mesh apply of a splint tool (grow, edge flare) tells its
/// user and how its result enters the history. Texts are translation keys
/// with the tool's title (`toolTitleKey`) as %1.
struct SplintApplySteps {
    const char* toolTitleKey = "";
    const char* progressKey = ""; ///< takes the percent as %1; 100 is the success text
    /// Non-empty: the apply ends with this text after the mesh check (nothing to do).
    std::string blockedMessage;
    std::function<void()> started;
    std::function<void(int percent, const std::string& text)> progress;
    std::function<void(bool success, const std::string& message)> finished;
    /// The undoable command that installs `result` over `before`; main thread.
    std::function<std::unique_ptr<ICommand>(
        vtkSmartPointer<vtkPolyData> before, vtkSmartPointer<vtkPolyData> result, double unitFactor)>
        command;
};

/// The geometry of an apply, run on the worker on its own snapshot: the new
/// surface, or null with `*errorKey` set when the kernel refused the model.
using SplintApplyWork = std::function<vtkSmartPointer<vtkPolyData>(
    vtkPolyData* snapshot, double unitFactor, std::string* errorKey)>;

/// Starts one apply of the "default" mesh of `context` on `runner`: checks
/// the mesh, `blockedMessage` and the splint input checks (a refused model is
/// named in the finished text), says started, runs `work` on a deep copy with
/// progress 10 and 90 and, back on the main thread, executes the command
/// unless the mesh moved on. Every accepted request ends in exactly one
/// `finished`: success with the 100 % text, or failure (no mesh, refused,
/// failed, stale, cancelled, locked history, a command that did not record),
/// leaving scene and history as they were. A request while `runner` runs is
/// dropped without a call. Main thread; `steps` may capture the handler (it
/// runs only while the runner lives).
void startSplintApply(
    ToolJobRunner& runner, const SplintToolContext* context, SplintApplySteps steps, SplintApplyWork work);

/// Fills the started, progress and finished steps with publishing
/// `Started {}`, `Progress {percent, text}` and `Finished {success, message}`
/// on `bus` (nothing without a bus).
template <class Started, class Progress, class Finished>
void publishApplySteps(EventBus* bus, SplintApplySteps& steps)
{
    steps.started = [bus] {
        if (bus)
            bus->publish(Started {});
    };
    steps.progress = [bus](int percent, const std::string& text) {
        if (bus)
            bus->publish(Progress {percent, text});
    };
    steps.finished = [bus](bool success, const std::string& message) {
        if (bus)
            bus->publish(Finished {success, message});
    };
}

/// The status key (the tool's title as %1) of a job that handed back
/// nothing: status_cancelled_fmt, status_stale_fmt or status_failed_fmt.
const char* stoppedStatusKey(ToolJobEnd end);

/// The runner's services for a splint tool: the context's dispatcher and
/// history, no gate (none of the splint tools shares one).
ToolJobServices splintJobServices(const SplintToolContext* context);

} // namespace splint
