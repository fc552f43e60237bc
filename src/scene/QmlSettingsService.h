#pragma once

// The user's desktop preferences: appearance, viewport rendering and
// navigation, clinic and report details, data locations, logging and updates.
//
// At construction every preference is read from the application's settings
// store (organisation and application names of the running program) into a
// member, starting from its default; afterwards each setter normalises or
// clamps the new value, and when it differs from the member stores it, writes
// it back at once and emits its change signal with the stored value. A value
// equal to the current one neither writes nor signals. Enumerated values are
// kept only when they match an accepted value exactly (case-sensitive);
// anything else becomes the default.
//
// `reduceMotion` lives in the tutorial store (organisation "Ortivex",
// application "Tutorial"); `uiScaleApplied` is not stored at all. The nine
// lighting and material values were once kept under "RenderSettings/": the
// constructor migrates them to "render/" (writing the value it took, the
// default included, whenever the "render/" key is missing).
//
// Besides storing, the service applies only the language: the loaded one at
// construction and each new one before languageChanged (Lang::applyLanguage).
// A key written to the store by someone else is not re-read.
//
// Ownership: created once by the QML bridge as its child. Threading: main
// thread only; each operation opens its own short-lived settings object.

#include <QObject>
#include <QString>

class QmlSettingsService : public QObject {
    Q_OBJECT
public:
    /// Reads every preference and applies the loaded language.
    explicit QmlSettingsService(QObject* parent = nullptr);

    // ---- appearance ("ui/...") ----
    bool darkMode() const { return m_darkMode; }                     ///< "ui/darkMode", false
    QString language() const { return m_language; }                  ///< "ui/language": "tr", "en" or "it"
    QString accentColor() const { return m_accentColor; }            ///< "ui/accentColor", "blue"
    QString uiDensity() const { return m_uiDensity; }                ///< "ui/density": "comfy" or "compact"
    int uiScale() const { return m_uiScale; }                        ///< "ui/scale", percent 90..130, 100
    int uiScaleApplied() const { return m_uiScaleApplied; }          ///< the scale start-up applied, 100
    bool reduceMotion() const { return m_reduceMotion; }             ///< tutorial store, false
    bool forceSoftwareRender() const { return m_forceSoftwareRender; } ///< "ui/forceSoftwareSceneGraph"

    // ---- viewport and navigation ----
    bool viewportDarkPlane() const { return m_viewportDarkPlane; }   ///< true
    bool invertOrbitX() const { return m_invertOrbitX; }
    bool invertOrbitY() const { return m_invertOrbitY; }
    bool invertZoom() const { return m_invertZoom; }
    bool showNavCube() const { return m_showNavCube; }               ///< true
    bool showCornerAxes() const { return m_showCornerAxes; }
    QString viewportCursor() const { return m_viewportCursor; }      ///< "arrow", "crosshair" or "hand"
    bool showPerfHud() const { return m_showPerfHud; }
    int orbitSensitivity() const { return m_orbitSensitivity; }      ///< percent 20..200, 100
    int zoomSensitivity() const { return m_zoomSensitivity; }        ///< percent 20..200, 100
    QString inputDevice() const { return m_inputDevice; }            ///< "mouse" or "trackpad"

    // ---- rendering ("render/...") ----
    int lightIntensity() const { return m_lightIntensity; }          ///< 75
    int fillLightRatio() const { return m_fillLightRatio; }          ///< 40
    int warmth() const { return m_warmth; }                          ///< 50
    int ambient() const { return m_ambient; }                        ///< 30
    int diffuse() const { return m_diffuse; }                        ///< 70
    int specular() const { return m_specular; }                      ///< 15
    int specularPower() const { return m_specularPower; }            ///< 40
    bool ssaoEnabled() const { return m_ssaoEnabled; }               ///< false
    int ssaoRadius() const { return m_ssaoRadius; }                  ///< 15
    QString antiAliasing() const { return m_antiAliasing; }          ///< "render/antialias": "fxaa" or "off"

