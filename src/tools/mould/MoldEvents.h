#pragma once

#include <string>
#include <vector>

/// Events between the mould tool (tool 54) and its panel's binder. Plain
/// values; texts are already translated (UTF-8).

/// Which automatic trim line the mould tool offers in the current workspace.
enum class MoldTrimLineKind : int { None = 0, Afo = 1, Leg = 2 };

/// AFO variants of the mould trim line (the panel's type selector index).
enum class AfoMoldType : int { Solid = 0, PosteriorLeafSpring = 1 };

// ---- panel -> tool ------------------------------------------------------------------

struct MoldActivateRequestedEvent { };
/// Depth 0 to 50 mm, band 0 to 40 mm, passes 0 to 30 as the panel offers them (not clamped by the tool).
struct MoldParamsChangedEvent {
    double depthMm = 5.0;
    double bandMm = 8.0;
    int smoothingPasses = 8;
};
struct MoldApplyRequestedEvent { };
struct MoldConfirmRequestedEvent { };
struct MoldBackToSplineRequestedEvent { };
struct MoldClearRequestedEvent { };
/// false: side A (raise the side away from the markers' centre), true: side B.
struct MoldRegionSideToggledEvent {
    bool otherSide = false;
};
/// Index of AfoMoldType.
struct MoldTrimLineTypeChangedEvent {
    int index = 0;
};
struct MoldTrimLinePickRefRequestedEvent { };
struct MoldTrimLineUndoRefRequestedEvent { };
struct MoldTrimLineRedoRefRequestedEvent { };
struct MoldTrimLineGenerateRequestedEvent { };
/// The trim-line strategy's settings in the panel's order.
struct MoldTrimLineParamsChangedEvent {
    std::vector<double> values;
};

// ---- tool -> panel ------------------------------------------------------------------

struct MoldApplyStartedEvent { };
struct MoldApplyFinishedEvent {
    bool ok = false;
    std::string message; ///< empty on success
};
struct MoldConfirmFinishedEvent {
    bool ok = false;
};
struct MoldLoopStateChangedEvent {
    bool closed = false;
};
struct MoldPreviewControlsVisibleEvent {
    bool visible = false;
};
/// Index of MoldTrimLineKind.
struct MoldTrimLineKindEvent {
    int kind = 0;
};
struct MoldTrimLineReadyEvent {
    bool ok = false;
    std::string message;
    int pickedCount = 0; ///< landmarks picked
    int requiredCount = 0; ///< landmarks the strategy needs, 0 without one
    bool allPicked = false; ///< requiredCount > 0 and pickedCount >= requiredCount
};
