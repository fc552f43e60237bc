/*
 * Translates between string step keys and the step positions of the workspace's model. The lookups
 * by key go through indexOf, which matches a key's place in toolIds() to the model step of the
 * same position, so both must share one order. The QPointer turns null when the window is
 * destroyed, hence the check before each use.
 */
#include "tutorial/WorkspaceTemplateController.h"

#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QRegularExpression>

namespace ortivex::tutorial {

WorkspaceTemplateController::WorkspaceTemplateController(WorkspaceTemplate* workspace)
    : workspace_(workspace)
{
}

std::string WorkspaceTemplateController::currentWorkspaceKey() const
{
    return workspace_ ? workspace_->workspaceKey().toStdString() : std::string();
}

int WorkspaceTemplateController::indexOf(const std::string& key) const
{
    WorkspaceModel* model = workspace_ ? workspace_->workspaceModel() : nullptr;
    if (!model)
        return -1;
    const QStringList keys = workspace_->toolIds();
    const QString wanted = QString::fromStdString(key);
    for (int i = 0; i < model->stepCount(); ++i) {
        // value(i) gives an empty string past the end, so a list shorter than stepCount() causes
        // no out-of-range read.
        if (keys.value(i) == wanted)
            return i;
    }
    return -1;
}

bool WorkspaceTemplateController::gotoWorkflowStep(const std::string& key)
{
    const int index = indexOf(key);
    if (index < 0)
        return false;
    // A found index implies that window and model exist, so neither is checked again.
    WorkspaceModel* model = workspace_->workspaceModel();
    if (model->currentStep() != index)
        model->gotoStep(index);
    // Read back from the model, so a step change that did not happen returns false.
    return model->currentStep() == index;
}

std::string WorkspaceTemplateController::currentWorkflowStepKey() const
{
    WorkspaceModel* model = workspace_ ? workspace_->workspaceModel() : nullptr;
    if (!model || model->currentStep() < 0 || model->currentStep() >= model->stepCount())
        return {};
    return model->currentStepKey().toStdString();
}

bool WorkspaceTemplateController::hasWorkflowStep(const std::string& key) const
{
    return indexOf(key) >= 0;
}

std::string WorkspaceTemplateController::prerequisiteFor(const std::string& key) const
{
    return workspace_ ? workspace_->stepPrerequisite(QString::fromStdString(key)).toStdString()
                      : std::string();
}

std::string WorkspaceTemplateController::workflowStepTitle(const std::string& key) const
{
    const int index = indexOf(key);
    if (index < 0)
        return key;
    // "3. Align" becomes "Align"; "3D view" stays, as the dot is required.
    static const QRegularExpression numbering(QStringLiteral("^\\s*\\d+\\.\\s*"));
    QString name = workspace_->workspaceModel()->stepNames().value(index);
    name.remove(numbering);
    return name.isEmpty() ? key : name.toStdString();
}

} // namespace ortivex::tutorial
