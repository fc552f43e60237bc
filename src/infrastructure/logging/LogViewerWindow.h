#pragma once

#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace infrastructure::logging {
class ClientLogAdminService;
}

/// The platform administrators' window for browsing downloaded client logs.
///
/// Stand-in until the log viewer exists: an empty window titled with the text
/// of "lv_window_title", at least 960 x 600, deleted when closed. It takes the
/// administration service as its child and keeps the is-administrator callback.
class LogViewerWindow : public QWidget {
    Q_OBJECT
public:
    LogViewerWindow(infrastructure::logging::ClientLogAdminService* service, std::function<bool()> isAdmin,
        QObject* bridge, QVariantMap translations, QWidget* parent);

    infrastructure::logging::ClientLogAdminService* service() const { return m_service; }

private:
    infrastructure::logging::ClientLogAdminService* m_service = nullptr;
    std::function<bool()> m_isAdmin;
};
