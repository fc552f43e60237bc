#pragma once

// The user's preferences as the program reads them: interface language,
// measurement unit, interface scale and the viewport preferences (backdrop,
// navigation, overlays, cursor, lighting). A process-wide singleton created on
// first use; every area reads and changes preferences here, and the QML
// shell's bridge (QmlBridge) mirrors this store.
//
// Each setter stores the value in the application's settings at once and
// emits its change signal only when the value changed.
//
// Ownership: owns its settings service (child); the instance lives until the
// process ends. Threading: main thread; instance() may be called from any
// thread (a store created on a worker is moved to the application's thread).

#include <QObject>
#include <QString>
#include <QVariantMap>

class QmlSettingsService;

class SettingsStore : public QObject {
    Q_OBJECT
    // Read by QML that is shown before or without the shell's bridge.
    Q_PROPERTY(QString language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(QVariantMap translations READ translations CONSTANT)

public:
    /// The process-wide store, created on first use (which loads and applies the language).
    static SettingsStore* instance();

    /// Language code: "tr", "en" or "it".
    QString language() const;
    void setLanguage(const QString& language);

    /// Measurement unit: "mm" or "in".
    QString measurementUnit() const;
    void setMeasurementUnit(const QString& unit);

    /// Interface scale in percent (90 to 130).
    int uiScale() const;
    void setUiScale(int percent);

    /// The service that holds every desktop preference (the QML bridge shows it whole).
    QmlSettingsService* settingsService() const { return m_settings; }

    /// The whole translation table: language → key → text (Lang::translationsAsVariantMap).
    QVariantMap translations() const;

    /// The patient key last used in the scoliosis visit list (`scoliosis/visitKey`),
    /// kept across runs; empty when unset. Stored trimmed. Remembered workflow
    /// state, not a preference of the settings pages: no change signal.
    QString scoliosisVisitKey() const;
    void setScoliosisVisitKey(const QString& key);

    /// Viewport preferences (held by the settings service). Read by VtkWidget::applyDesktopSettings.
    bool viewportDarkPlane() const;
    void setViewportDarkPlane(bool value);
    bool invertOrbitX() const;
    void setInvertOrbitX(bool value);
    bool invertOrbitY() const;
    void setInvertOrbitY(bool value);
    bool invertZoom() const;
    void setInvertZoom(bool value);
    bool showNavCube() const;
    void setShowNavCube(bool value);
    bool showCornerAxes() const;
    void setShowCornerAxes(bool value);
    bool showPerfHud() const;
    void setShowPerfHud(bool value);
    bool ssaoEnabled() const;
    void setSsaoEnabled(bool value);
    int orbitSensitivity() const;
    void setOrbitSensitivity(int value);
    int zoomSensitivity() const;
    void setZoomSensitivity(int value);
    int lightIntensity() const;
    void setLightIntensity(int value);
    int fillLightRatio() const;
    void setFillLightRatio(int value);
    int warmth() const;
    void setWarmth(int value);
    int ambient() const;
    void setAmbient(int value);
    int diffuse() const;
    void setDiffuse(int value);
    int specular() const;
    void setSpecular(int value);
    int specularPower() const;
    void setSpecularPower(int value);
    int ssaoRadius() const;
    void setSsaoRadius(int value);
    QString viewportCursor() const;
    void setViewportCursor(const QString& value);
    QString inputDevice() const;
    void setInputDevice(const QString& value);
    QString antiAliasing() const;
    void setAntiAliasing(const QString& value);

signals:
    void languageChanged(QString lang);
    void measurementUnitChanged(QString unit);
    void uiScaleChanged(int percent);
    void viewportDarkPlaneChanged(bool value);
    void invertOrbitXChanged(bool value);
    void invertOrbitYChanged(bool value);
    void invertZoomChanged(bool value);
    void showNavCubeChanged(bool value);
    void showCornerAxesChanged(bool value);
    void showPerfHudChanged(bool value);
    void ssaoEnabledChanged(bool value);
    void orbitSensitivityChanged(int value);
    void zoomSensitivityChanged(int value);
    void lightIntensityChanged(int value);
    void fillLightRatioChanged(int value);
    void warmthChanged(int value);
    void ambientChanged(int value);
    void diffuseChanged(int value);
    void specularChanged(int value);
    void specularPowerChanged(int value);
    void ssaoRadiusChanged(int value);
    void viewportCursorChanged(QString value);
    void inputDeviceChanged(QString value);
    void antiAliasingChanged(QString value);

private:
    explicit SettingsStore(QObject* parent = nullptr);

    QmlSettingsService* m_settings = nullptr;
};
