#include "app/MeshQuickSaveService.h"

#include "workspaces/GlobalContext.h"
#include "core/EventBus.h"
#include "infrastructure/connections/MeshExportFunctions.h"
#include "scene/FileManager.h"
#include "scene/IMeshModule.h"
#include "scene/Lang.h"
#include "scene/MeshHandler.h"
#include "ui/dialogs/DialogProvider.h"
#include "ui/dialogs/MeshSaveDialog.h"
#include "workspaces/WorkspaceEvents.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

MeshQuickSaveService::MeshQuickSaveService(GlobalContext* context, QObject* parent)
    : QObject(parent), m_context(context)
{
    if (!m_context)
        return;
    if (m_context->eventBus)
        m_context->eventBus->subscribe<MeshQuickSaveRequestedEvent>(
            [this](MeshQuickSaveRequestedEvent& e) { handleSaveRequest(e.saveAs); },
            EventBus::SubscriptionLifetime::Workspace);
    if (m_context->fileManager)
        connect(m_context->fileManager, &FileManager::fileLoaded, this, [this]() { m_quickSavePath.clear(); });
}

void MeshQuickSaveService::handleSaveRequest(bool saveAs)
{
    if (!m_context || !m_context->meshModule || !m_context->fileManager)
        return;
    MeshHandler* meshes = m_context->meshModule->getMeshHandler();
    if (!meshes)
        return;
    const auto found = meshes->meshes.find("default");
    if (found == meshes->meshes.end() || !found->second || !found->second->polyData)
        return;
    vtkSmartPointer<vtkPolyData> polyData = found->second->polyData;
    QWidget* parent = QApplication::activeWindow();

    if (saveAs || m_quickSavePath.isEmpty()) {
        const std::string chosen = ortivex::ui::saveMeshDialog(parent);
        if (chosen.empty())
            return;
        m_quickSavePath = QString::fromStdString(chosen);
    }
    if (!QFileInfo(m_quickSavePath).absoluteDir().exists()) {
        // The folder went away since the last save: ask again instead of failing.
        const std::string chosen = ortivex::ui::saveMeshDialog(parent);
        if (chosen.empty())
            return;
        m_quickSavePath = QString::fromStdString(chosen);
    }

    QString reason;
    const bool written
        = saveMeshByExtension(m_context->fileManager, m_quickSavePath.toStdString(), polyData, &reason);
    if (written && QFileInfo::exists(m_quickSavePath)) {
        if (m_context->eventBus)
            m_context->eventBus->publish(MeshQuickSavedEvent{m_quickSavePath});
        return;
    }
    ortivex::ui::DialogProvider::instance().warning(parent, Lang::tr("sys_quicksave_failed_title"),
        withWriteFailureReason(Lang::tr("sys_quicksave_write_failed").arg(m_quickSavePath), reason));
    m_quickSavePath.clear();
}
