// The viewport preference properties of the QML bridge: the settings store holds them.
#include "shell/QmlBridge.h"

#include "scene/SettingsStore.h"

bool QmlBridge::viewportDarkPlane() const { return SettingsStore::instance()->viewportDarkPlane(); }

void QmlBridge::setViewportDarkPlane(bool value) { SettingsStore::instance()->setViewportDarkPlane(value); }

bool QmlBridge::invertOrbitX() const { return SettingsStore::instance()->invertOrbitX(); }

void QmlBridge::setInvertOrbitX(bool value) { SettingsStore::instance()->setInvertOrbitX(value); }

bool QmlBridge::invertOrbitY() const { return SettingsStore::instance()->invertOrbitY(); }

void QmlBridge::setInvertOrbitY(bool value) { SettingsStore::instance()->setInvertOrbitY(value); }

bool QmlBridge::invertZoom() const { return SettingsStore::instance()->invertZoom(); }

void QmlBridge::setInvertZoom(bool value) { SettingsStore::instance()->setInvertZoom(value); }

bool QmlBridge::showNavCube() const { return SettingsStore::instance()->showNavCube(); }

void QmlBridge::setShowNavCube(bool value) { SettingsStore::instance()->setShowNavCube(value); }

bool QmlBridge::showCornerAxes() const { return SettingsStore::instance()->showCornerAxes(); }

void QmlBridge::setShowCornerAxes(bool value) { SettingsStore::instance()->setShowCornerAxes(value); }

bool QmlBridge::showPerfHud() const { return SettingsStore::instance()->showPerfHud(); }

void QmlBridge::setShowPerfHud(bool value) { SettingsStore::instance()->setShowPerfHud(value); }

bool QmlBridge::ssaoEnabled() const { return SettingsStore::instance()->ssaoEnabled(); }

void QmlBridge::setSsaoEnabled(bool value) { SettingsStore::instance()->setSsaoEnabled(value); }

int QmlBridge::orbitSensitivity() const { return SettingsStore::instance()->orbitSensitivity(); }

void QmlBridge::setOrbitSensitivity(int value) { SettingsStore::instance()->setOrbitSensitivity(value); }

int QmlBridge::zoomSensitivity() const { return SettingsStore::instance()->zoomSensitivity(); }

void QmlBridge::setZoomSensitivity(int value) { SettingsStore::instance()->setZoomSensitivity(value); }

int QmlBridge::lightIntensity() const { return SettingsStore::instance()->lightIntensity(); }

void QmlBridge::setLightIntensity(int value) { SettingsStore::instance()->setLightIntensity(value); }

int QmlBridge::fillLightRatio() const { return SettingsStore::instance()->fillLightRatio(); }

void QmlBridge::setFillLightRatio(int value) { SettingsStore::instance()->setFillLightRatio(value); }

int QmlBridge::warmth() const { return SettingsStore::instance()->warmth(); }

void QmlBridge::setWarmth(int value) { SettingsStore::instance()->setWarmth(value); }

int QmlBridge::ambient() const { return SettingsStore::instance()->ambient(); }

void QmlBridge::setAmbient(int value) { SettingsStore::instance()->setAmbient(value); }

int QmlBridge::diffuse() const { return SettingsStore::instance()->diffuse(); }

void QmlBridge::setDiffuse(int value) { SettingsStore::instance()->setDiffuse(value); }

int QmlBridge::specular() const { return SettingsStore::instance()->specular(); }

void QmlBridge::setSpecular(int value) { SettingsStore::instance()->setSpecular(value); }

int QmlBridge::specularPower() const { return SettingsStore::instance()->specularPower(); }

void QmlBridge::setSpecularPower(int value) { SettingsStore::instance()->setSpecularPower(value); }

int QmlBridge::ssaoRadius() const { return SettingsStore::instance()->ssaoRadius(); }

void QmlBridge::setSsaoRadius(int value) { SettingsStore::instance()->setSsaoRadius(value); }

QString QmlBridge::viewportCursor() const { return SettingsStore::instance()->viewportCursor(); }

void QmlBridge::setViewportCursor(const QString& value) { SettingsStore::instance()->setViewportCursor(value); }

QString QmlBridge::inputDevice() const { return SettingsStore::instance()->inputDevice(); }

void QmlBridge::setInputDevice(const QString& value) { SettingsStore::instance()->setInputDevice(value); }

QString QmlBridge::antiAliasing() const { return SettingsStore::instance()->antiAliasing(); }

void QmlBridge::setAntiAliasing(const QString& value) { SettingsStore::instance()->setAntiAliasing(value); }
