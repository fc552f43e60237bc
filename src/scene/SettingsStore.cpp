#include "scene/SettingsStore.h"

#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::atomic<SettingsStore*> s_instance {nullptr};
std::mutex s_creationMutex;

} // namespace

SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent)
{
    m_settings = new QmlSettingsService(this);
    connect(m_settings, &QmlSettingsService::languageChanged, this, &SettingsStore::languageChanged);
    connect(m_settings, &QmlSettingsService::measurementUnitChanged, this, &SettingsStore::measurementUnitChanged);
    connect(m_settings, &QmlSettingsService::uiScaleChanged, this, &SettingsStore::uiScaleChanged);
}

SettingsStore* SettingsStore::instance()
{
    if (SettingsStore* existing = s_instance.load())
        return existing;
    // Translations may be looked up off the main thread: only one caller creates
    // the store, and a store made on a worker is handed to the application's thread.
    std::lock_guard lock(s_creationMutex);
    if (SettingsStore* existing = s_instance.load())
        return existing;
    auto* store = new SettingsStore;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && store->thread() != app->thread())
        store->moveToThread(app->thread());
    // Published only once complete, so another thread never sees a half-built store.
    s_instance.store(store);
    return store;
}

QString SettingsStore::language() const { return m_settings->language(); }

void SettingsStore::setLanguage(const QString& language) { m_settings->setLanguage(language); }

QString SettingsStore::measurementUnit() const { return m_settings->measurementUnit(); }

void SettingsStore::setMeasurementUnit(const QString& unit) { m_settings->setMeasurementUnit(unit); }

int SettingsStore::uiScale() const { return m_settings->uiScale(); }

void SettingsStore::setUiScale(int percent) { m_settings->setUiScale(percent); }

QVariantMap SettingsStore::translations() const { return Lang::translationsAsVariantMap(); }

bool SettingsStore::viewportDarkPlane() const { return m_viewport.value("viewportDarkPlane").toBool(); }

void SettingsStore::setViewportDarkPlane(bool value)
{
    if (m_viewport.set("viewportDarkPlane", value))
        emit viewportDarkPlaneChanged(value);
}

bool SettingsStore::invertOrbitX() const { return m_viewport.value("invertOrbitX").toBool(); }

void SettingsStore::setInvertOrbitX(bool value)
{
    if (m_viewport.set("invertOrbitX", value))
        emit invertOrbitXChanged(value);
}

bool SettingsStore::invertOrbitY() const { return m_viewport.value("invertOrbitY").toBool(); }

void SettingsStore::setInvertOrbitY(bool value)
{
    if (m_viewport.set("invertOrbitY", value))
        emit invertOrbitYChanged(value);
}

bool SettingsStore::invertZoom() const { return m_viewport.value("invertZoom").toBool(); }

void SettingsStore::setInvertZoom(bool value)
{
    if (m_viewport.set("invertZoom", value))
        emit invertZoomChanged(value);
}

bool SettingsStore::showNavCube() const { return m_viewport.value("showNavCube").toBool(); }

void SettingsStore::setShowNavCube(bool value)
{
    if (m_viewport.set("showNavCube", value))
        emit showNavCubeChanged(value);
}

bool SettingsStore::showCornerAxes() const { return m_viewport.value("showCornerAxes").toBool(); }

void SettingsStore::setShowCornerAxes(bool value)
{
    if (m_viewport.set("showCornerAxes", value))
        emit showCornerAxesChanged(value);
}

bool SettingsStore::showPerfHud() const { return m_viewport.value("showPerfHud").toBool(); }

void SettingsStore::setShowPerfHud(bool value)
{
    if (m_viewport.set("showPerfHud", value))
        emit showPerfHudChanged(value);
}

bool SettingsStore::ssaoEnabled() const { return m_viewport.value("ssaoEnabled").toBool(); }

void SettingsStore::setSsaoEnabled(bool value)
{
    if (m_viewport.set("ssaoEnabled", value))
        emit ssaoEnabledChanged(value);
}

int SettingsStore::orbitSensitivity() const { return m_viewport.value("orbitSensitivity").toInt(); }

void SettingsStore::setOrbitSensitivity(int value)
{
    if (m_viewport.set("orbitSensitivity", value))
        emit orbitSensitivityChanged(value);
}

int SettingsStore::zoomSensitivity() const { return m_viewport.value("zoomSensitivity").toInt(); }

void SettingsStore::setZoomSensitivity(int value)
{
    if (m_viewport.set("zoomSensitivity", value))
        emit zoomSensitivityChanged(value);
}

int SettingsStore::lightIntensity() const { return m_viewport.value("lightIntensity").toInt(); }

void SettingsStore::setLightIntensity(int value)
{
    if (m_viewport.set("lightIntensity", value))
        emit lightIntensityChanged(value);
}

int SettingsStore::fillLightRatio() const { return m_viewport.value("fillLightRatio").toInt(); }

void SettingsStore::setFillLightRatio(int value)
{
    if (m_viewport.set("fillLightRatio", value))
        emit fillLightRatioChanged(value);
}

int SettingsStore::warmth() const { return m_viewport.value("warmth").toInt(); }

void SettingsStore::setWarmth(int value)
{
    if (m_viewport.set("warmth", value))
        emit warmthChanged(value);
}

int SettingsStore::ambient() const { return m_viewport.value("ambient").toInt(); }

void SettingsStore::setAmbient(int value)
{
    if (m_viewport.set("ambient", value))
        emit ambientChanged(value);
}

int SettingsStore::diffuse() const { return m_viewport.value("diffuse").toInt(); }

void SettingsStore::setDiffuse(int value)
{
    if (m_viewport.set("diffuse", value))
        emit diffuseChanged(value);
}

int SettingsStore::specular() const { return m_viewport.value("specular").toInt(); }

void SettingsStore::setSpecular(int value)
{
    if (m_viewport.set("specular", value))
        emit specularChanged(value);
}

int SettingsStore::specularPower() const { return m_viewport.value("specularPower").toInt(); }

void SettingsStore::setSpecularPower(int value)
{
    if (m_viewport.set("specularPower", value))
        emit specularPowerChanged(value);
}

int SettingsStore::ssaoRadius() const { return m_viewport.value("ssaoRadius").toInt(); }

void SettingsStore::setSsaoRadius(int value)
{
    if (m_viewport.set("ssaoRadius", value))
        emit ssaoRadiusChanged(value);
}

QString SettingsStore::viewportCursor() const { return m_viewport.value("viewportCursor").toString(); }

void SettingsStore::setViewportCursor(const QString& value)
{
    if (m_viewport.set("viewportCursor", value))
        emit viewportCursorChanged(value);
}

QString SettingsStore::inputDevice() const { return m_viewport.value("inputDevice").toString(); }

void SettingsStore::setInputDevice(const QString& value)
{
    if (m_viewport.set("inputDevice", value))
        emit inputDeviceChanged(value);
}

QString SettingsStore::antiAliasing() const { return m_viewport.value("antiAliasing").toString(); }

void SettingsStore::setAntiAliasing(const QString& value)
{
    if (m_viewport.set("antiAliasing", value))
        emit antiAliasingChanged(value);
}
