/*
 * Runs the cranial analysis window: it installs five steps, gives the comparison step a full page
 * and asks for saves when the user presses Next. The constructor moves the comparison panel out of
 * the Toolbox if there is one, and otherwise registers a placeholder page under the same step id.
 * On Next, the id of the current step decides which save request goes on the bus, and then the
 * model moves on.
 */
#include "workspaces/RURWorkspace.h"

#include "core/AppSessionEvents.h"
#include "core/EventBus.h"
#include "tools/headanalysis/CranialCaptureEvents.h"
#include "ui/components/Toolbox.h"
#include "ui/components/tools/CranialPhotoCaptureTool.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/UnavailableStepPage.h"
#include "workspaces/WorkspaceModel.h"

#include <QScrollArea>

RURWorkspace::RURWorkspace(QWidget* parent)
    : WorkspaceTemplate(parent)
{
    setSteps({"import", "head_align", "head_slicer", "cranial_capture", "head_compare"});
    HeadCompareStepTool* compare = toolbox() ? toolbox()->findChild<HeadCompareStepTool*>() : nullptr;
    if (compare) {
        // The page leaves its Toolbox frame: the frame's scroll area would
        // otherwise keep sizing it to the side column's width.
        QWidget* viewport = compare->parentWidget();
        // The expected nesting is scroll area, viewport, page. takeWidget hands ownership to the
        // caller, so the page must go on to addFullPageTool at once; with any other nesting it is
        // passed on without being detached.
        if (auto* scroll = qobject_cast<QScrollArea*>(viewport ? viewport->parentWidget() : nullptr);
            scroll && scroll->widget() == compare)
            scroll->takeWidget();
        addFullPageTool(QStringLiteral("head_compare"), compare);
        WorkspaceModel* model = workspaceModel();
        compare->setDarkMode(model->darkMode());
        connect(model, &WorkspaceModel::darkModeChanged, compare, [compare, model] {
            compare->setDarkMode(model->darkMode());
        });
    } else {
        // No comparison panel in this build: the step still keeps Back, Next
        // and close, and says that it is not available yet.
        addFullPageTool(QStringLiteral("head_compare"),
                        new UnavailableStepPage(QStringLiteral("head_compare"), workspaceModel(), this));
    }
}

QString RURWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("rur-flow"));
}

void RURWorkspace::onNextClicked()
{
    WorkspaceModel* model = workspaceModel();
    if (!model)
        return;
    const int step = model->currentStep();
    const QStringList ids = toolIds();
    // An index outside the list gives an empty id, which matches no branch below, so no save is
    // requested and the model is still asked to move on.
    const QString toolId = step >= 0 && step < ids.size() ? ids.at(step) : QString();
    // The requests go out before nextStep, while the model still reports the step being left.
    if (auto bus = EventBus::TryGetInstance()) {
        if (toolId == QLatin1String("head_slicer"))
            bus->publish(CranialAutoSaveRequestedEvent{});
        else if (toolId == QLatin1String("head_align"))
            bus->publish(HeadAlignmentPersistRequestedEvent{});
        else if (toolId == QLatin1String("cranial_capture"))
            saveUnsavedCaptures(*bus);
    }
    model->nextStep();
}

void RURWorkspace::saveUnsavedCaptures(EventBus& bus)
{
    CranialPhotoCaptureTool* capture = toolbox() ? toolbox()->cranialPhotoCaptureTool() : nullptr;
    if (!capture || !capture->hasUnsavedImages())
        return;
    // The photos are staged before the save is requested, so that a save started by the request
    // can already include them. The page is marked as saved last, after its images have been read.
    bus.publish(CranialManualPhotosStagedEvent {capture->manualPhotoImages()});
    bus.publish(CranialAutoSaveRequestedEvent {});
    capture->markAllImagesSaved();
}
