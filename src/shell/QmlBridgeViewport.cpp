// The viewport preference properties of the QML bridge: each reads and writes
// through the settings service, whose change signals the constructor forwards.
#include "shell/QmlBridge.h"

#include "scene/QmlSettingsService.h"

// The bridge keeps no copy of a preference: a getter asks the service at the moment of the call.
// m_settings is dereferenced without a check, here and in the accessors below, so it must be set
// before QML reads or writes a property.
bool QmlBridge::viewportDarkPlane() const { return m_settings->viewportDarkPlane(); }
// The setter emits nothing itself. QML hears of a change only when the service emits its own
// signal and forwardViewportPreferenceSignals() relays it, so whether writing the current value
// again is announced is up to the service.
void QmlBridge::setViewportDarkPlane(bool value) { m_settings->setViewportDarkPlane(value); }

bool QmlBridge::invertOrbitX() const { return m_settings->invertOrbitX(); }
void QmlBridge::setInvertOrbitX(bool value) { m_settings->setInvertOrbitX(value); }

bool QmlBridge::invertOrbitY() const { return m_settings->invertOrbitY(); }
void QmlBridge::setInvertOrbitY(bool value) { m_settings->setInvertOrbitY(value); }

bool QmlBridge::invertZoom() const { return m_settings->invertZoom(); }
void QmlBridge::setInvertZoom(bool value) { m_settings->setInvertZoom(value); }

bool QmlBridge::showNavCube() const { return m_settings->showNavCube(); }
void QmlBridge::setShowNavCube(bool value) { m_settings->setShowNavCube(value); }

bool QmlBridge::showCornerAxes() const { return m_settings->showCornerAxes(); }
void QmlBridge::setShowCornerAxes(bool value) { m_settings->setShowCornerAxes(value); }

bool QmlBridge::showPerfHud() const { return m_settings->showPerfHud(); }
void QmlBridge::setShowPerfHud(bool value) { m_settings->setShowPerfHud(value); }

// This switch and ssaoRadius() are separate settings: neither setter here writes the other value,
// so a caller that wants to change both has to set both.
bool QmlBridge::ssaoEnabled() const { return m_settings->ssaoEnabled(); }
void QmlBridge::setSsaoEnabled(bool value) { m_settings->setSsaoEnabled(value); }

int QmlBridge::orbitSensitivity() const { return m_settings->orbitSensitivity(); }
// Integers are handed on exactly as given, here and in the setters down to setSsaoRadius(). The
// bridge neither clamps nor scales them, so a range has to be kept by the caller or by the
// service.
void QmlBridge::setOrbitSensitivity(int value) { m_settings->setOrbitSensitivity(value); }

int QmlBridge::zoomSensitivity() const { return m_settings->zoomSensitivity(); }
void QmlBridge::setZoomSensitivity(int value) { m_settings->setZoomSensitivity(value); }

int QmlBridge::lightIntensity() const { return m_settings->lightIntensity(); }
void QmlBridge::setLightIntensity(int value) { m_settings->setLightIntensity(value); }

int QmlBridge::fillLightRatio() const { return m_settings->fillLightRatio(); }
void QmlBridge::setFillLightRatio(int value) { m_settings->setFillLightRatio(value); }

int QmlBridge::warmth() const { return m_settings->warmth(); }
void QmlBridge::setWarmth(int value) { m_settings->setWarmth(value); }

int QmlBridge::ambient() const { return m_settings->ambient(); }
void QmlBridge::setAmbient(int value) { m_settings->setAmbient(value); }

int QmlBridge::diffuse() const { return m_settings->diffuse(); }
void QmlBridge::setDiffuse(int value) { m_settings->setDiffuse(value); }

int QmlBridge::specular() const { return m_settings->specular(); }
void QmlBridge::setSpecular(int value) { m_settings->setSpecular(value); }

int QmlBridge::specularPower() const { return m_settings->specularPower(); }
void QmlBridge::setSpecularPower(int value) { m_settings->setSpecularPower(value); }

