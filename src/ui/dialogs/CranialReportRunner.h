#pragma once

// The frame of a report export on the main thread: the questions before it
// (the patient record, then the file) and the runner that dims the window,
// shows the progress dialog, turns its close button into a cancel flag and
// waits without blocking the interface.

#include "ui/dialogs/CranialPatientDemographics.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class CranialReportProgressDialog;
class EventBus;
class MainThreadBusyScope;
class QWidget;
class vtkPolyData;

/// One export's progress, on the caller's stack. Created busy with the
/// progress dialog shown (centred on the parent's window, which a dark
/// overlay dims); rejecting the dialog before the run finished cancels it,
/// after which every status change, wait or question returns at once. A
/// finished run leaves the dialog showing its result until the user closes
/// it; an unfinished one removes dialog and overlay with the runner.
/// From its creation until it finishes (or goes) the run is also announced as
/// main-thread work on the process-wide bus (MainThreadBusyScope), so the
/// viewport's busy card is painted at once: the report is built and printed
/// on the main thread, and between its waits nothing else could paint it.
/// The waits run local event loops: callers must expect re-entrant event
/// handling (timers, repaints, signals) inside them. Main thread only.
class CranialReportRunner {
public:
    /// `parent` may be null: then no overlay and no centring.
    explicit CranialReportRunner(QWidget* parent);
    ~CranialReportRunner();
    CranialReportRunner(const CranialReportRunner&) = delete;
    CranialReportRunner& operator=(const CranialReportRunner&) = delete;

    /// Shows `text` as the busy step and processes pending events. False (at
    /// once, or after the events) when the run is cancelled or the dialog is
    /// gone: the caller stops its work.
    bool setStatus(const QString& text);

    /// Polls `condition` (must be set) every 40 ms in a local event loop until
    /// it is true, the run is cancelled or `timeoutMs` has passed; returns its
    /// last value.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

    /// When the background maximum-circumference scan works on `mesh`: shows
    /// that step and waits (as waitUntil) until it no longer does. Returns at
    /// once otherwise. The caller reads the scan's result afterwards.
    void awaitAutoMaxScan(vtkPolyData* mesh, int timeoutMs);

    /// Shows the cloud failure for `name` and waits for the user: 0 retry,
    /// 1 use the local data, 2 cancelled (also when the run already was, or
    /// the dialog is gone; closing the dialog here cancels the run).
    int askCloudFailureChoice(const QString& name);

    /// Hides the progress dialog while another dialog is shown, or shows it
    /// again, raised, with pending events processed.
    void setDialogHidden(bool hidden);

    /// Ends the run: the dialog, when it still exists, shows the written files
    /// (open file / folder) or the error.
    void finishWithFiles(const QStringList& paths);
    void finishWithError(const QString& text);

    bool isCancelled() const;
    bool isFinished() const;
    CranialReportProgressDialog* progressDialog() const { return dialog_.data(); }
    QWidget* overlay() const { return overlay_.data(); }

private:
    struct RunState {
        bool cancelled = false;
        bool finished = false;
    };
    bool stopped() const;

    void endBusySign();

    QPointer<QWidget> overlay_;
    QPointer<CranialReportProgressDialog> dialog_;
    std::shared_ptr<EventBus> busyBus_; ///< keeps the bus of busySign_ alive
    std::unique_ptr<MainThreadBusyScope> busySign_;
    // Shared with the dialog's rejected handler, which may outlive the runner.
    std::shared_ptr<RunState> state_ = std::make_shared<RunState>();
};

/// The answer of askCranialReportTarget.
struct CranialReportTarget {
    CranialPatientDemographics patient;
    QString pdfPath;
};

/// Runs the patient record dialog modally with `prefill` (may be null). No
/// record when it is cancelled, or when the accepted name is blank: then the
/// "Full name is required." alert is shown.
std::optional<CranialPatientDemographics> askCranialPatientRecord(
    QWidget* parent, const CranialPatientDemographics* prefill);

/// The patient record, then the PDF file (platform save dialog titled
/// `title`, proposing `suggestedPath` pseudonymised for the patient; ".pdf"
/// appended when the chosen name lacks it in any case). In a training session
/// a blank name becomes the training patient's and the proposed file gets the
/// training prefix instead of a pseudonym. Nothing when either is cancelled.
std::optional<CranialReportTarget> askCranialReportTarget(QWidget* parent,
    const CranialPatientDemographics* prefill, const QString& title, const QString& suggestedPath);
