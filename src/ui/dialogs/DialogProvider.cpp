#include "ui/dialogs/DialogProvider.h"

#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/components/dialogs/AppConfirmDialog.h"
#include "scene/ExportSettings.h"

#include <QApplication>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QProcess>
#include <QUrl>

namespace ortivex::ui {

namespace {
std::shared_ptr<DialogProvider>& installed()
{
    static std::shared_ptr<DialogProvider> provider;
    return provider;
}
} // namespace

namespace {
QString startFolder(const QString& dir) { return dir.isEmpty() ? fileDialogFolder() : dir; }

QString remembered(const QString& chosen)
{
    rememberFileDialogFolder(chosen);
    return chosen;
}

/// A dialog is a child of the page that opens it and takes over the page's
/// style sheets, and many page containers are styled transparent. A top-level
/// dialog painted transparent shows black on X11 without a compositor, under
/// the style's black text: the dialog paints its own light background.
QString readableDialogStyle(const char* className)
{
    return QStringLiteral("%1 { background-color: #ffffff; color: #0f172a; }"
                          "%1 QAbstractItemView, %1 QLineEdit, %1 QComboBox { background-color: #ffffff;"
                          " color: #0f172a; }")
        .arg(QLatin1String(className));
}

/// The widget a file dialog belongs to: the one given, else the window the
/// user is working in (a floating tool panel stands for the window it floats
/// over). A dialog of its own sits in the middle of the screen, over the
/// panels at the window's side, and on the primary screen whatever screen the
/// program is on; one that belongs to the window opens over its middle.
QWidget* dialogOwner(QWidget* parent)
{
    if (parent)
        return parent;
    QWidget* active = QApplication::activeWindow();
    if (active && (active->windowType() == Qt::Tool) && active->parentWidget())
        return active->parentWidget()->window();
    return active;
}

QString runFileDialog(QWidget* parent, QFileDialog::AcceptMode accept, QFileDialog::FileMode mode,
    const QString& caption, const QString& dir, const QString& filter, QString* selectedFilter)
{
    QFileDialog dialog(dialogOwner(parent), caption, dir, filter);
    dialog.setAcceptMode(accept);
    dialog.setFileMode(mode);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (selectedFilter && !selectedFilter->isEmpty())
        dialog.selectNameFilter(*selectedFilter);
    dialog.setStyleSheet(readableDialogStyle("QFileDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    if (selectedFilter)
        *selectedFilter = dialog.selectedNameFilter();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.first();
}
} // namespace

QStringList DialogProvider::getOpenFileNames(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    const QStringList chosen = chooseOpenFiles(parent, caption, startFolder(dir), filter);
    if (!chosen.isEmpty())
        rememberFileDialogFolder(chosen.first());
    return chosen;
}

QStringList DialogProvider::chooseOpenFiles(
    QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QFileDialog dialog(dialogOwner(parent), caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setStyleSheet(readableDialogStyle("QFileDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}

QString DialogProvider::getOpenFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return remembered(chooseOpenFile(parent, caption, startFolder(dir), filter));
}

QString DialogProvider::getSaveFileName(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter)
{
    return remembered(chooseSaveFile(parent, caption, startFolder(dir), filter, nullptr));
}

QString DialogProvider::getSaveFileNameWithFilter(QWidget* parent, const QString& caption, const QString& dir,
                                                  const QString& filter, QString* selectedFilter)
{
    return remembered(chooseSaveFile(parent, caption, startFolder(dir), filter, selectedFilter));
}

QString DialogProvider::getExistingDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return remembered(chooseDirectory(parent, caption, startFolder(dir)));
}

QString DialogProvider::chooseOpenFile(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter)
{
    return runFileDialog(
        parent, QFileDialog::AcceptOpen, QFileDialog::ExistingFile, caption, dir, filter, nullptr);
}

QString DialogProvider::chooseSaveFile(QWidget* parent, const QString& caption, const QString& dir,
                                       const QString& filter, QString* selectedFilter)
{
    return runFileDialog(
        parent, QFileDialog::AcceptSave, QFileDialog::AnyFile, caption, dir, filter, selectedFilter);
}

QString DialogProvider::chooseDirectory(QWidget* parent, const QString& caption, const QString& dir)
{
    return runFileDialog(
        parent, QFileDialog::AcceptOpen, QFileDialog::Directory, caption, dir, QString(), nullptr);
}

bool DialogProvider::openUrl(const QUrl& url) { return QDesktopServices::openUrl(url); }

bool DialogProvider::startDetached(const QString& program, const QStringList& arguments,
                                   const QString& workingDirectory, const QStringList& environment)
{
    return launchDetached(program, arguments, workingDirectory, environment);
}

bool DialogProvider::launchDetached(const QString& program, const QStringList& arguments,
    const QString& workingDirectory, const QStringList& environment, qint64* pid)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    if (!environment.isEmpty())
        process.setEnvironment(environment);
    return process.startDetached(pid);
}

void DialogProvider::quitApplication() { QCoreApplication::quit(); }

QString DialogProvider::getText(QWidget* parent, const QString& title, const QString& label, const QString& text,
                                bool* ok)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(text);
    dialog.setStyleSheet(readableDialogStyle("QInputDialog"));
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    return accepted ? dialog.textValue() : QString();
}

QColor DialogProvider::getColor(QWidget* parent, const QColor& initial, const QString& title)
{
    QColorDialog dialog(parent);
    dialog.setWindowTitle(title);
    if (initial.isValid())
        dialog.setCurrentColor(initial);
    dialog.setStyleSheet(readableDialogStyle("QColorDialog"));
    return dialog.exec() == QDialog::Accepted ? dialog.selectedColor() : QColor();
}

QMessageBox::StandardButton DialogProvider::message(QWidget* parent, QMessageBox::Icon icon,
                                                    const QString& title, const QString& text,
                                                    QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    box.setStyleSheet(readableDialogStyle("QMessageBox"));
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton DialogProvider::question(QWidget* parent, const QString& title,
                                                     const QString& text,
                                                     QMessageBox::StandardButtons buttons,
                                                     QMessageBox::StandardButton defaultButton)
{
    return message(parent, QMessageBox::Question, title, text, buttons, defaultButton);
}

void DialogProvider::information(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogProvider::warning(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogProvider::critical(QWidget* parent, const QString& title, const QString& text)
{
    message(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DialogProvider::alert(QWidget* parent, const QString& title, const QString& message, int kind)
{
    AppAlertDialog dialog(title, message, AppAlertDialog::typeForKind(kind), parent);
    dialog.exec();
}

bool DialogProvider::confirm(QWidget* parent, const QString& title, const QString& message,
                             const QString& confirmText, const QString& cancelText)
{
    AppConfirmDialog dialog(title, message, confirmText, cancelText, parent);
    return dialog.exec() == QDialog::Accepted;
}

DialogProvider& DialogProvider::instance()
{
    static DialogProvider real;
    auto& current = installed();
    return current ? *current : real;
}

std::shared_ptr<DialogProvider> DialogProvider::setInstance(std::shared_ptr<DialogProvider> provider)
{
    auto previous = std::move(installed());
    installed() = std::move(provider);
    return previous;
}

} // namespace ortivex::ui