    // ---- clinic and report ("report/...") ----
    QString clinicName() const { return m_clinicName; }
    QString clinicLogoPath() const { return m_clinicLogoPath; }
    QString clinicianName() const { return m_clinicianName; }
    bool anonymisePatient() const { return m_anonymisePatient; }     ///< "report/anonymise"
    /// "report/anonymiseSalt": the secret of the report pseudonyms, empty until
    /// the reports first need it. Never shown, logged or given to QML.
    QString anonymiseSalt() const { return m_anonymiseSalt; }
    QString measurementUnit() const { return m_measurementUnit; }    ///< "app/measurementUnit": "mm" or "in"

    // ---- data, sync, logging and updates ----
    QString projectRoot() const { return m_projectRoot; }            ///< "paths/projects", empty
    QString lastFolder() const { return m_lastFolder; }              ///< "paths/lastFolder": of the last file dialog, empty
    int autosaveMinutes() const { return m_autosaveMinutes; }        ///< "data/autosaveMinutes", 0 = off
    QString exportFormat() const { return m_exportFormat; }          ///< "ply-bin", "ply-ascii", "stl-bin", "obj"
    int cacheLimitGb() const { return m_cacheLimitGb; }              ///< "data/cacheLimitGb", GiB 1..20, 8
    bool offlineMode() const { return m_offlineMode; }               ///< "sync/offline"
    QString logLevel() const { return m_logLevel; }                  ///< "log/level": "warn", "info", "debug"
    bool updateCheckOnLaunch() const { return m_updateCheckOnLaunch; } ///< "update/checkOnLaunch", true

    void setDarkMode(bool value);
    /// Normalised by Lang::normalizeLanguage; the locale is applied before the signal.
    void setLanguage(const QString& value);
    void setViewportDarkPlane(bool value);
    void setInvertOrbitX(bool value);
    void setInvertOrbitY(bool value);
    void setInvertZoom(bool value);
    void setShowNavCube(bool value);
    void setShowCornerAxes(bool value);
    /// "crosshair" and "hand" are kept, anything else is "arrow".
    void setViewportCursor(const QString& value);
    void setClinicName(const QString& value);
    void setClinicLogoPath(const QString& value);
    // The lighting and material values are stored as given (no clamp).
    void setLightIntensity(int value);
    void setFillLightRatio(int value);
    void setWarmth(int value);
    void setAmbient(int value);
    void setDiffuse(int value);
    void setSpecular(int value);
    void setSpecularPower(int value);
    void setSsaoEnabled(bool value);
    void setSsaoRadius(int value);
    /// "off" is kept, anything else is "fxaa".
    void setAntiAliasing(const QString& value);
    void setForceSoftwareRender(bool value);
    /// Written to the tutorial store; the application store is left alone.
    void setReduceMotion(bool value);
    void setUpdateCheckOnLaunch(bool value);
    /// "debug" and "info" are kept, anything else is "warn".
    void setLogLevel(const QString& value);
    void setAccentColor(const QString& value);
    void setUiDensity(const QString& value);
    /// Clamped to 90..130; takes effect at the next start.
    void setUiScale(int value);
    /// Clamped to 20..200.
    void setOrbitSensitivity(int value);
    /// Clamped to 20..200.
    void setZoomSensitivity(int value);
    void setInputDevice(const QString& value);
    void setShowPerfHud(bool value);
    void setClinicianName(const QString& value);
    void setAnonymisePatient(bool value);
    /// Stores and flushes the salt at once; no change signal (nothing shows it).
    void setAnonymiseSalt(const QString& value);
    void setMeasurementUnit(const QString& value);
    void setProjectRoot(const QString& value);
    void setLastFolder(const QString& value);
    /// Negative values become 0.
    void setAutosaveMinutes(int value);
    void setExportFormat(const QString& value);
    /// Clamped to 1..20 (0 and negative values become 1).
    void setCacheLimitGb(int value);
    void setOfflineMode(bool value);
    /// Records the scale start-up applied; signals when it differs, never writes.
    void setUiScaleApplied(int value);

