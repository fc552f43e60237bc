#pragma once

/// A stored head alignment history was replayed onto the loaded head scan
/// (published by the alignment history sync): the head is already aligned,
/// so the automatic alignment after the next landmark placement is skipped.
struct HeadAlignmentHistoryReplayedEvent {};
