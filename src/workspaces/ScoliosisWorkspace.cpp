/*
 * Lays out the brace design window, where the clinical panel stays in the side column and the
 * Toolbox joins it for the import step alone. The constructor creates the panel, connects the
 * model's signals and then applies the layout for the current step. After that, each step change
 * runs applyStepLayout, which relies on allowsDockedToolbox to recognise the import step.
 */
#include "workspaces/ScoliosisWorkspace.h"

#include "scene/LangKeyRecorder.h"
#include "ui/components/PanelTexts.h"
#include "ui/components/Toolbox.h"
#include "ui/components/scoliosis/ScoliosisClinicalPanel.h"
#include "workspaces/WorkspaceModel.h"

#include <QVBoxLayout>

namespace {

constexpr int kNoMaximumHeight = 16777215;

} // namespace

const QStringList& ScoliosisWorkspace::steps()
{
    static const QStringList list{"import",         "spine_alignment",    "scoliosis_analysis", "scoliosis_design",
                                  "scoliosis_pads", "scoliosis_trimline", "scoliosis_custom",   "scoliosis_final"};
    return list;
}

ScoliosisWorkspace::ScoliosisWorkspace(QWidget* parent, const QString& variantIn)
    : WorkspaceTemplate(parent)
    , variant(variantIn)
{
    setSteps(steps());
    {
        // It follows the language as the Toolbox's panels do.
        const Lang::KeyRecorder recorder;
        clinicalPanel = new scoliosis::ui::ScoliosisClinicalPanel(sideColumn());
        paneltexts::followLanguage(clinicalPanel, recorder.keys());
    }
    if (auto* side = qobject_cast<QVBoxLayout*>(sideColumn()->layout())) {
        // The panel gets the spare height through stretch 1; the column's first item gives up its
        // share.
        side->addWidget(clinicalPanel, 1);
        side->setStretch(0, 0);
    }
    WorkspaceModel* model = workspaceModel();
    clinicalPanel->setDarkMode(model->darkMode());
    connect(model, &WorkspaceModel::darkModeChanged, clinicalPanel,
            [this, model] { clinicalPanel->setDarkMode(model->darkMode()); });
    connect(model, &WorkspaceModel::currentStepChanged, this,
            [this, model] { applyStepLayout(model->currentStep()); });
    // The signal reports later changes only, so the opening step is laid out by hand. The panel
    // must exist by now, since the layout code uses it without a null check.
    applyStepLayout(model->currentStep());
}

QString ScoliosisWorkspace::tutorialFlowId() const
{
    return resolveTutorialFlowId(QStringLiteral("scoliosis-flow"));
}

bool ScoliosisWorkspace::allowsDockedToolbox(int step) const
{
    const QStringList ids = toolIds();
    return step >= 0 && step < ids.size() && ids.at(step) == QLatin1String("import");
}

void ScoliosisWorkspace::applyStepLayout(int step)
{
    // One test decides both docking and layout, so a change to allowsDockedToolbox also changes
    // when the Toolbox is visible.
    const bool import = allowsDockedToolbox(step);
    // The panel receives the bare index, not the tool id, so reordering steps() changes the number
    // it gets: scoliosis_design is 3 now.
    clinicalPanel->setCurrentStep(step);
    if (Toolbox* box = toolbox()) {
        box->setMaximumHeight(import ? kNoMaximumHeight : 0);
        box->setVisible(import);
    }
    if (import)
        setSideColumnWidthRange(380, 560);
    else
        setSideColumnWidthRange(420, 640);
    setContentStretch(5, 3, 10);
    sideColumn()->show();
}
