// The preference properties of the QML bridge: each reads and writes through
// the settings service, whose change signals the constructor forwards.
#include "shell/QmlBridge.h"

#include "scene/LangCore.h"
#include "scene/QmlSettingsService.h"

// Gives QML and C++ callers one typed accessor pair per preference and keeps no copy of a value in
// the bridge. A read asks the settings service each time; a write goes down to it unchanged, and
// the matching bridge signal comes back up through the connections made at the end, so setters
// emit nothing themselves. The accessors use the service pointer without a null check, and that
// pointer starts null, so it must be set before the first call. The default language and the
// applied scale depart slightly from this pattern.
bool QmlBridge::darkMode() const
{
    return m_settings->darkMode();
}
// Emits no signal here on purpose: darkModeChanged arrives through forwardPreferenceSignals() when
// the service reports a change. An extra emit in this setter would notify QML twice for one write.
void QmlBridge::setDarkMode(bool value)
{
    m_settings->setDarkMode(value);
}
QString QmlBridge::language() const
{
    return m_settings->language();
}
// The one getter here that bypasses the settings service: it asks Lang directly, so setLanguage()
// does not go through it. The property is CONSTANT and has no change signal, so QML bindings would
// not follow a value that changed while the program runs.
QString QmlBridge::defaultLanguage() const { return Lang::defaultLanguage(); }
void QmlBridge::setLanguage(const QString& value)
{
    m_settings->setLanguage(value);
}
bool QmlBridge::viewportDarkPlane() const
{
    return m_settings->viewportDarkPlane();
}
void QmlBridge::setViewportDarkPlane(bool value)
{
    m_settings->setViewportDarkPlane(value);
}
// The two orbit axes are separate flags with separate signals, so a change to one does not
// announce the other.
bool QmlBridge::invertOrbitX() const
{
    return m_settings->invertOrbitX();
}
void QmlBridge::setInvertOrbitX(bool value)
{
    m_settings->setInvertOrbitX(value);
}
bool QmlBridge::invertOrbitY() const
{
    return m_settings->invertOrbitY();
}
void QmlBridge::setInvertOrbitY(bool value)
{
    m_settings->setInvertOrbitY(value);
}
bool QmlBridge::invertZoom() const
{
    return m_settings->invertZoom();
}
void QmlBridge::setInvertZoom(bool value)
{
    m_settings->setInvertZoom(value);
}
bool QmlBridge::showNavCube() const
{
    return m_settings->showNavCube();
}
void QmlBridge::setShowNavCube(bool value)
{
    m_settings->setShowNavCube(value);
}
bool QmlBridge::showCornerAxes() const
{
    return m_settings->showCornerAxes();
}
void QmlBridge::setShowCornerAxes(bool value)
{
    m_settings->setShowCornerAxes(value);
}
QString QmlBridge::viewportCursor() const
{
    return m_settings->viewportCursor();
}
// The name is passed on as given, an empty string included; this layer holds no list of accepted
// cursors. The other preferences that hold a choice as text, such as antiAliasing, logLevel and
// inputDevice, work the same way.
void QmlBridge::setViewportCursor(const QString& value)
{
    m_settings->setViewportCursor(value);
}
QString QmlBridge::clinicName() const
{
    return m_settings->clinicName();
}
void QmlBridge::setClinicName(const QString& value)
{
    m_settings->setClinicName(value);
}
QString QmlBridge::clinicLogoPath() const
{
    return m_settings->clinicLogoPath();
}
// Takes the path as text: nothing here checks that the file exists, reads the image or normalises
// the separators.
void QmlBridge::setClinicLogoPath(const QString& value)
{
    m_settings->setClinicLogoPath(value);
}
int QmlBridge::lightIntensity() const
{
    return m_settings->lightIntensity();
}
// Does no clamping: 0, -5 or 250 reaches the service exactly as written. The same holds for the
// other integer setters here, so a range rule added in one of them would not cover code that calls
// the service directly.
void QmlBridge::setLightIntensity(int value)
{
    m_settings->setLightIntensity(value);
}
int QmlBridge::fillLightRatio() const
{
    return m_settings->fillLightRatio();
}
// Fill light and main light intensity are written independently; setting one neither rescales nor
// signals the other at this level.
void QmlBridge::setFillLightRatio(int value)
{
    m_settings->setFillLightRatio(value);
}
int QmlBridge::warmth() const
{
    return m_settings->warmth();
}
void QmlBridge::setWarmth(int value)
{
    m_settings->setWarmth(value);
}
int QmlBridge::ambient() const
{
    return m_settings->ambient();
}
void QmlBridge::setAmbient(int value)
{
    m_settings->setAmbient(value);
}
int QmlBridge::diffuse() const
{
    return m_settings->diffuse();
}
void QmlBridge::setDiffuse(int value)
{
    m_settings->setDiffuse(value);
}
int QmlBridge::specular() const
{
    return m_settings->specular();
}
void QmlBridge::setSpecular(int value)
{
    m_settings->setSpecular(value);
}
int QmlBridge::specularPower() const
{
    return m_settings->specularPower();
}
// Separate from specular(): each has its own stored value and its own signal, so a page that
// changes both makes two writes and can see a state between them.
void QmlBridge::setSpecularPower(int value)
{
    m_settings->setSpecularPower(value);
}
bool QmlBridge::ssaoEnabled() const
{
    return m_settings->ssaoEnabled();
}
void QmlBridge::setSsaoEnabled(bool value)
{
    m_settings->setSsaoEnabled(value);
}
int QmlBridge::ssaoRadius() const
{
    return m_settings->ssaoRadius();
}
void QmlBridge::setSsaoRadius(int value)
{
    m_settings->setSsaoRadius(value);
}
QString QmlBridge::antiAliasing() const
{
    return m_settings->antiAliasing();
}
void QmlBridge::setAntiAliasing(const QString& value)
{
    m_settings->setAntiAliasing(value);
}
bool QmlBridge::forceSoftwareRender() const
{
    return m_settings->forceSoftwareRender();
}
// Only hands the flag to the service; no rendering is switched in this method.
void QmlBridge::setForceSoftwareRender(bool value)
{
    m_settings->setForceSoftwareRender(value);
}
bool QmlBridge::reduceMotion() const
{
    return m_settings->reduceMotion();
}
void QmlBridge::setReduceMotion(bool value)
{
    m_settings->setReduceMotion(value);
}
bool QmlBridge::updateCheckOnLaunch() const
{
    return m_settings->updateCheckOnLaunch();
}
// Changes the preference alone. Neither this setter nor its getter touches the update service, so
// no check is started or cancelled here.
void QmlBridge::setUpdateCheckOnLaunch(bool value)
{
    m_settings->setUpdateCheckOnLaunch(value);
}
QString QmlBridge::logLevel() const
{
    return m_settings->logLevel();
}
void QmlBridge::setLogLevel(const QString& value)
{
    m_settings->setLogLevel(value);
}
QString QmlBridge::accentColor() const
{
    return m_settings->accentColor();
}
void QmlBridge::setAccentColor(const QString& value)
{
    m_settings->setAccentColor(value);
}
QString QmlBridge::uiDensity() const
{
    return m_settings->uiDensity();
}
void QmlBridge::setUiDensity(const QString& value)
{
    m_settings->setUiDensity(value);
}
int QmlBridge::uiScale() const
{
    return m_settings->uiScale();
}
// Writes the chosen scale, which is kept apart from uiScaleApplied(). Writing 125 here does not
// pass through setUiScaleApplied(), so code must not take one value for the other.
void QmlBridge::setUiScale(int value)
{
    m_settings->setUiScale(value);
}
int QmlBridge::orbitSensitivity() const
{
    return m_settings->orbitSensitivity();
}
void QmlBridge::setOrbitSensitivity(int value)
{
    m_settings->setOrbitSensitivity(value);
}
int QmlBridge::zoomSensitivity() const
{
    return m_settings->zoomSensitivity();
}
void QmlBridge::setZoomSensitivity(int value)
{
    m_settings->setZoomSensitivity(value);
}
QString QmlBridge::inputDevice() const
{
    return m_settings->inputDevice();
}
void QmlBridge::setInputDevice(const QString& value)
{
    m_settings->setInputDevice(value);
}
bool QmlBridge::showPerfHud() const
{
    return m_settings->showPerfHud();
}
void QmlBridge::setShowPerfHud(bool value)
{
    m_settings->setShowPerfHud(value);
}
QString QmlBridge::clinicianName() const
{
    return m_settings->clinicianName();
}
void QmlBridge::setClinicianName(const QString& value)
{
    m_settings->setClinicianName(value);
}
bool QmlBridge::anonymisePatient() const
{
    return m_settings->anonymisePatient();
}
// Passes on the flag and nothing more: no patient name is masked or altered here, so code that
// shows patient data has to read the flag itself.
void QmlBridge::setAnonymisePatient(bool value)
{
    m_settings->setAnonymisePatient(value);
}
QString QmlBridge::measurementUnit() const
{
    return m_settings->measurementUnit();
}
void QmlBridge::setMeasurementUnit(const QString& value)
{
    m_settings->setMeasurementUnit(value);
}
QString QmlBridge::projectRoot() const
{
    return m_settings->projectRoot();
}
// Creates no folder and moves no files; the path is handed over as text.
void QmlBridge::setProjectRoot(const QString& value)
{
    m_settings->setProjectRoot(value);
}
int QmlBridge::autosaveMinutes() const
{
    return m_settings->autosaveMinutes();
}
// Starts or restarts no timer itself; code that depends on the interval learns of a new value
// through autosaveMinutesChanged.
void QmlBridge::setAutosaveMinutes(int value)
{
    m_settings->setAutosaveMinutes(value);
}
QString QmlBridge::exportFormat() const
{
    return m_settings->exportFormat();
}
void QmlBridge::setExportFormat(const QString& value)
{
    m_settings->setExportFormat(value);
}
int QmlBridge::cacheLimitGb() const
{
    return m_settings->cacheLimitGb();
}
// The limit is a whole number, while meshCacheGb() returns a fraction, so a comparison should stay
// in floating point: 10.4 truncated to 10 would not count as over a limit of 10. Setting the limit
// deletes nothing here.
void QmlBridge::setCacheLimitGb(int value)
{
    m_settings->setCacheLimitGb(value);
}
bool QmlBridge::offlineMode() const
{
    return m_settings->offlineMode();
}
// Does not touch the bridge's network manager or sign-in state; it only passes on the flag.
void QmlBridge::setOfflineMode(bool value)
{
    m_settings->setOfflineMode(value);
}
int QmlBridge::uiScaleApplied() const
{
    return m_settings->uiScaleApplied();
}
// Callable from C++ only: the property has no WRITE accessor and this method is neither invokable
// nor a slot, so QML can read the applied scale and follow its signal but not set it.
void QmlBridge::setUiScaleApplied(int value)
{
    m_settings->setUiScaleApplied(value);
}

