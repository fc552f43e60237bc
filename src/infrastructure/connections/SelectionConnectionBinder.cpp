/*
 * Turns a socket name picked in the selection panel into a library path, hands that path to the
 * file manager and then announces the load on the bus. The bus is resolved once, when the panel is
 * bound, and the connection keeps using that pointer, so the bus has to outlive the receiver and
 * the panel.
 */
#include "infrastructure/connections/SelectionConnectionBinder.h"

#include "infrastructure/connections/BinderSupport.h"
#include "scene/FileManager.h"
#include "tools/sculpt/SculptEvents.h"

#include <QDir>
#include <QLoggingCategory>
#include <QPointer>

namespace infrastructure::connections {

namespace {

Q_LOGGING_CATEGORY(lcSelection, "ortivex.connections.selection")

} // namespace

// "left_a" gives "./sockets/left_a.vtp". The test for ".." looks at the whole name, so a harmless
// "a..b" is refused too.
std::optional<std::string> socketLibraryPath(const std::string& socketName)
{
    // A socket name is a plain file name: anything that could climb out of
    // or step below the library folder is refused.
    if (socketName.find('/') != std::string::npos
        || socketName.find('\\') != std::string::npos || socketName.find("..") != std::string::npos)
        return std::nullopt;
    const QDir library(QStringLiteral("./sockets"));
    return library.filePath(QString::fromStdString(socketName) + QStringLiteral(".vtp")).toStdString();
}

void SelectionConnectionBinder::bind(SelectionTool* panel, FileManager* files, EventBus* bus, QObject* context)
{
    const auto [resolved, receiver] = panelWiring(panel, bus, context);
    if (!resolved)
        return;
    // The file manager may be destroyed before the panel; the guard then reads null and the load
    // step is skipped.
    QPointer<FileManager> guard(files);
    QObject::connect(panel, &SelectionTool::socketSelected, receiver,
                     [resolved, guard](const std::string& socketName) {
                         const std::optional<std::string> path = socketLibraryPath(socketName);
                         if (!path) {
                             qCWarning(lcSelection) << "refused socket name" << QString::fromStdString(socketName);
                             return;
                         }
                         if (guard)
                             guard->loadMesh(*path, std::string(), std::string());
                         // Published after the load call, so that listeners react once the file
                         // manager has been asked.
                         resolved->publish(UEFileLoadedEvent{"default"});
                     });
}

} // namespace infrastructure::connections
