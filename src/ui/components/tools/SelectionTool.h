#pragma once

#include <QWidget>

#include <filesystem>
#include <string>
#include <vector>

class QPushButton;

/// One socket of the selection list: a button labelled with the socket name.
/// The selection panel connects to the button; this widget has no signals.
class SocketObject : public QWidget {
    Q_OBJECT
public:
    /// Without arguments (as the meta-type system builds it): no parent and
    /// the name "SOCKET".
    explicit SocketObject(QWidget* parent = nullptr, std::string name = "SOCKET");

    const std::string& name() const { return name_; }
    QPushButton* button() const { return button_; }

private:
    std::string name_;
    QPushButton* button_ = nullptr;
};

/// The socket selection panel: one button per socket mesh file (a ".vtp" file,
/// any letter case, in a folder named "sockets"), labelled with the file name
/// without its extension; a click announces that name. The list is built once,
/// at construction; the panel loads nothing itself. Main thread only.
class SelectionTool : public QWidget {
    Q_OBJECT
public:
    explicit SelectionTool(QWidget* parent = nullptr);

    /// The folders searched for sockets, in order: "sockets" relative to the
    /// current directory, the current directory's "sockets", the application
    /// folder's "sockets" and the one beside the application folder.
    static std::vector<std::filesystem::path> socketFolderCandidates();
    /// The ".vtp" regular files (symbolic links followed, sub-folders not
    /// searched) of the first candidate that holds any, sorted by path
    /// without repeats. Folders that are missing or unreadable are skipped;
    /// an error while listing keeps what was found up to then.
    static std::vector<std::filesystem::path> findSocketFiles(const std::vector<std::filesystem::path>& candidates);

signals:
    /// The socket's name: its file name without folder and extension.
    void socketSelected(std::string socketName);

private:
    void setupUi();
};
