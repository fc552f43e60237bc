#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>

/// The step model of one workspace window: its QML contract.
///
/// Holds the steps of the workspace (tool ids, display names, descriptions),
/// the current step and the dark-mode flag. Everything that changes the step
/// goes through it: the viewport chrome's step rail, the template's toolbar
/// and the Back/Next buttons call gotoStep, prevStep and nextStep, and the
/// workspace window reacts to currentStepChanged.
///
/// Every accepted step change emits, in this order, visitedStepsChanged() when
/// the step is visited for the first time, currentStepChanged(),
/// stepChanged(step) and canGoNavChanged(); rejected changes emit nothing.
/// The step count is the number of step names (not of step keys).
///
/// Ownership: a child of its workspace window. Threading: main thread.
class WorkspaceModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int currentStep READ currentStep WRITE gotoStep NOTIFY currentStepChanged)
    Q_PROPERTY(QString currentStepKey READ currentStepKey NOTIFY currentStepChanged)
    Q_PROPERTY(QStringList stepNames READ stepNames NOTIFY stepNamesChanged)
    Q_PROPERTY(QStringList stepDescriptions READ stepDescriptions NOTIFY stepDescriptionsChanged)
    Q_PROPERTY(int stepCount READ stepCount NOTIFY stepCountChanged)
    Q_PROPERTY(bool darkMode READ darkMode WRITE setDarkMode NOTIFY darkModeChanged)
    Q_PROPERTY(QString workspaceName READ workspaceName NOTIFY workspaceNameChanged)
    Q_PROPERTY(bool canGoPrev READ canGoPrev NOTIFY canGoNavChanged)
    Q_PROPERTY(bool canGoNext READ canGoNext NOTIFY canGoNavChanged)
    Q_PROPERTY(QVariantList visitedSteps READ visitedSteps NOTIFY visitedStepsChanged)
    Q_PROPERTY(QVariantList unfinishedSteps READ unfinishedSteps NOTIFY unfinishedStepsChanged)
    /// Whether the workspace runs a training case on its sample scan (its
    /// patient bar names no patient of the clinic).
    Q_PROPERTY(bool trainingCase READ trainingCase NOTIFY trainingCaseChanged)

public:
    explicit WorkspaceModel(QObject* parent = nullptr);

    /// Given the first chance at Escape after open dialogs; returns true when
    /// it consumed the key. Installed from outside the workspace window.
    std::function<bool()> escapeHandler;
    /// What the Next of the step rail does (the workspace window's own Next,
    /// which may first save what the step holds); unset, requestNext is nextStep.
    std::function<void()> nextHandler;
    /// Asked before every step change (nextStep, prevStep, gotoStep) with the
    /// current and the asked step; false refuses the change, which then emits
    /// nothing (the gate says why). Unset: every step may be entered.
    std::function<bool(int from, int to)> stepGate;

    int currentStep() const { return m_currentStep; }
    /// The step key at the current step; empty when that index is not valid in the keys.
    QString currentStepKey() const;
    QStringList stepKeys() const { return m_stepKeys; }
    /// Replaces the tool ids of the steps; emits nothing (the window does).
    void setStepKeys(const QStringList& keys) { m_stepKeys = keys; }
    QStringList stepNames() const { return m_stepNames; }
    QStringList stepDescriptions() const { return m_stepDescriptions; }
    int stepCount() const { return static_cast<int>(m_stepNames.size()); }
    bool darkMode() const { return m_darkMode; }
    /// Stores and emits darkModeChanged unless equal.
    void setDarkMode(bool enabled);
    QString workspaceName() const { return m_workspaceName; }
    bool trainingCase() const { return m_trainingCase; }
    /// Stores and emits trainingCaseChanged unless equal.
    void setTrainingCase(bool training);

    Q_INVOKABLE void setWorkspaceName(const QString& name);
    /// Nothing when equal. Otherwise stores, emits stepNamesChanged,
    /// stepCountChanged, canGoNavChanged; and when the current step (not 0) no
    /// longer fits a non-empty list, returns to step 0 with its change signals.
    Q_INVOKABLE void setStepNames(const QStringList& names);
    Q_INVOKABLE void setStepDescriptions(const QStringList& descriptions);
    Q_INVOKABLE void nextStep();
    /// The step rail's Next: nextHandler when installed, else nextStep.
    Q_INVOKABLE void requestNext();
    Q_INVOKABLE void prevStep();
    /// Only for 0 <= step < stepCount and step != currentStep.
    Q_INVOKABLE void gotoStep(int step);
    Q_INVOKABLE bool canGoPrev() const;
    Q_INVOKABLE bool canGoNext() const;
    /// Starts the visit over: step 0 (when there are steps) and no other step visited.
    Q_INVOKABLE void resetToFirstStep();
    /// The indices (ints, ascending) of the steps that have been the current
    /// step since the number of steps last changed or the visit started over; a
    /// step passed over by a jump is not among them, so the rails show it as
    /// not done. The current step is always included.
    QVariantList visitedSteps() const { return m_visitedSteps; }
    /// Whether `step` is before the current step, was visited and is not unfinished.
    Q_INVOKABLE bool isStepDone(int step) const;
    /// Marks the step with tool id `key` as not done however it was visited
    /// (a visited step whose work was not carried out, such as a head
    /// alignment that was never applied), or clears the mark; emits
    /// unfinishedStepsChanged when that changes. Marks are kept by key, so
    /// they hold for any step list; a key no step has marks nothing visible.
    void setStepUnfinished(const QString& key, bool unfinished);
    /// The indices (ints, ascending) of the steps marked unfinished; the rails
    /// show them as not done.
    QVariantList unfinishedSteps() const;
    /// Whether `step` is marked unfinished, or follows an unfinished import
    /// step (no scan: nothing after it has been done).
    bool isUnfinished(int step) const;
    Q_INVOKABLE void requestHelp();
    Q_INVOKABLE void requestUndo();
    Q_INVOKABLE void requestRedo();

signals:
    void currentStepChanged();
    void stepNamesChanged();
    void stepDescriptionsChanged();
    void stepCountChanged();
    void darkModeChanged();
    void trainingCaseChanged();
    void workspaceNameChanged();
    void stepChanged(int step);
    void canGoNavChanged();
    void visitedStepsChanged();
    void unfinishedStepsChanged();
    void undoRequested();
    void redoRequested();
    void welcomeRequested();
    void exitRequested();
    void helpRequested();

private:
    void changeStep(int step);
    bool mayEnter(int step) const;
    void markVisited(int step, bool startOver);

    int m_currentStep = 0;
    QStringList m_stepKeys;
    QStringList m_stepNames;
    QStringList m_stepDescriptions;
    QVariantList m_visitedSteps {0};
    QStringList m_unfinishedKeys;
    bool m_darkMode = false;
    bool m_trainingCase = false;
    QString m_workspaceName;
};
