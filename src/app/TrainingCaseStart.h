#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class HeadCompareStepTool;
namespace ortivex::tutorial {
class ITutorialMediaStore;
}

namespace application {

/// What starting a training case needs from the application. Every member
/// may be empty; a missing piece makes the step that needs it do nothing.
struct TrainingCaseHost {
    /// The media store (the shared tutorial media store in the program).
    std::function<ortivex::tutorial::ITutorialMediaStore*()> store;
    /// Whether the open workspace's backend can take a mesh (workspace,
    /// viewport, file manager and tool container exist).
    std::function<bool()> backendReady;
    /// Loads a sample file into the open workspace under the patient key
    /// "training" with the given role.
    std::function<void(const std::string& path, const std::string& role)> loadSample;
    /// The open workspace's head comparison step panel, or null.
    std::function<HeadCompareStepTool*()> compareTool;
    /// Parent of the retry dialog and context of the timers (the shell
    /// window): when it is gone, pending timers are dropped.
    QPointer<QWidget> window;
    int retryIntervalMs = 50; ///< wait between checks of the backend
    int maxAttempts = 100; ///< checks of the backend before giving up
    int downloadTimeoutMs = 20000; ///< wait for a download before the retry dialog
};

/// Starts the training case of `workspaceName`: obtains its sample scan from
/// the media store (downloading it when not cached), waits for the backend
/// (at most maxAttempts checks, retryIntervalMs apart), records the sample as
/// the session's training file and loads it. "Head Socket Analyses" also
/// prepares the comparison sample. When the download does not arrive within
/// downloadTimeoutMs the user may retry or continue with an empty workspace;
/// a later download is then ignored. Nothing happens without a store, without
/// a sample for the workspace, or once training mode is off. Main thread.
void startTrainingCase(const TrainingCaseHost& host, const QString& workspaceName);

/// Applies the comparison sample now when it is cached, else once it becomes
/// available (no time-out, no dialog). Main thread.
void prepareTrainingCompareSample(const TrainingCaseHost& host);

/// Records the cached comparison sample ("rur.sample.compare") in the training
/// session and, when `compareTool` already holds a first scan, loads it into
/// the second slot. False without a cached sample or outside training mode.
bool applyTrainingCompareSample(
    ortivex::tutorial::ITutorialMediaStore* store, HeadCompareStepTool* compareTool = nullptr);

/// "[n1,...,n16]" with each number in the shortest form of up to 10
/// significant digits; empty unless there are exactly 16 numbers.
QString trainingAlignmentText(const std::vector<double>& alignment);

} // namespace application
