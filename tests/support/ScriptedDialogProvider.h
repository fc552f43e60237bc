#pragma once

#include "ui/dialogs/DialogProvider.h"

#include <QStringList>

#include <deque>
#include <memory>

namespace testsupport {

/// Answers the program's file and message dialogs from queued answers and
/// records what was asked, so tests never block on a modal dialog.
/// With no queued answer a file dialog is "cancelled" (empty path) and a
/// message box answers its default button (or Ok).
class ScriptedDialogProvider : public ortivex::ui::DialogProvider {
public:
    std::deque<QString> fileAnswers;
    std::deque<QMessageBox::StandardButton> buttonAnswers;
    /// Answers of text inputs; without one the input is cancelled.
    std::deque<QString> textAnswers;
    /// Answers of colour dialogs; without one the dialog is cancelled (an
    /// invalid colour).
    std::deque<QColor> colorAnswers;
    /// Filters the user "switches to" in save dialogs that report their
    /// selected filter; without one the preselected filter stays.
    std::deque<QString> filterAnswers;

    struct Asked {
        QString kind; ///< "open", "save", "directory", "text", "color" or "message"
        QString caption;
        /// message text; for a save dialog with filters, the preselected filter;
        /// for a colour dialog the start colour as "#rrggbb", empty when invalid
        QString text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString folder; ///< for a file dialog, the folder it opened in
        QString filter; ///< for an open dialog, its file type filter
    };
    std::vector<Asked> asked;

    /// Recorded as "text" with the title as caption and the label as text.
    QString getText(QWidget*, const QString& title, const QString& label, const QString&, bool* ok) override;
    /// Recorded as "color" with the title as caption.
    QColor getColor(QWidget*, const QColor& initial, const QString& title) override;
    QMessageBox::StandardButton message(QWidget*, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton defaultButton) override;
    /// Recorded as a "message" with the icon of the kind; needs no answer.
    void alert(QWidget*, const QString& title, const QString& message, int kind) override;
    /// Recorded as a "message" with the question icon (the button texts go to
    /// `confirmTexts`); confirmed when the next queued answer is Yes or Ok,
    /// refused without one.
    bool confirm(QWidget*, const QString& title, const QString& message, const QString& confirmText,
                 const QString& cancelText) override;
    std::vector<std::pair<QString, QString>> confirmTexts;

    /// Desktop services: recorded, never carried out (unless
    /// `runStartedPrograms`). Each answers the matching result below.
    bool openUrl(const QUrl& url) override;
    bool startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                       const QStringList& environment) override;
    void quitApplication() override;
    struct Started {
        QString program;
        QStringList arguments;
        QString workingDirectory;
        QStringList environment;
        qint64 pid = 0; ///< of the started process (runStartedPrograms), else 0
    };
    std::vector<QString> openedUrls;
    std::vector<Started> started;
    int quitRequests = 0;
    bool openUrlResult = true;
    bool startResult = true;
    /// startDetached really starts the program (as the platform does) and
    /// answers whether it started; the test ends it by the recorded pid.
    bool runStartedPrograms = false;

protected:
    QString chooseOpenFile(QWidget*, const QString& caption, const QString& dir, const QString&) override;
    /// Recorded as "save"; with a selected filter, that filter is the text.
    QString chooseSaveFile(QWidget*, const QString& caption, const QString& dir, const QString&,
                           QString* selectedFilter) override;
    QString chooseDirectory(QWidget*, const QString& caption, const QString& dir) override;
    /// Recorded as "open"; one queued file answer holds the paths separated
    /// by line feeds (none queued: cancelled).
    QStringList chooseOpenFiles(
        QWidget*, const QString& caption, const QString& dir, const QString&) override;
};

/// Installs a ScriptedDialogProvider for the lifetime of the guard.
class ScopedDialogProvider {
public:
    ScopedDialogProvider();
    ~ScopedDialogProvider();
    ScriptedDialogProvider& operator*() { return *m_provider; }
    ScriptedDialogProvider* operator->() { return m_provider.get(); }

private:
    std::shared_ptr<ScriptedDialogProvider> m_provider;
    std::shared_ptr<ortivex::ui::DialogProvider> m_previous;
};

} // namespace testsupport
