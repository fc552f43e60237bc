#include "infrastructure/connections/HeadCompareConnectionBinder.h"

#include "core/session/TrainingSession.h"
#include "scene/MeshLookup.h"
#include "ui/components/tools/HeadCompareStepTool.h"
#include "workspaces/GlobalContext.h"
#include "workspaces/WorkspaceModel.h"
#include "workspaces/WorkspaceTemplate.h"

#include <QPointer>

#include <vtkPolyData.h>

namespace infrastructure::connections {

namespace {

bool hasHeadScan(const GlobalContext* context)
{
    const Mesh* head = context ? scene::defaultMesh(context->meshModule) : nullptr;
    return head && head->polyData && head->polyData->GetNumberOfPoints() > 0;
}

void enterCompareStep(HeadCompareStepTool& panel, const GlobalContext* context, const QString& scanPath)
{
    if (!hasHeadScan(context) || scanPath.isEmpty() || panel.scanFile(0) == scanPath)
        return;
    panel.loadScanFile(0, scanPath);
    const std::string sample = core::session::TrainingSession::compareSamplePath();
    if (core::session::TrainingSession::isActive() && !sample.empty())
        panel.loadScanFile(1, QString::fromStdString(sample));
}

} // namespace

void HeadCompareConnectionBinder::bind(HeadCompareStepTool* panel, WorkspaceTemplate* workspace,
    GlobalContext* context, std::function<QString()> currentScanPath, QObject* connectionContext)
{
    if (!panel || !workspace)
        return;
    if (WorkspaceModel* model = workspace->workspaceModel())
        panel->setDarkMode(model->darkMode());
    if (!context)
        return;
    const QPointer<HeadCompareStepTool> page(panel);
    const QPointer<WorkspaceTemplate> window(workspace);
    QObject::connect(workspace, &WorkspaceTemplate::stepChanged,
        connectionContext ? connectionContext : panel,
        [page, window, context, currentScanPath = std::move(currentScanPath)](int index) {
            const QStringList steps = window ? window->toolIds() : QStringList();
            if (!page || index < 0 || index >= steps.size()
                || steps.at(index) != QLatin1String("head_compare"))
                return;
            enterCompareStep(*page, context, currentScanPath ? currentScanPath() : QString());
        });
}

} // namespace infrastructure::connections
