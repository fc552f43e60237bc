#include "viewport/DesktopSettings.h"

#include <algorithm>

#include "scene/SettingsStore.h"

int clampSensitivity(int percent) { return std::clamp(percent, 20, 200); }

DesktopSettings desktopSettingsFrom(const SettingsStore* bridge)
{
    DesktopSettings s;
    if (!bridge)
        return s;
    s.darkPlane = bridge->viewportDarkPlane();
    s.invertOrbitX = bridge->invertOrbitX();
    s.invertOrbitY = bridge->invertOrbitY();
    s.invertZoom = bridge->invertZoom();
    s.orbitSensitivity = clampSensitivity(bridge->orbitSensitivity());
    s.zoomSensitivity = clampSensitivity(bridge->zoomSensitivity());
    s.trackpad = bridge->inputDevice() == QLatin1String("trackpad");
    s.perfHud = bridge->showPerfHud();
    s.navCube = bridge->showNavCube();
    s.cornerAxes = bridge->showCornerAxes();
    const QString cursor = bridge->viewportCursor();
    if (cursor == QLatin1String("crosshair"))
        s.cursor = DesktopSettings::Cursor::Crosshair;
    else if (cursor == QLatin1String("hand"))
        s.cursor = DesktopSettings::Cursor::OpenHand;
    s.render.lightIntensity = bridge->lightIntensity();
    s.render.fillLightRatio = bridge->fillLightRatio();
    s.render.warmth = bridge->warmth();
    s.render.ambient = bridge->ambient();
    s.render.diffuse = bridge->diffuse();
    s.render.specular = bridge->specular();
    s.render.specularPower = bridge->specularPower();
    s.render.ssaoEnabled = bridge->ssaoEnabled();
    s.render.ssaoRadius = bridge->ssaoRadius();
    s.fxaa = bridge->antiAliasing() != QLatin1String("off");
    return s;
}