    /// Each returns `value` when it is one of the accepted values (exact,
    /// case-sensitive), else the default given first:
    /// "blue" ("violet", "teal", "amber", "rose").
    static QString normalizeAccentColor(const QString& value);
    /// "comfy" ("compact").
    static QString normalizeDensity(const QString& value);
    /// "mouse" ("trackpad").
    static QString normalizeInputDevice(const QString& value);
    /// "mm" ("in").
    static QString normalizeMeasurementUnit(const QString& value);
    /// "ply-bin" ("ply-ascii", "stl-bin", "obj").
    static QString normalizeExportFormat(const QString& value);

signals:
    void darkModeChanged(bool value);
    void languageChanged(QString value);
    void viewportDarkPlaneChanged(bool value);
    void invertOrbitXChanged(bool value);
    void invertOrbitYChanged(bool value);
    void invertZoomChanged(bool value);
    void showNavCubeChanged(bool value);
    void showCornerAxesChanged(bool value);
    void viewportCursorChanged(QString value);
    void clinicNameChanged(QString value);
    void clinicLogoPathChanged(QString value);
    void lightIntensityChanged(int value);
    void fillLightRatioChanged(int value);
    void warmthChanged(int value);
    void ambientChanged(int value);
    void diffuseChanged(int value);
    void specularChanged(int value);
    void specularPowerChanged(int value);
    void ssaoEnabledChanged(bool value);
    void ssaoRadiusChanged(int value);
    void antiAliasingChanged(QString value);
    void forceSoftwareRenderChanged(bool value);
    void reduceMotionChanged(bool value);
    void updateCheckOnLaunchChanged(bool value);
    void logLevelChanged(QString value);
    void accentColorChanged(QString value);
    void uiDensityChanged(QString value);
    void uiScaleChanged(int value);
    void orbitSensitivityChanged(int value);
    void zoomSensitivityChanged(int value);
    void inputDeviceChanged(QString value);
    void showPerfHudChanged(bool value);
    void clinicianNameChanged(QString value);
    void anonymisePatientChanged(bool value);
    void measurementUnitChanged(QString value);
    void projectRootChanged(QString value);
    void lastFolderChanged(QString value);
    void autosaveMinutesChanged(int value);
    void exportFormatChanged(QString value);
    void cacheLimitGbChanged(int value);
    void offlineModeChanged(bool value);
    void uiScaleAppliedChanged(int value);

private:
    enum class Store { Application, Tutorial };

    /// Stores `value` in `member` and writes it under `key` when it differs;
    /// returns whether it did.
    template <typename T>
    bool assign(T& member, const T& value, const QString& key, Store store = Store::Application);

    bool m_darkMode = false;
    QString m_language;
    bool m_viewportDarkPlane = true;
    bool m_invertOrbitX = false;
    bool m_invertOrbitY = false;
    bool m_invertZoom = false;
    bool m_showNavCube = true;
    bool m_showCornerAxes = false;
    QString m_viewportCursor = QStringLiteral("arrow");
    QString m_clinicName;
    QString m_clinicLogoPath;
    int m_lightIntensity = 75;
    int m_fillLightRatio = 40;
    int m_warmth = 50;
    int m_ambient = 30;
    int m_diffuse = 70;
    int m_specular = 15;
    int m_specularPower = 40;
    bool m_ssaoEnabled = false;
    int m_ssaoRadius = 15;
    QString m_antiAliasing = QStringLiteral("fxaa");
    bool m_forceSoftwareRender = false;
    bool m_reduceMotion = false;
    bool m_updateCheckOnLaunch = true;
    QString m_logLevel = QStringLiteral("warn");
    QString m_accentColor = QStringLiteral("blue");
    QString m_uiDensity = QStringLiteral("comfy");
    int m_uiScale = 100;
    int m_orbitSensitivity = 100;
    int m_zoomSensitivity = 100;
    QString m_inputDevice = QStringLiteral("mouse");
    bool m_showPerfHud = false;
    QString m_clinicianName;
    bool m_anonymisePatient = false;
    QString m_anonymiseSalt;
    QString m_measurementUnit = QStringLiteral("mm");
    QString m_projectRoot;
    QString m_lastFolder;
    int m_autosaveMinutes = 0;
    QString m_exportFormat = QStringLiteral("ply-bin");
    int m_cacheLimitGb = 8;
    bool m_offlineMode = false;
    int m_uiScaleApplied = 100;
};
