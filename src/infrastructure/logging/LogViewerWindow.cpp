#include "infrastructure/logging/LogViewerWindow.h"

#include "infrastructure/logging/ClientLogAdminService.h"
#include "infrastructure/logging/viewer/LogViewerController.h"
#include "scene/Lang.h"
#include "scene/QmlModules.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {
constexpr int kDefaultWidth = 1360;
constexpr int kDefaultHeight = 860;
} // namespace

LogViewerWindow::LogViewerWindow(infrastructure::logging::ClientLogAdminService* service,
    std::function<bool()> remoteAllowed, QObject* languageBridge, QVariantMap translations, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(Lang::tr("lv_window_title"));
    setMinimumSize(960, 600);
    if (m_service)
        m_service->setParent(this);
    m_controller
        = new infrastructure::logging::viewer::LogViewerController(m_service, std::move(remoteAllowed), this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ortivex::qmlmodules::registerAll();
    m_quick = new QQuickWidget(this);
    m_quick->setResizeMode(QQuickWidget::SizeRootObjectToView);
    layout->addWidget(m_quick);
    m_quick->engine()->addImportPath(QStringLiteral("qrc:/qml_ui"));
    QQmlContext* context = m_quick->rootContext();
    context->setContextProperty(QStringLiteral("viewer"), m_controller);
    context->setContextProperty(QStringLiteral("translationsData"), QVariant(translations));
    context->setContextProperty(QStringLiteral("_langBridge"), languageBridge);
    m_quick->setSource(QUrl(QStringLiteral("qrc:/qml_ui/dialogs/logviewer/LogViewerWindow.qml")));
    if (m_quick->status() == QQuickWidget::Error) {
        for (const QQmlError& error : m_quick->errors())
            qWarning().noquote() << "[LogViewer] QML failed to load:" << error.toString();
    }

    resize(kDefaultWidth, kDefaultHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(initialGeometry(screen->availableGeometry()));
}

LogViewerWindow::~LogViewerWindow()
{
    // The QML goes first, so no binding reads the controller while it clears.
    delete m_quick;
    m_quick = nullptr;
    m_controller->clearAll();
}

QRect LogViewerWindow::initialGeometry(const QRect& available)
{
    const int width = std::min(kDefaultWidth, static_cast<int>(std::lround(0.92 * available.width())));
    const int height = std::min(kDefaultHeight, static_cast<int>(std::lround(0.92 * available.height())));
    return QRect(available.x() + (available.width() - width) / 2,
        available.y() + (available.height() - height) / 2, width, height);
}

void LogViewerWindow::closeEvent(QCloseEvent* event)
{
    m_controller->clearAll();
    QWidget::closeEvent(event);
}
