#include "workspaces/WorkspaceModel.h"

WorkspaceModel::WorkspaceModel(QObject* parent)
    : QObject(parent)
{
}

QString WorkspaceModel::currentStepKey() const
{
    return m_currentStep >= 0 && m_currentStep < m_stepKeys.size() ? m_stepKeys.at(m_currentStep) : QString();
}

void WorkspaceModel::setDarkMode(bool enabled)
{
    if (enabled == m_darkMode)
        return;
    m_darkMode = enabled;
    Q_EMIT darkModeChanged();
}

void WorkspaceModel::setWorkspaceName(const QString& name)
{
    if (name == m_workspaceName)
        return;
    m_workspaceName = name;
    Q_EMIT workspaceNameChanged();
}

void WorkspaceModel::setStepNames(const QStringList& names)
{
    if (names == m_stepNames)
        return;
    m_stepNames = names;
    Q_EMIT stepNamesChanged();
    Q_EMIT stepCountChanged();
    Q_EMIT canGoNavChanged();
    if (m_currentStep != 0 && !names.isEmpty() && m_currentStep >= names.size())
        changeStep(0);
}

void WorkspaceModel::setStepDescriptions(const QStringList& descriptions)
{
    if (descriptions == m_stepDescriptions)
        return;
    m_stepDescriptions = descriptions;
    Q_EMIT stepDescriptionsChanged();
}

void WorkspaceModel::nextStep()
{
    if (m_currentStep < stepCount() - 1)
        changeStep(m_currentStep + 1);
}

void WorkspaceModel::requestNext()
{
    if (nextHandler)
        nextHandler();
    else
        nextStep();
}

void WorkspaceModel::prevStep()
{
    if (m_currentStep > 0)
        changeStep(m_currentStep - 1);
}

void WorkspaceModel::gotoStep(int step)
{
    if (step >= 0 && step < stepCount() && step != m_currentStep)
        changeStep(step);
}

bool WorkspaceModel::canGoPrev() const
{
    return m_currentStep > 0;
}

bool WorkspaceModel::canGoNext() const
{
    return m_currentStep < stepCount() - 1;
}

void WorkspaceModel::resetToFirstStep()
{
    if (stepCount() > 0 && m_currentStep != 0)
        changeStep(0);
}

void WorkspaceModel::requestHelp()
{
    Q_EMIT helpRequested();
}

void WorkspaceModel::requestUndo()
{
    Q_EMIT undoRequested();
}

void WorkspaceModel::requestRedo()
{
    Q_EMIT redoRequested();
}

void WorkspaceModel::changeStep(int step)
{
    m_currentStep = step;
    Q_EMIT currentStepChanged();
    Q_EMIT stepChanged(step);
    Q_EMIT canGoNavChanged();
}
