#include "shell/QmlBridge.h"

#include "scene/Lang.h"
#include "scene/SettingsStore.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <mutex>

namespace {

std::atomic<QmlBridge*> s_instance {nullptr};
std::mutex s_creationMutex;

} // namespace

QmlBridge::QmlBridge(QObject* parent)
    : QObject(parent)
{
    SettingsStore* store = SettingsStore::instance();
    connect(store, &SettingsStore::languageChanged, this, &QmlBridge::languageChanged);
    connect(store, &SettingsStore::measurementUnitChanged, this, &QmlBridge::measurementUnitChanged);
    connect(store, &SettingsStore::uiScaleChanged, this, &QmlBridge::uiScaleChanged);
    connect(store, &SettingsStore::viewportDarkPlaneChanged, this, &QmlBridge::viewportDarkPlaneChanged);
    connect(store, &SettingsStore::invertOrbitXChanged, this, &QmlBridge::invertOrbitXChanged);
    connect(store, &SettingsStore::invertOrbitYChanged, this, &QmlBridge::invertOrbitYChanged);
    connect(store, &SettingsStore::invertZoomChanged, this, &QmlBridge::invertZoomChanged);
    connect(store, &SettingsStore::showNavCubeChanged, this, &QmlBridge::showNavCubeChanged);
    connect(store, &SettingsStore::showCornerAxesChanged, this, &QmlBridge::showCornerAxesChanged);
    connect(store, &SettingsStore::showPerfHudChanged, this, &QmlBridge::showPerfHudChanged);
    connect(store, &SettingsStore::ssaoEnabledChanged, this, &QmlBridge::ssaoEnabledChanged);
    connect(store, &SettingsStore::orbitSensitivityChanged, this, &QmlBridge::orbitSensitivityChanged);
    connect(store, &SettingsStore::zoomSensitivityChanged, this, &QmlBridge::zoomSensitivityChanged);
    connect(store, &SettingsStore::lightIntensityChanged, this, &QmlBridge::lightIntensityChanged);
    connect(store, &SettingsStore::fillLightRatioChanged, this, &QmlBridge::fillLightRatioChanged);
    connect(store, &SettingsStore::warmthChanged, this, &QmlBridge::warmthChanged);
    connect(store, &SettingsStore::ambientChanged, this, &QmlBridge::ambientChanged);
    connect(store, &SettingsStore::diffuseChanged, this, &QmlBridge::diffuseChanged);
    connect(store, &SettingsStore::specularChanged, this, &QmlBridge::specularChanged);
    connect(store, &SettingsStore::specularPowerChanged, this, &QmlBridge::specularPowerChanged);
    connect(store, &SettingsStore::ssaoRadiusChanged, this, &QmlBridge::ssaoRadiusChanged);
    connect(store, &SettingsStore::viewportCursorChanged, this, &QmlBridge::viewportCursorChanged);
    connect(store, &SettingsStore::inputDeviceChanged, this, &QmlBridge::inputDeviceChanged);
    connect(store, &SettingsStore::antiAliasingChanged, this, &QmlBridge::antiAliasingChanged);

    // Published only once complete, so another thread never sees a half-built bridge.
    QmlBridge* expected = nullptr;
    s_instance.compare_exchange_strong(expected, this);
}

QmlBridge::~QmlBridge()
{
    QmlBridge* expected = this;
    s_instance.compare_exchange_strong(expected, nullptr);
}

QmlBridge* QmlBridge::instance()
{
    if (QmlBridge* existing = s_instance.load())
        return existing;
    // Translations may be looked up off the main thread: only one caller creates
    // the bridge, and a bridge made on a worker is handed to the application's thread.
    std::lock_guard lock(s_creationMutex);
    if (QmlBridge* existing = s_instance.load())
        return existing;
    auto* bridge = new QmlBridge;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && bridge->thread() != app->thread())
        bridge->moveToThread(app->thread());
    return s_instance.load();
}

QString QmlBridge::language() const
{
    return SettingsStore::instance()->language();
}

void QmlBridge::setLanguage(const QString& language)
{
    SettingsStore::instance()->setLanguage(language);
}

QString QmlBridge::measurementUnit() const
{
    return SettingsStore::instance()->measurementUnit();
}

void QmlBridge::setMeasurementUnit(const QString& unit)
{
    SettingsStore::instance()->setMeasurementUnit(unit);
}

QVariantMap QmlBridge::translations() const
{
    return Lang::translationsAsVariantMap();
}

int QmlBridge::uiScale() const
{
    return SettingsStore::instance()->uiScale();
}

void QmlBridge::setUiScale(int percent)
{
    SettingsStore::instance()->setUiScale(percent);
}

void QmlBridge::setUiScaleApplied(int percent)
{
    if (percent == m_uiScaleApplied)
        return;
    m_uiScaleApplied = percent;
    emit uiScaleAppliedChanged();
}

void QmlBridge::clearSessionRestorePending()
{
    if (!m_sessionRestorePending)
        return;
    m_sessionRestorePending = false;
    emit sessionRestorePendingChanged();
}

void QmlBridge::refreshLatestRelease() {}