// Connects signal to signal, so the bridge re-emits with the service's argument and no slot in
// between. Must run once per bridge, after m_settings is set: a second run would add duplicate
// connections and emit everything twice, and a null sender connects nothing. Connecting does not
// replay current values; QML gets those from the getters. A new preference needs its line here
// too, or writes would still reach the service while QML bindings kept the old value.
void QmlBridge::forwardPreferenceSignals()
{
    // Member-pointer syntax lets the compiler check that both signals exist and their arguments
    // fit. Qt drops the connection when either object is destroyed, so no disconnect is needed.
    connect(m_settings, &QmlSettingsService::darkModeChanged, this, &QmlBridge::darkModeChanged);
    // Covers the chosen language only; defaultLanguage has no counterpart in this list because it
    // is constant.
    connect(m_settings, &QmlSettingsService::languageChanged, this, &QmlBridge::languageChanged);
    connect(m_settings, &QmlSettingsService::viewportDarkPlaneChanged, this,
        &QmlBridge::viewportDarkPlaneChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitXChanged, this, &QmlBridge::invertOrbitXChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitYChanged, this, &QmlBridge::invertOrbitYChanged);
    connect(m_settings, &QmlSettingsService::invertZoomChanged, this, &QmlBridge::invertZoomChanged);
    connect(m_settings, &QmlSettingsService::showNavCubeChanged, this, &QmlBridge::showNavCubeChanged);
    connect(m_settings, &QmlSettingsService::showCornerAxesChanged, this, &QmlBridge::showCornerAxesChanged);
    connect(m_settings, &QmlSettingsService::viewportCursorChanged, this, &QmlBridge::viewportCursorChanged);
    connect(m_settings, &QmlSettingsService::clinicNameChanged, this, &QmlBridge::clinicNameChanged);
    connect(m_settings, &QmlSettingsService::clinicLogoPathChanged, this, &QmlBridge::clinicLogoPathChanged);
    connect(m_settings, &QmlSettingsService::lightIntensityChanged, this, &QmlBridge::lightIntensityChanged);
    connect(m_settings, &QmlSettingsService::fillLightRatioChanged, this, &QmlBridge::fillLightRatioChanged);
    connect(m_settings, &QmlSettingsService::warmthChanged, this, &QmlBridge::warmthChanged);
    connect(m_settings, &QmlSettingsService::ambientChanged, this, &QmlBridge::ambientChanged);
    connect(m_settings, &QmlSettingsService::diffuseChanged, this, &QmlBridge::diffuseChanged);
    connect(m_settings, &QmlSettingsService::specularChanged, this, &QmlBridge::specularChanged);
    connect(m_settings, &QmlSettingsService::specularPowerChanged, this, &QmlBridge::specularPowerChanged);
    connect(m_settings, &QmlSettingsService::ssaoEnabledChanged, this, &QmlBridge::ssaoEnabledChanged);
    connect(m_settings, &QmlSettingsService::ssaoRadiusChanged, this, &QmlBridge::ssaoRadiusChanged);
    connect(m_settings, &QmlSettingsService::antiAliasingChanged, this, &QmlBridge::antiAliasingChanged);
    connect(m_settings, &QmlSettingsService::forceSoftwareRenderChanged, this,
        &QmlBridge::forceSoftwareRenderChanged);
    connect(m_settings, &QmlSettingsService::reduceMotionChanged, this, &QmlBridge::reduceMotionChanged);
    connect(m_settings, &QmlSettingsService::updateCheckOnLaunchChanged, this,
        &QmlBridge::updateCheckOnLaunchChanged);
    connect(m_settings, &QmlSettingsService::logLevelChanged, this, &QmlBridge::logLevelChanged);
    connect(m_settings, &QmlSettingsService::accentColorChanged, this, &QmlBridge::accentColorChanged);
    connect(m_settings, &QmlSettingsService::uiDensityChanged, this, &QmlBridge::uiDensityChanged);
    // Chosen and applied scale are forwarded by separate connections, this one and the last, so a
    // binding on one is not refreshed by the other's signal.
    connect(m_settings, &QmlSettingsService::uiScaleChanged, this, &QmlBridge::uiScaleChanged);
    connect(
        m_settings, &QmlSettingsService::orbitSensitivityChanged, this, &QmlBridge::orbitSensitivityChanged);
    connect(
        m_settings, &QmlSettingsService::zoomSensitivityChanged, this, &QmlBridge::zoomSensitivityChanged);
    connect(m_settings, &QmlSettingsService::inputDeviceChanged, this, &QmlBridge::inputDeviceChanged);
    connect(m_settings, &QmlSettingsService::showPerfHudChanged, this, &QmlBridge::showPerfHudChanged);
    connect(m_settings, &QmlSettingsService::clinicianNameChanged, this, &QmlBridge::clinicianNameChanged);
    connect(
        m_settings, &QmlSettingsService::anonymisePatientChanged, this, &QmlBridge::anonymisePatientChanged);
    connect(
        m_settings, &QmlSettingsService::measurementUnitChanged, this, &QmlBridge::measurementUnitChanged);
    connect(m_settings, &QmlSettingsService::projectRootChanged, this, &QmlBridge::projectRootChanged);
    connect(
        m_settings, &QmlSettingsService::autosaveMinutesChanged, this, &QmlBridge::autosaveMinutesChanged);
    connect(m_settings, &QmlSettingsService::exportFormatChanged, this, &QmlBridge::exportFormatChanged);
    connect(m_settings, &QmlSettingsService::cacheLimitGbChanged, this, &QmlBridge::cacheLimitGbChanged);
    connect(m_settings, &QmlSettingsService::offlineModeChanged, this, &QmlBridge::offlineModeChanged);
    // Needed although QML cannot write this property: a change made from C++ reaches QML bindings
    // only through this signal. The order of the connections does not matter, as each one has a
    // different source signal.
    connect(m_settings, &QmlSettingsService::uiScaleAppliedChanged, this, &QmlBridge::uiScaleAppliedChanged);
}
