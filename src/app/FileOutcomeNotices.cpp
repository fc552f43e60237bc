#include "app/FileOutcomeNotices.h"

#include "app/MeshQuickSaveService.h"
#include "core/EventBus.h"
#include "core/OverlayHintRequestedEvent.h"
#include "infrastructure/connections/ExportConnectionBinder.h"
#include "scene/FileManagerEvents.h"
#include "scene/Lang.h"
#include "tools/helmet/HelmetPipelineEvents.h"
#include "ui/dialogs/DialogProvider.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace application {

namespace {

constexpr int kSavedHintMs = 6000;

void showLoadFailure(const QString& filePath, const QString& reason)
{
    const QString text = Lang::tr("sys_mesh_load_failed_message").arg(QFileInfo(filePath).fileName(), reason);
    ortivex::ui::DialogProvider::instance().warning(
        QApplication::activeWindow(), Lang::tr("sys_mesh_load_failed_title"), text);
}

} // namespace

FileOutcomeNotices::FileOutcomeNotices(EventBus* bus)
    : bus_(bus)
{
    if (!bus_)
        return;
    const auto session = EventBus::SubscriptionLifetime::Session;
    ids_.push_back(bus_->subscribe<MeshLoadFailedStatusEvent>(
        [](MeshLoadFailedStatusEvent& e) {
            const QString path = e.filePath;
            const QString reason = e.reason;
            QTimer::singleShot(0, qApp, [path, reason] { showLoadFailure(path, reason); });
        },
        session));
    EventBus* target = bus_;
    const auto sayWritten = [target](const QString& path) {
        const QString where = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        target->publish(
            OverlayHintRequestedEvent {Lang::tr("sys_file_saved_to").arg(where).toStdString(), kSavedHintMs});
    };
    ids_.push_back(bus_->subscribe<ModelExportFinishedEvent>(
        [sayWritten](ModelExportFinishedEvent& e) {
            if (e.success)
                sayWritten(QString::fromStdString(e.filePath));
        },
        session));
    ids_.push_back(bus_->subscribe<MeshQuickSavedEvent>(
        [sayWritten](MeshQuickSavedEvent& e) { sayWritten(e.filePath); }, session));
    ids_.push_back(bus_->subscribe<HelmetExportFinishedEvent>(
        [sayWritten](HelmetExportFinishedEvent& e) {
            if (e.ok)
                sayWritten(QString::fromStdString(e.path));
        },
        session));
}

FileOutcomeNotices::~FileOutcomeNotices()
{
    if (!bus_)
        return;
    for (std::uint64_t id : ids_)
        bus_->unsubscribe(id);
}

} // namespace application
