#include "ui/components/tools/SelectionTool.h"

#include "scene/Lang.h"
#include "ui/components/PanelStyles.h"

#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool hasSocketExtension(const fs::path& path)
{
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
        [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".vtp";
}

/// The socket files directly inside `folder`; nothing when it is not a readable folder.
std::vector<fs::path> socketFilesIn(const fs::path& folder)
{
    std::vector<fs::path> found;
    std::error_code error;
    if (!fs::is_directory(folder, error) || error)
        return found;
    fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code kindError;
        if (it->is_regular_file(kindError) && !kindError && hasSocketExtension(it->path()))
            found.push_back(it->path());
    }
    return found;
}

} // namespace

// ---- SocketObject --------------------------------------------------------------

SocketObject::SocketObject(QWidget* parent, std::string name)
    : QWidget(parent)
    , name_(std::move(name))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    button_ = new QPushButton(QString::fromStdString(name_), this);
    button_->setCursor(Qt::PointingHandCursor);
    layout->addWidget(button_);
}

// ---- SelectionTool -------------------------------------------------------------

SelectionTool::SelectionTool(QWidget* parent)
    : QWidget(parent)
{
    setupUi();
}

std::vector<fs::path> SelectionTool::socketFolderCandidates()
{
    const fs::path appDir = QCoreApplication::applicationDirPath().toStdString();
    return {fs::path("sockets"), fs::path(QDir::currentPath().toStdString()) / "sockets", appDir / "sockets",
        appDir / ".." / "sockets"};
}

std::vector<fs::path> SelectionTool::findSocketFiles(const std::vector<fs::path>& candidates)
{
    for (const fs::path& folder : candidates) {
        std::vector<fs::path> files = socketFilesIn(folder);
        if (files.empty())
            continue;
        std::sort(files.begin(), files.end());
        files.erase(std::unique(files.begin(), files.end()), files.end());
        return files;
    }
    return {};
}

void SelectionTool::setupUi()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);

    const std::vector<fs::path> files = findSocketFiles(socketFolderCandidates());
    if (files.empty()) {
        auto* empty = new QLabel(Lang::tr("dlg_selection_no_socket_files"), this);
        empty->setStyleSheet(QStringLiteral("color:#64748b;font-size:13px;padding:8px 2px;"));
        layout->addWidget(empty);
    }
    for (const fs::path& file : files) {
        const std::string name = file.stem().string();
        auto* socket = new SocketObject(this, name);
        socket->button()->setStyleSheet(buttonStyle(false));
        layout->addWidget(socket);
        connect(socket->button(), &QPushButton::clicked, this, [this, name] { Q_EMIT socketSelected(name); });
    }
    layout->addStretch();
}
