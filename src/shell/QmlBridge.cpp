#include "shell/QmlBridge.h"

#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"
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
    // The bridge shows the one preference service that the settings store owns.
    m_settings = SettingsStore::instance()->settingsService();
    connect(m_settings, &QmlSettingsService::languageChanged, this, &QmlBridge::languageChanged);
    connect(
        m_settings, &QmlSettingsService::measurementUnitChanged, this, &QmlBridge::measurementUnitChanged);
    connect(m_settings, &QmlSettingsService::uiScaleChanged, this, &QmlBridge::uiScaleChanged);
    connect(m_settings, &QmlSettingsService::uiScaleAppliedChanged, this, &QmlBridge::uiScaleAppliedChanged);
    forwardViewportPreferenceSignals();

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

int QmlBridge::uiScaleApplied() const
{
    return m_settings->uiScaleApplied();
}

void QmlBridge::setUiScaleApplied(int percent)
{
    m_settings->setUiScaleApplied(percent);
}

void QmlBridge::clearSessionRestorePending()
{
    if (!m_sessionRestorePending)
        return;
    m_sessionRestorePending = false;
    emit sessionRestorePendingChanged();
}

void QmlBridge::refreshLatestRelease() {}
