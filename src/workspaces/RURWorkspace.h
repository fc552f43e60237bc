#pragma once

#include "workspaces/WorkspaceTemplate.h"

class EventBus;

/// The "Head Socket Analyses" workspace: cranial scan analysis (import, head
/// alignment, head slicer, cranial capture, head comparison as a full-page
/// step).
///
/// Next also asks for the background saves of the step being left: head
/// alignment persists the alignment, the head slicer saves the cranial
/// analysis, and the capture step, when it holds pictures or photos not yet
/// saved, stages its manual photos and asks for the cranial autosave so that
/// nothing captured is lost. Without a bus the step only moves on.
/// When the Toolbox holds the comparison panel, it becomes the full-page tool
/// of "head_compare" and follows the dark mode.
class RURWorkspace : public WorkspaceTemplate {
    Q_OBJECT
public:
    explicit RURWorkspace(QWidget* parent = nullptr);

    QString workspaceKey() const override { return QStringLiteral("RUR"); }
    QString tutorialFlowId() const override;
    bool supportsToolboxDocking() const override { return true; }

signals:
    /// Connected by a binder to the photo staging; this window does its own
    /// staging in onNextClicked and never emits it.
    void cranialSaveBeforeNextRequested();

protected slots:
    void onNextClicked() override;

private:
    /// Stages the capture page's manual photos and asks for the autosave when
    /// it has unsaved pictures; then the page counts as saved.
    void saveUnsavedCaptures(EventBus& bus);
};
