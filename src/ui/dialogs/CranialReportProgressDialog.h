#pragma once

#include "ui/components/dialogs/AppDialog.h"

#include <QString>
#include <QStringList>

class QLabel;
class QProgressBar;
class QPushButton;

/// The progress of a report export: a dark card with the current step and a
/// busy bar, then the written files (Open File / Open Folder), a cloud
/// download failure (Retry / Continue with Local Data) or an error. A press
/// outside it is ignored while the export runs and closes it once a result is
/// shown. Application-modal, 440 px wide; main thread only.
class CranialReportProgressDialog : public AppDialog {
    Q_OBJECT
public:
    explicit CranialReportProgressDialog(QWidget* parent = nullptr);

    /// Busy: "↻", `text`, the busy bar; no buttons.
    void showBusy(const QString& text);
    /// Success for one file: its name, Open File / Open Folder for `path`.
    void showSuccess(const QString& path);
    /// Success for several files: their names one per line; the buttons open
    /// the first. Nothing for an empty list.
    void showSuccess(const QStringList& paths);
    /// Cloud pictures of `name` (may be empty) could not be downloaded: Retry
    /// or Continue with Local Data.
    void showCloudFailure(const QString& name);
    /// The export failed with `text`; no buttons.
    void showError(const QString& text);

    /// The title bar's text: the report is being made, is ready, or could not be made
    /// (a cloud failure still waits for the user's choice and keeps the busy title).
    QString titleText() const;
    /// Whether a result (success, cloud failure or error) is shown.
    bool showsFinalState() const { return finalState_; }
    QString statusText() const;
    QString iconText() const;
    /// The file the open buttons refer to.
    QString lastPdfPath() const { return lastPath_; }

    bool closesOnOutsideClick() const override { return finalState_; }

signals:
    void retryRequested();
    void useLocalImageRequested();

private:
    void buildLayout();
    void showState(const QString& icon, const QString& status, bool busy, bool result, bool cloud);
    void setTitleText(const QString& text);

    QLabel* title_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* status_ = nullptr;
    QProgressBar* busyBar_ = nullptr;
    QWidget* resultRow_ = nullptr;
    QWidget* cloudRow_ = nullptr;
    QString lastPath_;
    bool finalState_ = false;
};
