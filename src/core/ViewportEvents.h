#pragma once

// Events published by the viewport widget (chrome clicks and side-tool
// controls turned into requests). Plain structs; fields in order.

/// Makes a tool active (0 = none).
struct SetActiveToolEvent {
    int toolId = 0;
};

/// Asks the viewport to render.
struct RenderRequestedEvent {};

/// Asks the viewport for a frame with its next paint: every request made
/// before that paint comes to one frame. For changes that several handlers
/// make in one go (a step change), where each rendering at once would draw
/// the whole scene again.
struct FrameRequestedEvent {};

/// The volume measurement box changed: fractions 0..1 of the scan's bounds per axis.
struct VolumeMeasureBoxChangedEvent {
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0, zMin = 0, zMax = 0;
};

struct LocalSmoothBrushSizeChangedEvent { double value = 0; };     ///< mm
struct LocalSmoothBrushStrengthChangedEvent { double value = 0; };
struct LocalRemeshBrushSizeChangedEvent { double value = 0; };     ///< mm
struct LocalRemeshTargetDensityChangedEvent { double value = 0; };
struct LocalInflateBrushSizeChangedEvent { double value = 0; };    ///< mm
struct LocalInflateAmountChangedEvent { double value = 0; };
struct ImportCleanupBrushSizeChangedEvent { double value = 0; };   ///< mm

struct ImportCleanupSmoothModeChangedEvent { bool on = false; };

/// The user showed or hid the body preview.
struct BodyPreviewVisibilityToggledEvent { bool visible = false; };

struct ImportCleanupApplyRequestedEvent {};
struct ImportCleanupResetRequestedEvent {};
struct DefeatureApplyRequestedEvent {};
struct DefeatureClearRequestedEvent {};
struct HsdLayerDuplicateActiveRequestedEvent {};
/// The C key in the viewport: switch the mesh colour contrast.
struct ContrastColorToggleRequestedEvent {};
/// The contrast colouring was toggled (or a toggle found no scan); carries the state after the request.
struct ContrastColorChangedEvent {
    bool enabled = false;
};
