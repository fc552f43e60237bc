#pragma once

#include "core/ICommand.h"
#include "tools/common/DefaultMeshSurfaceSwap.h"
#include "tools/insoles/IInsolesShellCreatorService.h"

#include <functional>
#include <string>

class IMeshModule;
namespace ortivex {
class ISceneView;
}

/// Builds the insole shell from the foot scan through the shell service and
/// shows it as a second mesh (`shellName`) beside the scan (`sourceName`),
/// replacing an earlier shell (a copy is stored; the earlier actor leaves the
/// view, the new one is shown, then a render). Undo brings the earlier shell
/// back, or removes the shell when there was none; redo puts the shell the
/// undo took away back.
///
/// A build that fails (no source mesh or polydata, or a service answering
/// null or a point-less polydata) changes nothing, calls onFinished(false)
/// and is not recorded (recordsInHistory answers whether the last execute
/// created a shell). onFinished is called once per execute, also when an
/// exception leaves execute (with false, before the exception goes on).
///
/// Ownership: owns its mesh copies; module, view and service are not owned
/// and must outlive the command. Main thread only; the service runs inside
/// execute.
class ApplyInsolesShellCommand : public ICommand {
public:
    ApplyInsolesShellCommand(IMeshModule* meshModule, ortivex::ISceneView* view,
        const IInsolesShellCreatorService* shellService, InsolesShellParameters parameters,
        std::string sourceName, std::string shellName);
    ~ApplyInsolesShellCommand() override;

    bool execute() override;
    void undo() override;
    void redo() override;
    bool recordsInHistory() const override { return succeeded; }

    /// Told after every execute whether it created a shell; set by the creator.
    std::function<void(bool)> onFinished;

private:
    bool buildShell();

    IMeshModule* meshModule;
    ortivex::ISceneView* view;
    const IInsolesShellCreatorService* shellService;
    InsolesShellParameters parameters;
    std::string sourceName;
    std::string shellName;
    bool succeeded = false;
    DefaultMeshSurfaceHistory history; ///< the shell entry before execute and at the last undo
};
