/*
 * Each dialog override first logs the call in `asked`, then takes its answer from the front of a
 * queue, so cancelled dialogs are logged too. The four file choosers draw on the one `fileAnswers`
 * queue, and `message` and `confirm` share `buttonAnswers`, so a test must queue answers in the
 * order the dialogs will open. Desktop requests go to records of their own and return preset
 * results. The guard at the end installs a provider and puts the former one back.
 */
#include "support/ScriptedDialogProvider.h"

#include <QUrl>

namespace testsupport {

namespace {
QString takeFile(std::deque<QString>& answers)
{
    if (answers.empty())
        return {};
    // Copied before the pop, which destroys the element `front()` refers to.
    QString answer = answers.front();
    answers.pop_front();
    return answer;
}
} // namespace

QString ScriptedDialogProvider::chooseOpenFile(
    QWidget*, const QString& caption, const QString& dir, const QString& filter)
{
    asked.push_back({QStringLiteral("open"), caption, {}, QMessageBox::NoIcon, dir, filter});
    return takeFile(fileAnswers);
}

QStringList ScriptedDialogProvider::chooseOpenFiles(
    QWidget*, const QString& caption, const QString& dir, const QString&)
{
    asked.push_back({QStringLiteral("open"), caption, {}, QMessageBox::NoIcon, dir});
    const QString answer = takeFile(fileAnswers);
    // Splitting an empty string would give a list of one empty path, not an empty list, so a
    // cancelled dialog is handled apart. An answer of "a\nb" gives the two paths a and b.
    return answer.isEmpty() ? QStringList() : answer.split(QLatin1Char('\n'));
}

QString ScriptedDialogProvider::chooseSaveFile(QWidget*, const QString& caption, const QString& dir, const QString&,
                                               QString* selectedFilter)
{
    // The filter is copied here, before the block below may overwrite it.
    asked.push_back({QStringLiteral("save"), caption, selectedFilter ? *selectedFilter : QString(),
                     QMessageBox::NoIcon, dir});
    // Without a `selectedFilter` pointer the queued filter stays for a later save dialog; with one
    // it is used up even if the file answer then cancels.
    if (selectedFilter && !filterAnswers.empty()) {
        *selectedFilter = filterAnswers.front();
        filterAnswers.pop_front();
    }
    return takeFile(fileAnswers);
}

QString ScriptedDialogProvider::chooseDirectory(QWidget*, const QString& caption, const QString& dir)
{
    asked.push_back({QStringLiteral("directory"), caption, {}, QMessageBox::NoIcon, dir});
    return takeFile(fileAnswers);
}

bool ScriptedDialogProvider::openUrl(const QUrl& url)
{
    openedUrls.push_back(url.toString());
    return openUrlResult;
}

bool ScriptedDialogProvider::startDetached(const QString& program, const QStringList& arguments,
                                           const QString& workingDirectory, const QStringList& environment)
{
    started.push_back({program, arguments, workingDirectory, environment});
    if (!runStartedPrograms)
        return startResult;
    // The pid goes into the entry pushed above; that address holds only until `started` grows
    // again.
    return launchDetached(program, arguments, workingDirectory, environment, &started.back().pid);
}

void ScriptedDialogProvider::quitApplication() { ++quitRequests; }

QString ScriptedDialogProvider::getText(QWidget*, const QString& title, const QString& label, const QString&,
                                        bool* ok)
{
    asked.push_back({QStringLiteral("text"), title, label, QMessageBox::NoIcon, {}});
    // `ok` tells a queued empty text (true) from a cancelled input (false), as both return an
    // empty string.
    const bool answered = !textAnswers.empty();
    if (ok)
        *ok = answered;
    if (!answered)
        return {};
    QString answer = textAnswers.front();
    textAnswers.pop_front();
    return answer;
}

QColor ScriptedDialogProvider::getColor(QWidget*, const QColor& initial, const QString& title)
{
    // An invalid QColor's `name()` is "#000000", so it is logged as empty to keep it distinct from
    // black.
    asked.push_back({QStringLiteral("color"), title, initial.isValid() ? initial.name() : QString(),
        QMessageBox::NoIcon, {}});
    if (colorAnswers.empty())
        return {};
    const QColor answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
}

QMessageBox::StandardButton ScriptedDialogProvider::message(QWidget*, QMessageBox::Icon icon,
                                                            const QString& title, const QString& text,
                                                            QMessageBox::StandardButtons,
                                                            QMessageBox::StandardButton defaultButton)
{
    asked.push_back({QStringLiteral("message"), title, text, icon, {}});
    // The queued button is returned as it is, without a check that the box offers it.
    if (!buttonAnswers.empty()) {
        const auto answer = buttonAnswers.front();
        buttonAnswers.pop_front();
        return answer;
    }
    return defaultButton != QMessageBox::NoButton ? defaultButton : QMessageBox::Ok;
}

void ScriptedDialogProvider::alert(QWidget*, const QString& title, const QString& message, int kind)
{
    // Kind 1 and any unknown kind become a warning.
    const QMessageBox::Icon icon = kind == 0 ? QMessageBox::Information
                                   : kind == 2 ? QMessageBox::Critical
                                               : QMessageBox::Warning;
    asked.push_back({QStringLiteral("message"), title, message, icon, {}});
}

bool ScriptedDialogProvider::confirm(QWidget*, const QString& title, const QString& message,
                                     const QString& confirmText, const QString& cancelText)
{
    asked.push_back({QStringLiteral("message"), title, message, QMessageBox::Question, {}});
    confirmTexts.emplace_back(confirmText, cancelText);
    if (buttonAnswers.empty())
        return false;
    const auto answer = buttonAnswers.front();
    buttonAnswers.pop_front();
    // Any other button, such as No, is used up and refuses.
    return answer == QMessageBox::Yes || answer == QMessageBox::Ok;
}

// `m_provider` is declared before `m_previous`, so it exists when `setInstance` receives it.
ScopedDialogProvider::ScopedDialogProvider()
    : m_provider(std::make_shared<ScriptedDialogProvider>())
    , m_previous(ortivex::ui::DialogProvider::setInstance(m_provider))
{
}

// Nested guards must end in reverse order, or an older provider is restored too early.
ScopedDialogProvider::~ScopedDialogProvider() { ortivex::ui::DialogProvider::setInstance(m_previous); }

} // namespace testsupport
