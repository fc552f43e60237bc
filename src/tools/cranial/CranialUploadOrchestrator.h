#pragma once

#include "tools/headanalysis/HeadSlicerEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <functional>
#include <string>

class EventBus;

using HeadSlicerSliceRowList = QList<HeadSlicerSliceRow>;

/// Hands cranial pictures, manual photos and slice rows of one scan to the
/// storer (the backend client) and to the comparison workspace. The storer
/// calls `onFinished` exactly once with the outcome, from any thread.
struct CranialImagesUploadRequestedEvent {
    QString meshFileName; ///< the scan's file name; finds the scan's snapshot in the backend
    QString meshUploadId; ///< the scan's upload record id; may be empty
    QMap<QString, QImage> photos; ///< captured view pictures by view key
    QMap<QString, QImage> manualPhotos; ///< photos added from files by key
    HeadSlicerSliceRowList slices;
    bool smoothingApplied = false;
    std::function<void(bool)> onFinished;
};

/// Publishes CranialImagesUploadRequestedEvent and turns the storer's one
/// answer into per-image status calls on the main thread. No state.
class CranialUploadOrchestrator {
public:
    using StatusCallback = std::function<void(const QString& key, bool saved)>;
    using DoneCallback = std::function<void()>;

    /// Nothing at all (no event, no callback) when the three collections are
    /// empty. Otherwise publishes the event; when the storer answers, runs
    /// later on the main thread: `status` for every photo key, then every
    /// manual photo key (ascending), with the outcome, then `done` on success
    /// only. A storer that never answers leaves the keys without status.
    void run(EventBus* bus, QMap<QString, QImage> photos, QMap<QString, QImage> manualPhotos,
        HeadSlicerSliceRowList slices, const std::string& meshFileName, const std::string& meshUploadId,
        bool smoothingApplied, StatusCallback status, DoneCallback done) const;
};
