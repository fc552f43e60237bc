#pragma once

#include <QRect>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class QQuickWidget;

namespace infrastructure::logging {
class ClientLogAdminService;
namespace viewer {
class LogViewerController;
}
} // namespace infrastructure::logging

/// The platform administrators' log viewer: a top-level window (deleted on
/// close) hosting "qrc:/qml_ui/dialogs/logviewer/LogViewerWindow.qml" in a
/// QQuickWidget with an engine of its own, over one LogViewerController.
///
/// The window owns the administration service it is given (it becomes the
/// service's parent) and the controller. Closing it clears the controller:
/// running fetches are aborted and every decrypted buffer is wiped before the
/// window goes. The QML sees the controller as "viewer", the translation
/// table as "translationsData" and `languageBridge` (language, darkMode,
/// measurementUnit, translations; not owned) as "_langBridge".
/// Threading: main thread only.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    /// `remoteAllowed` answers whether the signed-in user is a confirmed
    /// platform administrator; it gates sealed files and remote browsing.
    LogViewerWindow(infrastructure::logging::ClientLogAdminService* service,
        std::function<bool()> remoteAllowed, QObject* languageBridge, QVariantMap translations,
        QWidget* parent);
    ~LogViewerWindow() override;

    infrastructure::logging::ClientLogAdminService* service() const { return m_service; }
    infrastructure::logging::viewer::LogViewerController* controller() const { return m_controller; }
    QQuickWidget* quickWidget() const { return m_quick; }

    /// The opening geometry inside a screen's available area: 1360 x 860, at
    /// most 92 % of the area each way, centred on it.
    static QRect initialGeometry(const QRect& available);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    infrastructure::logging::ClientLogAdminService* m_service = nullptr;
    infrastructure::logging::viewer::LogViewerController* m_controller = nullptr;
    QQuickWidget* m_quick = nullptr;
};
