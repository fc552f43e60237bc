#pragma once

#include "core/ICommand.h"

#include <functional>
#include <string>

/// A command whose heavy part runs on a worker thread.
///
/// CommandManager::executeCommandAsync drives it in three phases:
///   prepare (main thread) -> run (pool thread) -> finish (main thread),
/// while the history is locked. Handed to CommandManager::executeCommand (or
/// run without a Qt application) it takes the synchronous path of execute().
class IBackgroundCommand : public ICommand {
public:
    /// Installed by the command manager just before `run` starts; calling it
    /// (from any thread) publishes BackgroundTaskProgressEvent with the value.
    /// Empty until then: check before calling.
    std::function<void(int)> progressCallback;

    /// Synchronous path: prepare; when it returned true, run on the calling
    /// thread and return finish's result. False without calling run/finish
    /// when prepare refuses. An exception leaving run counts as a failed run:
    /// it is logged, finish is not called and false is returned.
    bool execute() override;

    /// Main thread: gathers and copies the inputs. False = nothing to do or refused.
    virtual bool prepare() = 0;
    /// Worker thread: the heavy work on the copied inputs. Must not touch the
    /// scene, widgets or the bus (progress goes through progressCallback).
    /// Throwing counts as failure.
    virtual void run() = 0;
    /// Main thread: applies the worker's result to the scene.
    virtual bool finish() = 0;
    /// Translated text for the busy overlay while the command runs; empty by default.
    virtual std::string taskLabel() const { return {}; }
};
