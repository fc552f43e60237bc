#pragma once

// The one object through which the QML shell reaches the program, and through
// which code outside the shell reads the user's preferences. A process-wide
// singleton: the first bridge constructed becomes the instance, and instance()
// creates one (without parent) when none exists yet, so it never returns null.
//
// It mirrors the interface language, the measurement unit, the interface scale
// and the viewport preferences of the settings store (SettingsStore, which the
// rest of the program reads directly), exposes the translation table, the
// scale applied at start-up and whether the shell still waits for a session
// restore. The release check is a stand-in that does nothing until the update
// service exists.
//
// Ownership: the instance lives until the process ends. Threading: main thread; instance() may be called from any thread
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
    Q_PROPERTY(int uiScale READ uiScale WRITE setUiScale NOTIFY uiScaleChanged)
    Q_PROPERTY(int uiScaleApplied READ uiScaleApplied NOTIFY uiScaleAppliedChanged)
    Q_PROPERTY(bool sessionRestorePending READ sessionRestorePending NOTIFY sessionRestorePendingChanged)

    // Viewport preferences (backdrop, navigation, overlays, cursor, lighting).
    Q_PROPERTY(bool viewportDarkPlane READ viewportDarkPlane WRITE setViewportDarkPlane NOTIFY viewportDarkPlaneChanged)
    Q_PROPERTY(bool invertOrbitX READ invertOrbitX WRITE setInvertOrbitX NOTIFY invertOrbitXChanged)
    Q_PROPERTY(bool invertOrbitY READ invertOrbitY WRITE setInvertOrbitY NOTIFY invertOrbitYChanged)
    Q_PROPERTY(bool invertZoom READ invertZoom WRITE setInvertZoom NOTIFY invertZoomChanged)
    Q_PROPERTY(bool showNavCube READ showNavCube WRITE setShowNavCube NOTIFY showNavCubeChanged)
    Q_PROPERTY(bool showCornerAxes READ showCornerAxes WRITE setShowCornerAxes NOTIFY showCornerAxesChanged)
    Q_PROPERTY(bool showPerfHud READ showPerfHud WRITE setShowPerfHud NOTIFY showPerfHudChanged)
    Q_PROPERTY(bool ssaoEnabled READ ssaoEnabled WRITE setSsaoEnabled NOTIFY ssaoEnabledChanged)
    Q_PROPERTY(int orbitSensitivity READ orbitSensitivity WRITE setOrbitSensitivity NOTIFY orbitSensitivityChanged)
    Q_PROPERTY(int zoomSensitivity READ zoomSensitivity WRITE setZoomSensitivity NOTIFY zoomSensitivityChanged)
    Q_PROPERTY(int lightIntensity READ lightIntensity WRITE setLightIntensity NOTIFY lightIntensityChanged)
    Q_PROPERTY(int fillLightRatio READ fillLightRatio WRITE setFillLightRatio NOTIFY fillLightRatioChanged)
    Q_PROPERTY(int warmth READ warmth WRITE setWarmth NOTIFY warmthChanged)
    Q_PROPERTY(int ambient READ ambient WRITE setAmbient NOTIFY ambientChanged)
    Q_PROPERTY(int diffuse READ diffuse WRITE setDiffuse NOTIFY diffuseChanged)
    Q_PROPERTY(int specular READ specular WRITE setSpecular NOTIFY specularChanged)
    Q_PROPERTY(int specularPower READ specularPower WRITE setSpecularPower NOTIFY specularPowerChanged)
    Q_PROPERTY(int ssaoRadius READ ssaoRadius WRITE setSsaoRadius NOTIFY ssaoRadiusChanged)
    Q_PROPERTY(QString viewportCursor READ viewportCursor WRITE setViewportCursor NOTIFY viewportCursorChanged)
    Q_PROPERTY(QString inputDevice READ inputDevice WRITE setInputDevice NOTIFY inputDeviceChanged)
    Q_PROPERTY(QString antiAliasing READ antiAliasing WRITE setAntiAliasing NOTIFY antiAliasingChanged)

public:
    /// Forwards the settings store's change signals (creating the store on
    /// first use loads and applies the language). Records itself as the
    /// instance if none exists.
    explicit QmlBridge(QObject* parent = nullptr);
    ~QmlBridge() override;

    /// The process-wide bridge, created on first use.
    static QmlBridge* instance();

    /// Language code held by the settings store: "tr", "en" or "it".
    QString language() const;
    void setLanguage(const QString& language);

    /// Measurement unit held by the settings store: "mm" or "in".
    QString measurementUnit() const;
    void setMeasurementUnit(const QString& unit);

    /// The whole translation table: language → key → text (Lang::translationsAsVariantMap).
    QVariantMap translations() const;

    /// Interface scale in percent held by the settings store (90 to 130); a
    /// change is stored at once and applied to fonts while running.
    int uiScale() const;
    void setUiScale(int percent);

    /// The scale that start-up applied (100 when QT_SCALE_FACTOR was preset).
    int uiScaleApplied() const;
    /// Records the applied scale in the settings service; emits
    /// uiScaleAppliedChanged when it changes.
    void setUiScaleApplied(int percent);

    /// True from start until the stored session's restore has ended.
    bool sessionRestorePending() const { return m_sessionRestorePending; }
    /// When pending, clears the flag and emits sessionRestorePendingChanged.
    Q_INVOKABLE void clearSessionRestorePending();

    /// Asks the update service for the newest release. Does nothing yet.
    Q_INVOKABLE void refreshLatestRelease();

    /// Viewport preferences, held by the settings service: each setter
    /// normalises or clamps the value there, stores it and emits the change
    /// signal when it changed. Read by VtkWidget::applyDesktopSettings.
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
    void uiScaleAppliedChanged();
    void sessionRestorePendingChanged();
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
    /// Connects the service's viewport preference signals to the bridge's.
    void forwardViewportPreferenceSignals();

    QmlSettingsService* m_settings = nullptr;
    bool m_sessionRestorePending = true;
};
