#include "scene/MeshIdentityWatcher.h"

#include "scene/MeshEditingEvents.h"
#include "core/EventBus.h"
#include "scene/StorageEvents.h"
#include "scene/DensifyRemeshEvents.h"
#include "scene/FileManagerEvents.h"

#include <QFileInfo>

void MeshIdentityWatcher::subscribe(EventBus& bus)
{
    constexpr auto lifetime = EventBus::SubscriptionLifetime::Workspace;
    bus.subscribe<DefaultMeshLoadedEvent>(
        [this](DefaultMeshLoadedEvent& e) {
            fileName = QFileInfo(e.filePath).fileName().toStdString();
            fileHash.clear();
            backendId.clear();
            modified = false;
            hasCranialSnapshot = false;
        },
        lifetime);
    bus.subscribe<SmoothingRequestedEvent>([this](SmoothingRequestedEvent&) { modified = true; }, lifetime);
    bus.subscribe<SmoothingRequestedWithoutCommandEvent>(
        [this](SmoothingRequestedWithoutCommandEvent&) { modified = true; }, lifetime);
    bus.subscribe<MeshUploadedEvent>(
        [this](MeshUploadedEvent& e) {
            if (!e.success)
                return;
            if (!e.meshUuid.empty())
                backendId = e.meshUuid;
            if (!e.fileHash.empty())
                fileHash = e.fileHash;
        },
        lifetime);
    bus.subscribe<MeshDownloadedEvent>(
        [this](MeshDownloadedEvent& e) {
            if (e.success && e.slot == 0 && e.requester.empty())
                backendId = e.meshUuid;
        },
        lifetime);
    bus.subscribe<CranialSnapshotUuidUpdatedEvent>(
        [this](CranialSnapshotUuidUpdatedEvent& e) {
            if (!e.meshUploadId.isEmpty())
                backendId = e.meshUploadId.toStdString();
            if (e.snapshotSaved)
                hasCranialSnapshot = true;
        },
        lifetime);
}
