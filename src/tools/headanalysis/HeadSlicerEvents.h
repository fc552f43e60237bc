#pragma once

#include <vector>

#include "core/HeadSlicerSliceRow.h"
#include "core/HeadSlicerUiEvents.h"
#include "tools/headanalysis/HeadSlicer.h"

/// The measured head slices changed; `rows` in ascending height (may be empty).
struct HeadSlicerSlicesReadyEvent {
    std::vector<HeadSlicerSliceRow> rows;
};

/// The published form of engine rows (the quadrant total is dropped).
std::vector<HeadSlicerSliceRow> toPublishedRows(const std::vector<HeadSlicer::SliceRow>& rows);
