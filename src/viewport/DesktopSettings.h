#pragma once

#include <QString>

#include "viewport/RenderingHandler.h"

class SettingsStore;

/// The viewport preferences as the viewport applies them, read in one go from
/// the settings store (or the defaults without one).
struct DesktopSettings {
    enum class Cursor { Default, Crosshair, OpenHand };

    bool darkPlane = true;
    bool invertOrbitX = false;
    bool invertOrbitY = false;
    bool invertZoom = false;
    int orbitSensitivity = 100; ///< percent, 20..200
    int zoomSensitivity = 100;  ///< percent, 20..200
    bool trackpad = false;
    bool perfHud = false;
    bool navCube = true;
    bool cornerAxes = false;
    Cursor cursor = Cursor::Default;
    RenderSettings render;
    bool fxaa = true;
};

/// Reads the settings store's viewport preferences. Sensitivities become min(v, 200)
/// with values up to 20 raised to 20; the trackpad flag is set exactly for
/// "trackpad"; the cursor is a crosshair for "crosshair", an open hand for
/// "hand" and the default otherwise; FXAA stays on unless anti-aliasing is
/// exactly "off". A null store gives the defaults.
DesktopSettings desktopSettingsFrom(const SettingsStore* store);

/// A sensitivity in percent clamped to 20..200.
int clampSensitivity(int percent);
