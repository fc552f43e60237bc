#pragma once

// The one object through which the QML shell reaches the program, and through
// which code outside the shell reads the user's preferences. A process-wide
// singleton: the first bridge constructed becomes the instance, and instance()
// creates one (without parent) when none exists yet, so it never returns null.
//
// For now it mirrors the interface language and the measurement unit of its
// settings service and exposes the translation table.
//
// Ownership: owns its settings service (child). The instance lives until the
// process ends. Threading: main thread; instance() may be called from any thread
// (a bridge created on a worker is moved to the application's thread).

#include <QObject>
#include <QString>
#include <QVariantMap>

class QmlSettingsService;

class QmlBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(
        QString measurementUnit READ measurementUnit WRITE setMeasurementUnit NOTIFY measurementUnitChanged)
    Q_PROPERTY(QVariantMap translations READ translations CONSTANT)

public:
    /// Creates the settings service (which loads and applies the language) and
    /// forwards its change signals. Records itself as the instance if none exists.
    explicit QmlBridge(QObject* parent = nullptr);
    ~QmlBridge() override;

    /// The process-wide bridge, created on first use.
    static QmlBridge* instance();

    /// Language code held by the settings service: "tr", "en" or "it".
    QString language() const;
    void setLanguage(const QString& language);

    /// Measurement unit held by the settings service: "mm" or "in".
    QString measurementUnit() const;
    void setMeasurementUnit(const QString& unit);

    /// The whole translation table: language → key → text (Lang::translationsAsVariantMap).
    QVariantMap translations() const;

signals:
    void languageChanged(QString lang);
    void measurementUnitChanged(QString unit);

private:
    QmlSettingsService* m_settings = nullptr;
};
