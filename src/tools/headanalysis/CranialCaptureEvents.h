#pragma once

#include "core/AppSessionEvents.h" // CranialAutoSaveRequestedEvent
#include "tools/headanalysis/HeadSlicerEvents.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QString>

#include <array>
#include <optional>

/// The cranial capture switched the active treatment phase (for example when
/// a visit of another phase is opened); the timeline bar follows it.
struct CranialPhaseSwitchedEvent {
    int phaseIndex = 0;
};

// Requests of the cranial capture panel and its binders.

/// Take a picture of a view: "front", "back", "left", "right", "top", or
/// "slice" followed by a height. The capture button sends useCurrentCamera
/// false (the view's preset), the retake button true (what the user sees).
struct CranialPhotoCaptureRequestedEvent {
    QString view;
    bool useCurrentCamera = false;
};

/// Put the camera into a view's preset without taking a picture.
struct CranialCameraPresetRequestedEvent {
    QString view;
};

struct CranialSaveDialogRequestedEvent { };
/// The cranial analysis report as a PDF of the current scan alone
/// (published by the export panel's binder; `includeComparison` is always false).
struct CranialSinglePdfExportRequestedEvent {
    bool includeComparison = false;
};
/// Turn the camera to the head slice at `heightMm` for a section picture.
struct CranialCustomSliceConfigureRequestedEvent {
    double heightMm = 0.0;
};

/// The capture panel switched between its Camera (0) and Manual Photos (1) tabs.
struct CranialCaptureTabChangedEvent {
    int tabIndex = 0;
};
/// The user confirmed a custom section height (whole millimetres).
struct CranialCustomSliceAddedEvent {
    int heightMm = 0;
};
/// The custom section height dialog opened or closed.
struct CranialCustomSliceDialogShownEvent { };
struct CranialCustomSliceDialogHiddenEvent { };

/// The panel's photos added from files, keyed "manual_" and a number.
struct CranialManualPhotosStagedEvent {
    QMap<QString, QImage> manualPhotos;
};

/// The save dialog (or the comparison workspace) starts an upload of these.
struct CranialUploadStartRequestedEvent {
    QMap<QString, QImage> photos;
    QMap<QString, QImage> manualPhotos;
    QList<HeadSlicerSliceRow> slices;
};

// Published by the cranial capture.

/// A new picture of `view`.
struct CranialPhotoCapturedEvent {
    QString view;
    QImage image;
};

/// Every captured view picture after a change.
struct CranialPhotosSyncEvent {
    QMap<QString, QImage> photos;
};

/// Open the save-to-server dialog with these (the dialog takes the manual photos).
struct CranialSaveToServerDialogShowEvent {
    QMap<QString, QImage> photos;
    QList<HeadSlicerSliceRow> slices;
    QMap<QString, QImage> manualPhotos;
};

/// Start the single-scan PDF report with these.
struct CranialSinglePdfFlowRequestedEvent {
    QMap<QString, QImage> photos;
    QMap<QString, QImage> manualPhotos;
    QList<HeadSlicerSliceRow> slices;
    std::optional<std::array<double, 3>> leftEar; ///< placed left ear landmark, head frame (mm)
    std::optional<std::array<double, 3>> rightEar; ///< placed right ear landmark, head frame (mm)
    /// Whether the head was aligned to its landmarks; unset when not known.
    /// False makes the report's pre-check warn that the scan is not aligned.
    std::optional<bool> headAligned;
};

/// Upload outcome of one picture or manual photo.
struct CranialImageSaveStatusEvent {
    QString key;
    bool saved = false;
};

/// An upload succeeded as a whole.
struct CranialAllImagesSavedEvent { };
