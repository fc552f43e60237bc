#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

/// Relocation of the application bundle to "/Applications/Ortivex.app".
///
/// On macOS a copy started anywhere else installs itself there (or opens the
/// copy already installed) and ends. Development builds, a skip request
/// (ORTIVEX_SKIP_APP_RELOCATE non-zero) and runs outside a bundle never
/// relocate; on Linux the bundle path is always empty, so nothing relocates.
///
/// The external tools and the file system are reached through two seams, so
/// that every decision and failure path can run with fakes. Tools are started
/// with argument lists, never through a shell. Path tests work on the path
/// with "/" separators and are case-sensitive.
///
/// Threading: main thread; the tools are waited for synchronously ("open" is detached).
namespace application::relocation {

/// Runs external programs.
class IProcessRunner {
public:
    struct Result {
        bool finished = false; ///< the program ended within the time-out
        int exitCode = -1;     ///< its exit code (-1 when it crashed or did not finish)
        QByteArray standardOutput;
    };

    virtual ~IProcessRunner() = default;
    /// Runs `program` with `arguments` and waits at most `timeoutMs` (< 0: until it ends).
    virtual Result run(const QString& program, const QStringList& arguments, int timeoutMs) = 0;
    /// Starts `program` as a detached process; false when it could not be started.
    virtual bool startDetached(const QString& program, const QStringList& arguments) = 0;
};

/// File-system operations of the relocation.
class IFileOperations {
public:
    virtual ~IFileOperations() = default;
    virtual bool exists(const QString& path) = 0;
    /// Removes a file or a directory tree; true when nothing is left.
    virtual bool removeRecursively(const QString& path) = 0;
    virtual bool rename(const QString& from, const QString& to) = 0;
    virtual bool moveToTrash(const QString& path) = 0;
    /// The file's bytes; empty when it cannot be read.
    virtual std::optional<QByteArray> readFile(const QString& path) = 0;
};

/// What the user sees while relocating.
class IRelocationUi {
public:
    virtual ~IRelocationUi() = default;
    /// A non-modal box without buttons, drawn at once.
    virtual void showInstalling(const QString& text) = 0;
    virtual void hideInstalling() = 0;
    /// A critical box titled "Ortivex" with OK, without parent.
    virtual void showCritical(const QString& text) = 0;
};

/// QProcess, QFile/QDir and real dialogs.
class QtProcessRunner final : public IProcessRunner {
public:
    Result run(const QString& program, const QStringList& arguments, int timeoutMs) override;
    bool startDetached(const QString& program, const QStringList& arguments) override;
};

class QtFileOperations final : public IFileOperations {
public:
    bool exists(const QString& path) override;
    bool removeRecursively(const QString& path) override;
    bool rename(const QString& from, const QString& to) override;
    bool moveToTrash(const QString& path) override;
    std::optional<QByteArray> readFile(const QString& path) override;
};

/// Everything the relocation reads or runs.
struct RelocationContext {
    IProcessRunner& processes;
    IFileOperations& files;
    IRelocationUi* ui = nullptr; ///< may be null (nothing shown)
    /// Whether the bundle's version is read with the system's property-list
    /// tool (macOS) or by parsing Info.plist directly.
    bool usePlistTool = false;
};

/// How a relocation ended.
enum class RelocationOutcome {
    Installed,             ///< copied into place; the installed copy was opened
    OpenedInstalled,       ///< the installed copy was the same age or newer; it was opened
    CopyFailed,            ///< "sys_install_mac_only_from_applications"
    OverwriteFailed,       ///< "sys_install_mac_overwrite_failed"
    MoveFailed,            ///< "sys_install_mac_move_failed"
};

/// "/Applications/Ortivex.app".
QString destinationPath();

/// The decision: false for an empty bundle path, a non-zero skip value (read
/// as an integer; unset, empty or non-numeric count as 0), a development
/// bundle or the destination itself; true otherwise.
bool shouldRelocateToApplications(const QString& bundlePath);
bool shouldRelocateToApplications(const QString& bundlePath, const QString& skipValue, IFileOperations& files);

/// Development paths: "/build-macos", "/build-debug", "/build-release",
/// "/ortivex-ci/", "/Ortivex_CI", "/Ortivex_pkg"; "/build/" outside
/// "/Applications/"; or a CMakeCache.txt in the folder that holds the bundle.
bool isDevelopmentBundle(const QString& bundlePath);
bool isDevelopmentBundle(const QString& bundlePath, IFileOperations& files);

/// The bundle's CFBundleShortVersionString, trimmed; empty when it cannot be read.
/// With the property-list tool the query waits at most 4000 ms.
QString readBundleVersion(const QString& bundlePath);
QString readBundleVersion(const QString& bundlePath, const RelocationContext& context);

/// Contains "/Downloads/", "/Desktop/" or "/Documents/".
bool isInUserFolder(const QString& path);
/// Contains "/AppTranslocation/", "/private/var/folders/", "/var/folders/" or "/TemporaryItems/".
bool isTemporaryLocation(const QString& path);
/// Moves the bundle to the Trash when it lies in a user folder, is not in a
/// temporary location and is not on a mounted volume ("/Volumes/").
void moveToTrashIfUserFolder(const QString& path);
void moveToTrashIfUserFolder(const QString& path, IFileOperations& files);

/// Installs the running bundle or opens the installed copy; failures show
/// their translated critical box. The caller ends the run afterwards.
RelocationOutcome relocateBundle(const QString& bundlePath, const RelocationContext& context);

/// The production relocation: real processes, files and dialogs.
RelocationOutcome relocateBundle(const QString& bundlePath);

} // namespace application::relocation
