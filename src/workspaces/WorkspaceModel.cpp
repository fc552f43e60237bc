/*
 * Holds the state of a workspace's step sequence and announces changes by signals. User navigation
 * checks the range and the optional stepGate, then goes through changeStep, which records the
 * visit and moves the current step. Whether a step counts as done is derived on demand from the
 * visited list, the unfinished keys and the current position.
 */
#include "workspaces/WorkspaceModel.h"

#include <algorithm>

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

void WorkspaceModel::setTrainingCase(bool training)
{
    if (training == m_trainingCase)
        return;
    m_trainingCase = training;
    Q_EMIT trainingCaseChanged();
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
    // Translated names are the same steps; another number of steps is another visit.
    const bool otherSteps = names.size() != m_stepNames.size();
    m_stepNames = names;
    // Going from 5 names to 3 while on step 4 resets the visits to {0}; on step 2 they become {2}.
    if (otherSteps)
        markVisited(m_currentStep < names.size() ? m_currentStep : 0, true);
    Q_EMIT stepNamesChanged();
    Q_EMIT stepCountChanged();
    Q_EMIT canGoNavChanged();
    // An index past the new end falls back to step 0 without asking stepGate, after the name
    // signals have gone out. An empty list leaves the index alone.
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
    if (m_currentStep < stepCount() - 1 && mayEnter(m_currentStep + 1))
        changeStep(m_currentStep + 1);
}

void WorkspaceModel::requestNext()
{
    // An installed handler replaces the move entirely, so it must call nextStep() itself if the
    // step is to change.
    if (nextHandler)
        nextHandler();
    else
        nextStep();
}

void WorkspaceModel::prevStep()
{
    if (m_currentStep > 0 && mayEnter(m_currentStep - 1))
        changeStep(m_currentStep - 1);
}

void WorkspaceModel::gotoStep(int step)
{
    if (step >= 0 && step < stepCount() && step != m_currentStep && mayEnter(step))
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
    if (stepCount() > 0 && m_currentStep != 0) {
        // Visits are cleared first, so the changeStep that follows finds step 0 already recorded.
        // The gate is not consulted.
        markVisited(0, true);
        changeStep(0);
    } else {
        markVisited(m_currentStep, true);
    }
}

bool WorkspaceModel::mayEnter(int step) const
{
    return !stepGate || stepGate(m_currentStep, step);
}

bool WorkspaceModel::isStepDone(int step) const
{
    // With current step 3 and visits {0, 1, 3}, step 1 is done unless unfinished, step 2 was
    // skipped and step 3 is still current.
    return step >= 0 && step < m_currentStep && m_visitedSteps.contains(QVariant(step)) && !isUnfinished(step);
}

bool WorkspaceModel::isUnfinished(int step) const
{
    if (step < 0 || step >= m_stepKeys.size())
        return false;
    if (m_unfinishedKeys.contains(m_stepKeys.at(step)))
        return true;
    // Every step after an import that holds no scan worked on nothing.
    const qsizetype import = m_stepKeys.indexOf(QLatin1String("import"));
    return import >= 0 && step > import && m_unfinishedKeys.contains(QLatin1String("import"));
}

void WorkspaceModel::setStepUnfinished(const QString& key, bool unfinished)
{
    // This guard keeps each key in the list at most once and avoids a signal when nothing changes.
    if (m_unfinishedKeys.contains(key) == unfinished)
        return;
    if (unfinished)
        m_unfinishedKeys.append(key);
    else
        m_unfinishedKeys.removeAll(key);
    Q_EMIT unfinishedStepsChanged();
}

QVariantList WorkspaceModel::unfinishedSteps() const
{
    QVariantList steps;
    for (int i = 0; i < m_stepKeys.size(); ++i)
        if (isUnfinished(i))
            steps.append(i);
    return steps;
}

void WorkspaceModel::markVisited(int step, bool startOver)
{
    if (startOver) {
        const QVariantList fresh {step};
        if (fresh == m_visitedSteps)
            return;
        m_visitedSteps = fresh;
    } else {
        if (m_visitedSteps.contains(QVariant(step)))
            return;
        // Keeps the list in ascending order: adding 1 to {0, 3} gives {0, 1, 3}. The binary search
        // relies on that order.
        auto at = std::lower_bound(m_visitedSteps.begin(), m_visitedSteps.end(), step,
            [](const QVariant& v, int s) { return v.toInt() < s; });
        m_visitedSteps.insert(at, QVariant(step));
    }
    Q_EMIT visitedStepsChanged();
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
    // The visit is recorded before the index moves, so listeners of currentStepChanged already
    // find the new step among the visited ones.
    markVisited(step, false);
    m_currentStep = step;
    Q_EMIT currentStepChanged();
    Q_EMIT stepChanged(step);
    Q_EMIT canGoNavChanged();
}
