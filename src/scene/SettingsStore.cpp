/*
 * Serves the user's preferences through one process-wide object that keeps no values of its own.
 * Reads and writes of a preference go to the settings service, and a change comes back as the
 * service's signal, which the store passes on as its own. The translation table comes from Lang
 * instead, and the scoliosis visit key is read from and written to QSettings directly. The
 * instance is created under a lock on first request and lives in the application's thread when an
 * application object exists.
 */
#include "scene/SettingsStore.h"

#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"

#include <QCoreApplication>
#include <QSettings>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

// Stays null until a store is fully built and placed on its thread; a non-null value can be used
// without taking the mutex.
std::atomic<SettingsStore*> s_instance {nullptr};
std::mutex s_creationMutex;

} // namespace

// Connects each change signal of the service to the store's signal of the same name. A new
// preference needs its line here besides its getter and setter: without it the value would still
// reach the service, but listeners of the store would not hear of the change.
SettingsStore::SettingsStore(QObject* parent)
    : QObject(parent)
{
    // Being a child, the service is deleted with the store and moves along when the store changes
    // thread, which keeps both ends of the connections below in one thread.
    m_settings = new QmlSettingsService(this);
    connect(m_settings, &QmlSettingsService::languageChanged, this, &SettingsStore::languageChanged);
    connect(m_settings, &QmlSettingsService::measurementUnitChanged, this, &SettingsStore::measurementUnitChanged);
    connect(m_settings, &QmlSettingsService::uiScaleChanged, this, &SettingsStore::uiScaleChanged);
    connect(m_settings, &QmlSettingsService::viewportDarkPlaneChanged, this, &SettingsStore::viewportDarkPlaneChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitXChanged, this, &SettingsStore::invertOrbitXChanged);
    connect(m_settings, &QmlSettingsService::invertOrbitYChanged, this, &SettingsStore::invertOrbitYChanged);
    connect(m_settings, &QmlSettingsService::invertZoomChanged, this, &SettingsStore::invertZoomChanged);
    connect(m_settings, &QmlSettingsService::showNavCubeChanged, this, &SettingsStore::showNavCubeChanged);
    connect(m_settings, &QmlSettingsService::showCornerAxesChanged, this, &SettingsStore::showCornerAxesChanged);
    connect(m_settings, &QmlSettingsService::showPerfHudChanged, this, &SettingsStore::showPerfHudChanged);
    connect(m_settings, &QmlSettingsService::ssaoEnabledChanged, this, &SettingsStore::ssaoEnabledChanged);
    connect(m_settings, &QmlSettingsService::orbitSensitivityChanged, this, &SettingsStore::orbitSensitivityChanged);
    connect(m_settings, &QmlSettingsService::zoomSensitivityChanged, this, &SettingsStore::zoomSensitivityChanged);
    connect(m_settings, &QmlSettingsService::lightIntensityChanged, this, &SettingsStore::lightIntensityChanged);
    connect(m_settings, &QmlSettingsService::fillLightRatioChanged, this, &SettingsStore::fillLightRatioChanged);
    connect(m_settings, &QmlSettingsService::warmthChanged, this, &SettingsStore::warmthChanged);
    connect(m_settings, &QmlSettingsService::ambientChanged, this, &SettingsStore::ambientChanged);
    connect(m_settings, &QmlSettingsService::diffuseChanged, this, &SettingsStore::diffuseChanged);
    connect(m_settings, &QmlSettingsService::specularChanged, this, &SettingsStore::specularChanged);
    connect(m_settings, &QmlSettingsService::specularPowerChanged, this, &SettingsStore::specularPowerChanged);
    connect(m_settings, &QmlSettingsService::ssaoRadiusChanged, this, &SettingsStore::ssaoRadiusChanged);
    connect(m_settings, &QmlSettingsService::viewportCursorChanged, this, &SettingsStore::viewportCursorChanged);
    connect(m_settings, &QmlSettingsService::inputDeviceChanged, this, &SettingsStore::inputDeviceChanged);
    connect(m_settings, &QmlSettingsService::antiAliasingChanged, this, &SettingsStore::antiAliasingChanged);
}

SettingsStore* SettingsStore::instance()
{
    // The usual path once the store exists: a single atomic load and no lock.
    if (SettingsStore* existing = s_instance.load())
        return existing;
    // Translations may be looked up off the main thread: only one caller creates
    // the store, and a store made on a worker is handed to the application's thread.
    std::lock_guard lock(s_creationMutex);
    // Looked up again under the lock, because another thread may have created the store while this
    // one was waiting; without this a second store could replace the first.
    if (SettingsStore* existing = s_instance.load())
        return existing;
    // The constructor runs while the mutex is held, and std::mutex is not recursive, so nothing
    // the constructor reaches may call instance() on this thread before the pointer is published.
    // The store has no parent and is not deleted here.
    auto* store = new SettingsStore;
    // Null when no application object exists yet; the store then stays on the thread that created
    // it.
    QCoreApplication* app = QCoreApplication::instance();
    // Qt lets an object be pushed away only from the thread it currently lives in. That holds
    // here, as this same thread has just created it and nobody else has the pointer yet.
    if (app && store->thread() != app->thread())
        store->moveToThread(app->thread());
    // Published only once complete, so another thread never sees a half-built store.
    s_instance.store(store);
    return store;
}

// Asks the service each time instead of caching, so the answer cannot drift from what the service
// holds. The other preference getters work the same way.
QString SettingsStore::language() const { return m_settings->language(); }

