/*
 * Packs the images, slice rows and scan identifiers into one event and binds the caller's
 * callbacks to its onFinished, which queues them on the application object's thread.
 */
#include "tools/cranial/CranialUploadOrchestrator.h"

#include "core/EventBus.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

void CranialUploadOrchestrator::run(EventBus* bus, QMap<QString, QImage> photos,
    QMap<QString, QImage> manualPhotos, HeadSlicerSliceRowList slices, const std::string& meshFileName,
    const std::string& meshUploadId, bool smoothingApplied, StatusCallback status, DoneCallback done) const
{
    if (photos.isEmpty() && manualPhotos.isEmpty() && slices.isEmpty())
        return;
    // Without a bus the call ends silently; neither callback runs.
    if (!bus)
        return;
    CranialImagesUploadRequestedEvent event;
    event.meshFileName = QString::fromStdString(meshFileName);
    event.meshUploadId = QString::fromStdString(meshUploadId);
    // The keys are copied before the maps are moved into the event; afterwards the maps could no
    // longer be relied on to list them.
    const QStringList photoKeys = photos.keys();
    const QStringList manualKeys = manualPhotos.keys();
    event.photos = std::move(photos);
    event.manualPhotos = std::move(manualPhotos);
    event.slices = std::move(slices);
    event.smoothingApplied = smoothingApplied;
    // Everything is captured by value because the answer may come long after run has returned.
    event.onFinished = [photoKeys, manualKeys, status = std::move(status), done = std::move(done)](bool success) {
        QCoreApplication* app = QCoreApplication::instance();
        // With no application object there is no event loop to deliver to, so the answer is
        // dropped.
        if (!app)
            return;
        // Always queued, also from the main thread: the callbacks run after
        // the storer's call has returned.
        QMetaObject::invokeMethod(
            app,
            [photoKeys, manualKeys, status, done, success]() {
                // Either callback may be empty. Photos "a" and "b" with manual photo "c" report a,
                // b, c and then done; on failure each key gets false and done is not called.
                if (status) {
                    for (const QString& key : photoKeys)
                        status(key, success);
                    for (const QString& key : manualKeys)
                        status(key, success);
                }
                if (success && done)
                    done();
            },
            Qt::QueuedConnection);
    };
    bus->publish(std::move(event));
}
