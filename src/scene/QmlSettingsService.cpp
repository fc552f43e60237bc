#include "scene/QmlSettingsService.h"

#include "scene/Lang.h"

#include <QSettings>

#include <algorithm>

namespace {

const QString kLanguageKey = QStringLiteral("ui/language");
const QString kMeasurementUnitKey = QStringLiteral("app/measurementUnit");
const QString kMillimetres = QStringLiteral("mm");
const QString kInches = QStringLiteral("in");
const QString kUiScaleKey = QStringLiteral("ui/scale");
constexpr int kMinUiScale = 90;
constexpr int kMaxUiScale = 130;

} // namespace

QmlSettingsService::QmlSettingsService(QObject* parent)
    : QObject(parent)
{
    const QSettings settings;
    m_language = Lang::languageFromSettings(settings);
    Lang::applyLanguage(m_language);
    m_measurementUnit
        = normalizeMeasurementUnit(settings.value(kMeasurementUnitKey, kMillimetres).toString());
    bool ok = false;
    const int storedScale = settings.value(kUiScaleKey, 100).toInt(&ok);
    m_uiScale = ok && storedScale >= kMinUiScale && storedScale <= kMaxUiScale ? storedScale : 100;
}

void QmlSettingsService::setLanguage(const QString& language)
{
    const QString normalized = Lang::normalizeLanguage(language);
    if (normalized == m_language)
        return;
    m_language = normalized;
    QSettings().setValue(kLanguageKey, m_language);
    Lang::applyLanguage(m_language);
    emit languageChanged(m_language);
}

void QmlSettingsService::setMeasurementUnit(const QString& unit)
{
    const QString normalized = normalizeMeasurementUnit(unit);
    if (normalized == m_measurementUnit)
        return;
    m_measurementUnit = normalized;
    QSettings().setValue(kMeasurementUnitKey, m_measurementUnit);
    emit measurementUnitChanged(m_measurementUnit);
}

void QmlSettingsService::setUiScale(int percent)
{
    const int clamped = std::clamp(percent, kMinUiScale, kMaxUiScale);
    if (clamped == m_uiScale)
        return;
    m_uiScale = clamped;
    QSettings().setValue(kUiScaleKey, m_uiScale);
    emit uiScaleChanged(m_uiScale);
}

QString QmlSettingsService::normalizeMeasurementUnit(const QString& unit)
{
    return unit == kInches ? kInches : kMillimetres;
}