// Emits nothing itself: languageChanged is raised by the service and forwarded by the connection
// made in the constructor. The other preference setters follow this pattern, so emitting here as
// well would notify listeners twice.
void SettingsStore::setLanguage(const QString& language) { m_settings->setLanguage(language); }

QString SettingsStore::measurementUnit() const { return m_settings->measurementUnit(); }

void SettingsStore::setMeasurementUnit(const QString& unit) { m_settings->setMeasurementUnit(unit); }

int SettingsStore::uiScale() const { return m_settings->uiScale(); }

void SettingsStore::setUiScale(int percent) { m_settings->setUiScale(percent); }

// Taken from Lang, not from the service, and covers the languages in the table rather than just
// the current one.
QVariantMap SettingsStore::translations() const { return Lang::translationsAsVariantMap(); }

QString SettingsStore::scoliosisVisitKey() const
{
    // A default-constructed QSettings uses the application's organization and application names,
    // so these must be set before the first call. A missing key yields an invalid QVariant, which
    // toString() turns into an empty string.
    return QSettings().value(QStringLiteral("scoliosis/visitKey")).toString();
}

void SettingsStore::setScoliosisVisitKey(const QString& key)
{
    // The key path must match the one in the getter. Blank input is trimmed to an empty string,
    // which reads back the same as an unset key.
    QSettings().setValue(QStringLiteral("scoliosis/visitKey"), key.trimmed());
}

// From here on the viewport preferences are plain pass-throughs; any rule about ranges or accepted
// values belongs to the service, not to the store.
bool SettingsStore::viewportDarkPlane() const { return m_settings->viewportDarkPlane(); }

void SettingsStore::setViewportDarkPlane(bool value) { m_settings->setViewportDarkPlane(value); }

bool SettingsStore::invertOrbitX() const { return m_settings->invertOrbitX(); }

void SettingsStore::setInvertOrbitX(bool value) { m_settings->setInvertOrbitX(value); }

bool SettingsStore::invertOrbitY() const { return m_settings->invertOrbitY(); }

void SettingsStore::setInvertOrbitY(bool value) { m_settings->setInvertOrbitY(value); }

bool SettingsStore::invertZoom() const { return m_settings->invertZoom(); }

void SettingsStore::setInvertZoom(bool value) { m_settings->setInvertZoom(value); }

bool SettingsStore::showNavCube() const { return m_settings->showNavCube(); }

void SettingsStore::setShowNavCube(bool value) { m_settings->setShowNavCube(value); }

bool SettingsStore::showCornerAxes() const { return m_settings->showCornerAxes(); }

void SettingsStore::setShowCornerAxes(bool value) { m_settings->setShowCornerAxes(value); }

bool SettingsStore::showPerfHud() const { return m_settings->showPerfHud(); }

void SettingsStore::setShowPerfHud(bool value) { m_settings->setShowPerfHud(value); }

bool SettingsStore::ssaoEnabled() const { return m_settings->ssaoEnabled(); }

void SettingsStore::setSsaoEnabled(bool value) { m_settings->setSsaoEnabled(value); }

int SettingsStore::orbitSensitivity() const { return m_settings->orbitSensitivity(); }

void SettingsStore::setOrbitSensitivity(int value) { m_settings->setOrbitSensitivity(value); }

int SettingsStore::zoomSensitivity() const { return m_settings->zoomSensitivity(); }

void SettingsStore::setZoomSensitivity(int value) { m_settings->setZoomSensitivity(value); }

int SettingsStore::lightIntensity() const { return m_settings->lightIntensity(); }

void SettingsStore::setLightIntensity(int value) { m_settings->setLightIntensity(value); }

int SettingsStore::fillLightRatio() const { return m_settings->fillLightRatio(); }

void SettingsStore::setFillLightRatio(int value) { m_settings->setFillLightRatio(value); }

int SettingsStore::warmth() const { return m_settings->warmth(); }

void SettingsStore::setWarmth(int value) { m_settings->setWarmth(value); }

int SettingsStore::ambient() const { return m_settings->ambient(); }

void SettingsStore::setAmbient(int value) { m_settings->setAmbient(value); }

int SettingsStore::diffuse() const { return m_settings->diffuse(); }

void SettingsStore::setDiffuse(int value) { m_settings->setDiffuse(value); }

int SettingsStore::specular() const { return m_settings->specular(); }

void SettingsStore::setSpecular(int value) { m_settings->setSpecular(value); }

int SettingsStore::specularPower() const { return m_settings->specularPower(); }

void SettingsStore::setSpecularPower(int value) { m_settings->setSpecularPower(value); }

int SettingsStore::ssaoRadius() const { return m_settings->ssaoRadius(); }

void SettingsStore::setSsaoRadius(int value) { m_settings->setSsaoRadius(value); }

QString SettingsStore::viewportCursor() const { return m_settings->viewportCursor(); }

// The text goes on exactly as given, without the trimming applied to the visit key.
void SettingsStore::setViewportCursor(const QString& value) { m_settings->setViewportCursor(value); }

QString SettingsStore::inputDevice() const { return m_settings->inputDevice(); }

void SettingsStore::setInputDevice(const QString& value) { m_settings->setInputDevice(value); }

QString SettingsStore::antiAliasing() const { return m_settings->antiAliasing(); }

void SettingsStore::setAntiAliasing(const QString& value) { m_settings->setAntiAliasing(value); }
