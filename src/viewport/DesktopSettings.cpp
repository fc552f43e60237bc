/*
 * Copies the stored viewport preferences into one plain struct, turning text choices into flags or
 * enum values and limiting the sensitivities on the way. The store is only read, so an
 * out-of-range value stays there as it is.
 */
#include "viewport/DesktopSettings.h"

#include <algorithm>

#include "scene/SettingsStore.h"

int clampSensitivity(int percent) { return std::clamp(percent, 20, 200); }

DesktopSettings desktopSettingsFrom(const SettingsStore* store)
{
    DesktopSettings s;
    if (!store)
        return s;
    s.darkPlane = store->viewportDarkPlane();
    s.invertOrbitX = store->invertOrbitX();
    s.invertOrbitY = store->invertOrbitY();
    s.invertZoom = store->invertZoom();
    // A stored 350 becomes 200 and a stored 5 becomes 20.
    s.orbitSensitivity = clampSensitivity(store->orbitSensitivity());
    s.zoomSensitivity = clampSensitivity(store->zoomSensitivity());
    s.trackpad = store->inputDevice() == QLatin1String("trackpad");
    s.perfHud = store->showPerfHud();
    s.navCube = store->showNavCube();
    s.cornerAxes = store->showCornerAxes();
    const QString cursor = store->viewportCursor();
    // There is no final else: another name leaves the struct's initial Cursor::Default in place.
    if (cursor == QLatin1String("crosshair"))
        s.cursor = DesktopSettings::Cursor::Crosshair;
    else if (cursor == QLatin1String("hand"))
        s.cursor = DesktopSettings::Cursor::OpenHand;
    // The lighting and occlusion values are taken as stored, without limits applied here.
    s.render.lightIntensity = store->lightIntensity();
    s.render.fillLightRatio = store->fillLightRatio();
    s.render.warmth = store->warmth();
    s.render.ambient = store->ambient();
    s.render.diffuse = store->diffuse();
    s.render.specular = store->specular();
    s.render.specularPower = store->specularPower();
    s.render.ssaoEnabled = store->ssaoEnabled();
    s.render.ssaoRadius = store->ssaoRadius();
    s.fxaa = store->antiAliasing() != QLatin1String("off");
    return s;
}
