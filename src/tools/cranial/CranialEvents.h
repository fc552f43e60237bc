#pragma once

#include "core/HelmetLayerPanelEvents.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

// Requests of the helmet design workspace's cranial step panels and the
// answers of its slice and symmetry tools. Main thread.

// ---- requests ----------------------------------------------------------------

struct HsdCranialAddCuttingPlaneEvent { };
struct HsdCranialRemoveCuttingPlaneEvent {
    int index = 0;
};
/// Turns cutting plane `index` to the normal (sin t cos a, sin t sin a, cos t).
struct HsdCranialSetCuttingAngleEvent {
    int index = 0;
    double tiltDeg = 0.0;
    double azimuthDeg = 0.0;
};
/// Takes a new symmetry snapshot of the head for the cross sections.
struct HsdSymmetryRecaptureRequestedEvent { };
struct HsdSymmetryCommitRequestedEvent { };
struct HsdSymmetryResetRequestedEvent { };
struct HsdSymmetryAutoFillRequestedEvent { };
/// Shape parameters of the symmetric target (each 0..1).
struct HsdCranialShapeParamsEvent {
    double sym = 1.0;   ///< share of the left-right asymmetry removed
    double ratio = 0.0; ///< pull towards the predicted cephalic index
    double local = 0.0; ///< smoothing of local shape
};

// ---- answers of the slice tool ------------------------------------------------------

/// Progress of the background preparation; `messageKey` is a translation key.
struct HsdCranialPrepProgressEvent {
    int percent = 0; ///< 0..100
    bool finished = false;
    bool succeeded = false;
    std::string messageKey;
};
/// Extent of the head at activation (mm).
struct HsdHeadMetricsEvent {
    double sliceRangeMm = 0.0; ///< Z upper limit - Z lower limit
    double widthMm = 0.0;      ///< xmax - xmin
    double lengthMm = 0.0;     ///< ymax - ymin
};
/// The outline of one scene layer on a slice plane, in the plane's 2D
/// coordinates (mm). Layers: 1 head, 90 helmet target, 1..79 helmet layers,
/// 0 symmetry snapshot, -2 its mirror image.
struct SectionContour {
    int layerId = 0;
    std::vector<std::pair<double, double>> points;
};
/// Outlines of every layer on section `sectionId`: 0 the X plane (y, z), 1 the
/// Y plane (x, z), 2 the axial plane (x, y), 3 + i cutting plane i (u, v).
/// Ascending layer id, the mirror (-2) last.
struct HsdSectionContourReadyEvent {
    int sectionId = 0;
    std::vector<SectionContour> contours;
};
struct HsdCranialCuttingAngleReadyEvent {
    int index = 0;
    double tiltDeg = 0.0;
    double azimuthDeg = 0.0;
};
/// CVAI and cephalic index of the prepared head (percent).
struct HsdCranialClassificationReadyEvent {
    double cvaiPercent = 0.0;
    double cephalicIndex = 0.0;
    double reserved = 0.0; ///< always 0
    double diagonal1Mm = 0.0;
    double diagonal2Mm = 0.0;
    bool valid = false;
};
