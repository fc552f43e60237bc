#include "shell/QmlBridge.h"

#include "scene/Lang.h"
#include "scene/QmlSettingsService.h"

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
    m_settings = new QmlSettingsService(this);
    connect(m_settings, &QmlSettingsService::languageChanged, this, &QmlBridge::languageChanged);
    connect(
        m_settings, &QmlSettingsService::measurementUnitChanged, this, &QmlBridge::measurementUnitChanged);
    connect(m_settings, &QmlSettingsService::uiScaleChanged, this, &QmlBridge::uiScaleChanged);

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
    return m_settings->language();
}

void QmlBridge::setLanguage(const QString& language)
{
    m_settings->setLanguage(language);
}

QString QmlBridge::measurementUnit() const
{
    return m_settings->measurementUnit();
}

void QmlBridge::setMeasurementUnit(const QString& unit)
{
    m_settings->setMeasurementUnit(unit);
}

QVariantMap QmlBridge::translations() const
{
    return Lang::translationsAsVariantMap();
}

int QmlBridge::uiScale() const
{
    return m_settings->uiScale();
}

void QmlBridge::setUiScale(int percent)
{
    m_settings->setUiScale(percent);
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
