#include "infrastructure/logging/LogViewerWindow.h"

#include "infrastructure/logging/ClientLogAdminService.h"
#include "scene/Lang.h"

#include <utility>

LogViewerWindow::LogViewerWindow(infrastructure::logging::ClientLogAdminService* service,
    std::function<bool()> isAdmin, QObject*, QVariantMap, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
    , m_isAdmin(std::move(isAdmin))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Lang::tr("lv_window_title"));
    setMinimumSize(960, 600);
    if (m_service)
        m_service->setParent(this);
}
