#pragma once

#include "ui/components/tools/SelectionTool.h"

#include <QObject>

#include <optional>
#include <string>

class EventBus;
class FileManager;

namespace infrastructure::connections {

/// The file of socket `socketName` in the socket library: "./sockets/"
/// (relative to the working directory) + name + ".vtp". A name that could
/// leave that folder (holding "/", "\" or "..") gives nothing.
std::optional<std::string> socketLibraryPath(const std::string& socketName);

/// A socket picked in the selection panel is loaded from the socket library
/// by the file manager (when there is one), then UEFileLoadedEvent
/// ("default") is published on the resolved bus, also without a file
/// manager (or once it is gone). A name refused by socketLibraryPath loads
/// and publishes nothing. Nothing without a panel or bus. `context` defaults
/// to the panel. Main thread.
struct SelectionConnectionBinder {
    static void bind(SelectionTool* panel, FileManager* files, EventBus* bus, QObject* context);
};

} // namespace infrastructure::connections