int QmlBridge::ssaoRadius() const { return m_settings->ssaoRadius(); }
void QmlBridge::setSsaoRadius(int value) { m_settings->setSsaoRadius(value); }

QString QmlBridge::viewportCursor() const { return m_settings->viewportCursor(); }
// The string settings are not compared with a list of choices here; an empty or unknown string is
// passed to the service like any other.
void QmlBridge::setViewportCursor(const QString& value) { m_settings->setViewportCursor(value); }

QString QmlBridge::inputDevice() const { return m_settings->inputDevice(); }
void QmlBridge::setInputDevice(const QString& value) { m_settings->setInputDevice(value); }

QString QmlBridge::antiAliasing() const { return m_settings->antiAliasing(); }
void QmlBridge::setAntiAliasing(const QString& value) { m_settings->setAntiAliasing(value); }

// Connects signal to signal, with no slot in between. m_settings must be set before this runs, and
// it should run once per bridge: Qt does not merge equal connections by default, so a second call
// would make every change arrive twice. The connections end by themselves when either object is
// destroyed.
void QmlBridge::forwardViewportPreferenceSignals()
{
    // For example, when the service emits viewportDarkPlaneChanged, the bridge emits its own
    // signal of that name, and a QML binding then reads viewportDarkPlane() again, which fetches
    // the new value from the service. This also covers changes that did not come through the
    // bridge.
    connect(m_settings, &QmlSettingsService::viewportDarkPlaneChanged, this, &QmlBridge::viewportDarkPlaneChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitXChanged, this, &QmlBridge::invertOrbitXChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitYChanged, this, &QmlBridge::invertOrbitYChanged);
    connect(m_settings, &QmlSettingsService::invertZoomChanged, this, &QmlBridge::invertZoomChanged);
    connect(m_settings, &QmlSettingsService::showNavCubeChanged, this, &QmlBridge::showNavCubeChanged);
    connect(m_settings, &QmlSettingsService::showCornerAxesChanged, this, &QmlBridge::showCornerAxesChanged);
    connect(m_settings, &QmlSettingsService::showPerfHudChanged, this, &QmlBridge::showPerfHudChanged);
    connect(m_settings, &QmlSettingsService::ssaoEnabledChanged, this, &QmlBridge::ssaoEnabledChanged);
    connect(m_settings, &QmlSettingsService::orbitSensitivityChanged, this, &QmlBridge::orbitSensitivityChanged);
    connect(m_settings, &QmlSettingsService::zoomSensitivityChanged, this, &QmlBridge::zoomSensitivityChanged);
    connect(m_settings, &QmlSettingsService::lightIntensityChanged, this, &QmlBridge::lightIntensityChanged);
    connect(m_settings, &QmlSettingsService::fillLightRatioChanged, this, &QmlBridge::fillLightRatioChanged);
    connect(m_settings, &QmlSettingsService::warmthChanged, this, &QmlBridge::warmthChanged);
    connect(m_settings, &QmlSettingsService::ambientChanged, this, &QmlBridge::ambientChanged);
    connect(m_settings, &QmlSettingsService::diffuseChanged, this, &QmlBridge::diffuseChanged);
    connect(m_settings, &QmlSettingsService::specularChanged, this, &QmlBridge::specularChanged);
    connect(m_settings, &QmlSettingsService::specularPowerChanged, this, &QmlBridge::specularPowerChanged);
    connect(m_settings, &QmlSettingsService::ssaoRadiusChanged, this, &QmlBridge::ssaoRadiusChanged);
    connect(m_settings, &QmlSettingsService::viewportCursorChanged, this, &QmlBridge::viewportCursorChanged);
    connect(m_settings, &QmlSettingsService::inputDeviceChanged, this, &QmlBridge::inputDeviceChanged);
    // Each property above has its own connection in this list. A property added without one could
    // still be read and written, but QML bindings to it would not be told of changes.
    connect(m_settings, &QmlSettingsService::antiAliasingChanged, this, &QmlBridge::antiAliasingChanged);
}
