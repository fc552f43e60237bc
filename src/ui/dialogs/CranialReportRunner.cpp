#include "ui/dialogs/CranialReportRunner.h"

#include "core/EventBus.h"
#include "core/MainThreadBusyScope.h"
#include "core/session/TrainingSession.h"
#include "scene/Lang.h"
#include "ui/components/dialogs/AppAlertDialog.h"
#include "ui/dialogs/CranialPatientRecordDialog.h"
#include "ui/dialogs/CranialReportProgressDialog.h"
#include "ui/dialogs/CranialReportServices.h"
#include "ui/dialogs/DialogProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

namespace {

constexpr int kPollIntervalMs = 40;

} // namespace

CranialReportRunner::CranialReportRunner(QWidget* parent)
    : busyBus_(EventBus::TryGetInstance())
{
    busySign_ = std::make_unique<MainThreadBusyScope>(
        busyBus_.get(), Lang::tr("cmp_runner_preparing").toStdString());
    QWidget* window = parent ? parent->window() : nullptr;
    if (window) {
        overlay_ = new QWidget(window);
        overlay_->setStyleSheet(QStringLiteral("background: rgba(0,0,0,150);"));
        overlay_->setAttribute(Qt::WA_StyledBackground);
        overlay_->setGeometry(window->rect());
        overlay_->show();
        overlay_->raise();
    }
    auto* dialog = new CranialReportProgressDialog(window);
    dialog_ = dialog;
    std::shared_ptr<RunState> state = state_;
    QObject::connect(dialog, &QDialog::rejected, dialog, [state] { state->cancelled = !state->finished; });
    if (QWidget* overlay = overlay_.data())
        QObject::connect(dialog, &QDialog::finished, overlay, &QObject::deleteLater);
    dialog->showBusy(Lang::tr("cmp_runner_preparing"));
    dialog->show();
    dialog->raise();
    if (window) {
        const QRect area = window->geometry();
        dialog->move((area.left() + area.right()) / 2 - dialog->width() / 2,
            (area.top() + area.bottom()) / 2 - dialog->height() / 2);
    }
    QCoreApplication::processEvents();
}

CranialReportRunner::~CranialReportRunner()
{
    endBusySign();
    if (state_->finished)
        return;
    if (dialog_)
        dialog_->deleteLater();
    if (overlay_)
        overlay_->deleteLater();
}

bool CranialReportRunner::isCancelled() const
{
    return state_->cancelled;
}

bool CranialReportRunner::isFinished() const
{
    return state_->finished;
}

bool CranialReportRunner::stopped() const
{
    return state_->cancelled || !dialog_;
}

bool CranialReportRunner::setStatus(const QString& text)
{
    if (stopped())
        return false;
    dialog_->showBusy(text);
    QCoreApplication::processEvents();
    return !stopped();
}

bool CranialReportRunner::waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    Q_ASSERT(condition);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const bool value = condition();
        if (value || stopped() || clock.elapsed() >= timeoutMs)
            return value;
        QEventLoop loop;
        QTimer::singleShot(kPollIntervalMs, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void CranialReportRunner::awaitAutoMaxScan(vtkPolyData* mesh, int timeoutMs)
{
    const auto scanning = ortivex::ui::cranialReportServices().isMaxCircumferenceScanRunning;
    if (!mesh || !scanning || !scanning(mesh))
        return;
    if (!stopped()) {
        dialog_->showBusy(Lang::tr("cmp_runner_scanning_max_plane"));
        QCoreApplication::processEvents();
    }
    waitUntil([scanning, mesh] { return !scanning(mesh); }, timeoutMs);
}

int CranialReportRunner::askCloudFailureChoice(const QString& name)
{
    if (stopped())
        return 2;
    CranialReportProgressDialog* dialog = dialog_.data();
    dialog->showCloudFailure(name);
    int choice = 2;
    QEventLoop loop;
    const auto answer = [&choice, &loop](int value) {
        return [&choice, &loop, value] {
            choice = value;
            loop.quit();
        };
    };
    const QMetaObject::Connection connections[] = {
        QObject::connect(dialog, &CranialReportProgressDialog::retryRequested, &loop, answer(0)),
        QObject::connect(dialog, &CranialReportProgressDialog::useLocalImageRequested, &loop, answer(1)),
        QObject::connect(dialog, &QDialog::rejected, &loop, answer(2)),
        // A dialog deleted meanwhile ends the question as cancelled.
        QObject::connect(dialog, &QObject::destroyed, &loop, answer(2)),
    };
    loop.exec();
    for (const QMetaObject::Connection& connection : connections)
        QObject::disconnect(connection);
    if ((choice == 0 || choice == 1) && dialog_)
        dialog_->showBusy(Lang::tr("cmp_runner_continuing"));
    return choice;
}

void CranialReportRunner::setDialogHidden(bool hidden)
{
    if (!dialog_)
        return;
    if (hidden) {
        dialog_->hide();
        return;
    }
    dialog_->show();
    dialog_->raise();
    QCoreApplication::processEvents();
}

void CranialReportRunner::endBusySign()
{
    busySign_.reset();
    busyBus_.reset();
}

void CranialReportRunner::finishWithFiles(const QStringList& paths)
{
    endBusySign();
    state_->finished = true;
    if (dialog_)
        dialog_->showSuccess(paths);
}

void CranialReportRunner::finishWithError(const QString& text)
{
    endBusySign();
    state_->finished = true;
    if (dialog_)
        dialog_->showError(text);
}

std::optional<CranialPatientDemographics> askCranialPatientRecord(
    QWidget* parent, const CranialPatientDemographics* prefill)
{
    CranialPatientRecordDialog dialog(parent, prefill);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const CranialPatientDemographics record = dialog.demographics();
    if (record.fullName.trimmed().isEmpty()) {
        AppAlertDialog::alert(parent, Lang::tr("hel_report_missing_info_title"),
            Lang::tr("cmp_name_required"), AppAlertDialog::Warning);
        return std::nullopt;
    }
    return record;
}

std::optional<CranialReportTarget> askCranialReportTarget(QWidget* parent,
    const CranialPatientDemographics* prefill, const QString& title, const QString& suggestedPath)
{
    const bool training = core::session::TrainingSession::isActive();
    CranialPatientDemographics trainingPrefill = prefill ? *prefill : CranialPatientDemographics {};
    if (training && trainingPrefill.fullName.trimmed().isEmpty())
        trainingPrefill.fullName = Lang::tr("training_patient_name");
    const std::optional<CranialPatientDemographics> record
        = askCranialPatientRecord(parent, training ? &trainingPrefill : prefill);
    if (!record)
        return std::nullopt;

    QString suggestion = suggestedPath;
    if (training) {
        // Training reports carry the training prefix, never a pseudonym.
        const QFileInfo suggested(suggestedPath);
        const QString name = Lang::tr("training_file_prefix") + suggested.fileName();
        suggestion = suggested.path() == QLatin1String(".") ? name : QDir(suggested.path()).filePath(name);
    } else if (const auto& anonymise = ortivex::ui::cranialReportServices().anonymiseFilePath) {
        suggestion = anonymise(suggestedPath, record->fullName);
    }

    QString path = ortivex::ui::DialogProvider::instance().getSaveFileName(
        parent, title, suggestion, QStringLiteral("PDF (*.pdf)"));
    if (path.isEmpty())
        return std::nullopt;
    if (!path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        path += QLatin1String(".pdf");
    return CranialReportTarget {*record, path};
}
