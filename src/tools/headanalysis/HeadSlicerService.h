#pragma once

#include <memory>

#include "tools/headanalysis/HeadSlicer.h"

class EventBus;

/// Owner of the cranial workspace's head slicer engine. Created by the tool
/// container for the workspaces that show the head slicer; the engine exists
/// from construction to destruction. Main thread only.
class HeadSlicerService {
public:
    HeadSlicerService();
    ~HeadSlicerService();

    HeadSlicerService(const HeadSlicerService&) = delete;
    HeadSlicerService& operator=(const HeadSlicerService&) = delete;

    /// The engine (not owned by the caller); callers still test it for null.
    HeadSlicer* slicer() const;

    /// Publishes HeadSlicerSlicesReadyEvent with the engine's slice table on
    /// `bus`, also when the table is empty. Nothing without a bus. Computes
    /// the slab volumes on the calling thread.
    void publishSlicesReady(EventBus* bus);

private:
    std::unique_ptr<HeadSlicer> slicer_;
};
