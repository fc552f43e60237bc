#pragma once

#include "tutorial/StepActivator.h"

#include <QPointer>

class WorkspaceTemplate;

namespace ortivex::tutorial {

/// The tutorial engine's view of one workspace window: its key, its workflow
/// steps (by tool id, compared exactly) and step changes through its model.
/// Once the window is gone every answer is empty, false or "no step".
/// Main thread only.
class WorkspaceTemplateController : public ITutorialWorkspaceController {
public:
    explicit WorkspaceTemplateController(WorkspaceTemplate* workspace);

    std::string currentWorkspaceKey() const override;
    /// True when the step is current afterwards (also when it already was).
    bool gotoWorkflowStep(const std::string& key) override;
    std::string currentWorkflowStepKey() const override;
    bool hasWorkflowStep(const std::string& key) const override;
    std::string prerequisiteFor(const std::string& key) const override;
    /// The step's name without a leading "N. " numbering; the key when the name is empty.
    std::string workflowStepTitle(const std::string& key) const override;

private:
    /// Position of the step among the model's steps; -1 when unknown or the window is gone.
    int indexOf(const std::string& key) const;

    QPointer<WorkspaceTemplate> workspace_;
};

} // namespace ortivex::tutorial
