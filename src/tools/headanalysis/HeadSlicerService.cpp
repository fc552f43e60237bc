/*
 * Owns the engine and turns its slice table into an event: the rows are collected, copied into
 * their published form and handed to the bus.
 */
#include "tools/headanalysis/HeadSlicerService.h"

#include "core/EventBus.h"
#include "tools/headanalysis/HeadSlicerEvents.h"

HeadSlicerService::HeadSlicerService()
    : slicer_(std::make_unique<HeadSlicer>())
{
}

HeadSlicerService::~HeadSlicerService() = default;

HeadSlicer* HeadSlicerService::slicer() const
{
    return slicer_.get();
}

void HeadSlicerService::publishSlicesReady(EventBus* bus)
{
    if (!bus || !slicer_)
        return;
    bus->publish(HeadSlicerSlicesReadyEvent {toPublishedRows(slicer_->collectSliceRows())});
}

std::vector<HeadSlicerSliceRow> toPublishedRows(const std::vector<HeadSlicer::SliceRow>& rows)
{
    std::vector<HeadSlicerSliceRow> out;
    out.reserve(rows.size());
    for (const HeadSlicer::SliceRow& r : rows) {
        // The values are matched by position, so their order must follow the fields of
        // HeadSlicerSliceRow; two swapped lengths would still compile.
        out.push_back({r.roundedHeightMm, r.heightMm, r.apChordMm, r.mlChordMm, r.diagonal1Mm, r.diagonal2Mm,
            r.hullPerimeterMm, r.slabVolumeMm3, r.q1VolumeMm3, r.q2VolumeMm3, r.q3VolumeMm3, r.q4VolumeMm3});
    }
    return out;
}
