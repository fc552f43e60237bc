#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <memory>

class QUrl;
class QWidget;

namespace ortivex::ui {

/// The one gateway through which the program opens file and message dialogs.
///
/// Production code calls DialogProvider::instance(); tests install a provider
/// that answers from a script so that no modal dialog ever blocks a test run.
/// Main thread only.
class DialogProvider {
public:
    virtual ~DialogProvider() = default;

    /// File dialogs. Each opens in `dir`, or when `dir` is empty in the folder
    /// of the last file chosen in any file dialog (fileDialogFolder()), and
    /// remembers the folder of the file chosen. Returns the path chosen, or an
    /// empty string when the dialog was cancelled.
    QString getOpenFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    QString getSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    QString getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir);
    /// Open dialog that picks one or more existing files; empty when cancelled.
    QStringList getOpenFileNames(
        QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
    /// Save dialog that preselects the filter `*selectedFilter` and writes the
    /// filter chosen by the user back into it (`selectedFilter` may be null).
    QString getSaveFileNameWithFilter(QWidget* parent, const QString& caption, const QString& dir,
                                      const QString& filter, QString* selectedFilter);

    /// One line of text from the user (normal echo, starting with `text`);
    /// `*ok` (may be null) is false when the dialog was cancelled.
    virtual QString getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                            bool* ok);

    /// The standard colour dialog, modal, starting at `initial` (may be
    /// invalid: then the dialog's own start colour); returns the colour chosen,
    /// or an invalid colour when the dialog was cancelled.
    virtual QColor getColor(QWidget* parent, const QColor& initial, const QString& title);

    /// Shows a message box of the given icon and returns the button pressed.
    virtual QMessageBox::StandardButton message(QWidget* parent, QMessageBox::Icon icon,
                                                const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);

    /// The program's QML-card alert (kind 0 info, 2 error, anything else a
    /// warning); returns when it closes.
    virtual void alert(QWidget* parent, const QString& title, const QString& message, int kind);
    /// The program's QML-card yes/no question with the given button texts;
    /// true exactly when the user confirmed.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& message,
                         const QString& confirmText, const QString& cancelText);

    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons
                                         = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    void information(QWidget* parent, const QString& title, const QString& text);
    void warning(QWidget* parent, const QString& title, const QString& text);
    void critical(QWidget* parent, const QString& title, const QString& text);

    /// Desktop services. Opens `url` (a web address or a local file or
    /// folder) with the desktop's default handler; false when that failed.
    virtual bool openUrl(const QUrl& url);
    /// Starts `program` detached with `arguments` in `workingDirectory` (the
    /// current one when empty) and, when `environment` is not empty, with
    /// exactly those "NAME=value" entries; false when it could not start.
    virtual bool startDetached(const QString& program, const QStringList& arguments,
                               const QString& workingDirectory = {}, const QStringList& environment = {});
    /// Asks the application to leave its event loop.
    virtual void quitApplication();
    /// What startDetached does, with the started process's id in `pid` when given.
    static bool launchDetached(const QString& program, const QStringList& arguments,
        const QString& workingDirectory, const QStringList& environment, qint64* pid = nullptr);

protected:
    /// The dialogs themselves, shown in the resolved start folder `dir`.
    virtual QString chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter);
    virtual QString chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir,
                                   const QString& filter, QString* selectedFilter);
    virtual QString chooseDirectory(QWidget* parent, const QString& caption, const QString& dir);
    virtual QStringList chooseOpenFiles(
        QWidget* parent, const QString& caption, const QString& dir, const QString& filter);

public:
    /// The provider in use: the installed one, else the real dialogs.
    static DialogProvider& instance();
    /// Installs a provider (null restores the real dialogs). Returns the previous one.
    static std::shared_ptr<DialogProvider> setInstance(std::shared_ptr<DialogProvider> provider);
};

} // namespace ortivex::ui
