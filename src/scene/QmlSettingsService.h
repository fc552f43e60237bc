#pragma once

// The user's desktop preferences, held for the QML shell and the rest of the
// program. Each preference is read from the application's settings store at
// construction; each setter normalises the new value, writes it back at once and
// emits one change signal when the value changed.
//
// Holds, for now, the interface language (`ui/language`), the measurement
// unit (`app/measurementUnit`) and the interface scale in percent (`ui/scale`,
// 90 to 130; it takes effect at the next start).
//
// Ownership: created once by the QML bridge as its child.
// Threading: main thread only (signals and settings access).

#include <QObject>
#include <QString>

class QmlSettingsService : public QObject {
    Q_OBJECT
public:
    /// Reads the preferences and applies the loaded language (Lang::applyLanguage).
    explicit QmlSettingsService(QObject* parent = nullptr);

    /// Interface language: "tr", "en" or "it".
    QString language() const { return m_language; }
    /// Measurement unit: "mm" or "in".
    QString measurementUnit() const { return m_measurementUnit; }
    /// Interface scale in percent, 90 to 130 (a stored value outside reads as 100).
    int uiScale() const { return m_uiScale; }

    /// Normalises (Lang::normalizeLanguage); when different from the current code,
    /// stores it under `ui/language`, applies it and emits languageChanged.
    void setLanguage(const QString& language);
    /// Normalises (normalizeMeasurementUnit); when different, stores it under
    /// `app/measurementUnit` and emits measurementUnitChanged.
    void setMeasurementUnit(const QString& unit);
    /// Clamps to 90..130; when different, stores it under `ui/scale` and emits uiScaleChanged.
    void setUiScale(int percent);

    /// "mm" and "in" are kept (exact, case-sensitive); anything else is "mm".
    static QString normalizeMeasurementUnit(const QString& unit);

signals:
    void languageChanged(QString language);
    void measurementUnitChanged(QString unit);
    void uiScaleChanged(int percent);

private:
    QString m_language;
    QString m_measurementUnit = QStringLiteral("mm");
    int m_uiScale = 100;
};
