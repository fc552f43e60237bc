#pragma once

#include <string>

// Requests of the insole arch fill panel (published by its binder) and the
// arch fill handler's answers. Regions: 0 medial, 1 lateral.

/// On every workspace step change: true exactly for the arch fill step.
struct InsolesArchFillStepActiveEvent {
    bool active = false;
};
/// A region chip was toggled (also sent for both regions on entering the step).
struct InsolesArchFillRegionEnabledEvent {
    int region = 0;
    bool enabled = false;
};
/// "Suggest from Landmarks".
struct InsolesArchFillSuggestRequestedEvent { };
/// "Clear region".
struct InsolesArchFillClearRequestedEvent { };
/// "Edit Boundary" (true) / "Finish Editing" (false).
struct InsolesArchFillSplineEditEvent {
    bool editing = false;
};
/// The amount (mm, or percent of the medial arch height), its unit and the
/// edge blend width (mm) of one region.
struct InsolesArchFillParamsChangedEvent {
    int region = 0;
    double amount = 0.0;
    bool percent = false;
    double blend = 15.0;
};
/// "Show Preview" (true) / "Hide Preview" (false).
struct InsolesArchFillPreviewToggledEvent {
    bool visible = false;
};
/// "Apply Fill".
struct InsolesArchFillApplyRequestedEvent { };

/// The arch fill state for the panel; texts are translated, empty when none.
struct InsolesArchFillStateEvent {
    bool medialReady = false;
    bool lateralReady = false;
    bool editing = false;
    bool previewOn = false;
    std::string status;
    std::string previewStatus;
};
/// An apply was executed; `removed` when it only took an earlier correction away.
struct InsolesArchFillAppliedEvent {
    bool removed = false;
};
