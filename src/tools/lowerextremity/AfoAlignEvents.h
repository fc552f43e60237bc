#pragma once

#include <array>
#include <cstdint>
#include <string>

// Events of the foot-plane alignment step of the AFO and insole workspaces.
// The picked landmark itself arrives as AfoAlignPointPickedEvent
// (scene/ToolClickEvents.h), published by the viewport's interactor style.

/// The panel asks for the landmark of `index` (0 first metatarsal head, 1 fifth
/// metatarsal head, 2 heel; any other value means 0).
struct AfoAlignPickPointRequestedEvent {
    std::int32_t index = 0;
};
/// The panel's Apply.
struct AfoAlignApplyRequestedEvent { };
/// The panel's Clear.
struct AfoAlignClearRequestedEvent { };

/// The landmark slot the next pick fills, -1 when no pick is awaited.
struct AfoAlignPendingEvent {
    std::int32_t index = -1;
};
/// The landmark slot that was just filled.
struct AfoAlignMarkerPlacedEvent {
    std::int32_t index = -1;
};
/// What the panel shows: placed landmarks of the strategy's count, whether
/// Apply can run and a translated text (empty after a pick).
struct AfoAlignStateChangedEvent {
    std::int32_t pickedCount = 0;
    std::int32_t requiredCount = 3;
    bool canApply = false;
    std::string message;
};
/// An alignment was applied (the history took the command).
struct AfoAlignAppliedEvent { };

/// The three sole landmarks in the frame the scan is now in, for the later
/// foot tools (the toe cap prefills from them). Millimetres. `fromInsoles`
/// tells the insole landmark step apart from the AFO alignment.
struct FootLandmarksSharedEvent {
    bool valid = false;
    std::array<double, 3> firstMetatarsal {0, 0, 0};
    std::array<double, 3> fifthMetatarsal {0, 0, 0};
    std::array<double, 3> heel {0, 0, 0};
    bool fromInsoles = false;
};
