/*
 * Holds the user's preferences in memory and mirrors them to QSettings. The constructor loads the
 * stored values, replacing or clamping many that are out of range, and applies the language; it
 * emits no change signals of its own. Most setters first bring the argument into its accepted
 * form, then hand it to assign(), which compares, stores and writes, and they emit their signal
 * only when it reports a change. Two stores are in use: the application's default one and a
 * separate one for the reduced-motion flag. The render group also has an older key prefix, from
 * which values are carried over at load.
 */
#include "scene/QmlSettingsService.h"

#include "scene/Lang.h"

#include <QSettings>
#include <QStringList>

#include <algorithm>
#include <memory>

namespace {

namespace key {
// These strings are the names on disk. Changing one leaves the user's stored value behind under
// the old name, and the next start falls back to the default.
const QString darkMode = QStringLiteral("ui/darkMode");
// Used for writing in setLanguage(); the constructor reads the language through Lang instead, so
// this name has to agree with what Lang looks up.
const QString language = QStringLiteral("ui/language");
const QString viewportDarkPlane = QStringLiteral("ui/viewportDarkPlane");
const QString invertOrbitX = QStringLiteral("ui/invertOrbitX");
const QString invertOrbitY = QStringLiteral("ui/invertOrbitY");
const QString invertZoom = QStringLiteral("ui/invertZoom");
const QString showNavCube = QStringLiteral("ui/showNavCube");
const QString showCornerAxes = QStringLiteral("ui/showCornerAxes");
const QString viewportCursor = QStringLiteral("ui/viewportCursor");
const QString clinicName = QStringLiteral("report/clinicName");
const QString clinicLogoPath = QStringLiteral("report/clinicLogoPath");
// Shares the "render/" prefix but is read directly, without the fallback to the legacy prefix that
// readRenderValue() gives the other render values.
const QString antiAliasing = QStringLiteral("render/antialias");
const QString forceSoftwareRender = QStringLiteral("ui/forceSoftwareSceneGraph");
// Belongs to the store opened by openTutorialStore(). Reading or writing it through a default
// QSettings would address a different value.
const QString reduceMotion = QStringLiteral("ui/reduceMotion");
const QString updateCheckOnLaunch = QStringLiteral("update/checkOnLaunch");
const QString logLevel = QStringLiteral("log/level");
const QString accentColor = QStringLiteral("ui/accentColor");
const QString uiDensity = QStringLiteral("ui/density");
const QString uiScale = QStringLiteral("ui/scale");
const QString orbitSensitivity = QStringLiteral("input/orbitSensitivity");
const QString zoomSensitivity = QStringLiteral("input/zoomSensitivity");
const QString inputDevice = QStringLiteral("input/device");
const QString showPerfHud = QStringLiteral("ui/showPerfHud");
const QString clinicianName = QStringLiteral("report/clinicianName");
const QString anonymisePatient = QStringLiteral("report/anonymise");
const QString anonymiseSalt = QStringLiteral("report/anonymiseSalt");
const QString measurementUnit = QStringLiteral("app/measurementUnit");
const QString projectRoot = QStringLiteral("paths/projects");
const QString lastFolder = QStringLiteral("paths/lastFolder");
const QString autosaveMinutes = QStringLiteral("data/autosaveMinutes");
const QString exportFormat = QStringLiteral("data/exportFormat");
const QString cacheLimitGb = QStringLiteral("data/cacheLimitGb");
const QString offlineMode = QStringLiteral("sync/offline");
} // namespace key

/// The render group: current and legacy prefix, followed by the value's name.
QString renderKey(const char* name) { return QStringLiteral("render/") + QLatin1String(name); }
// Only ever read. Setters write under the current prefix, so a legacy value stays as it was.
QString legacyRenderKey(const char* name) { return QStringLiteral("RenderSettings/") + QLatin1String(name); }

// The limits are inclusive and apply both on load and in the setters, so a hand-edited settings
// file cannot bring in a value outside them.
constexpr int kMinUiScale = 90;
constexpr int kMaxUiScale = 130;
constexpr int kMinSensitivity = 20;
constexpr int kMaxSensitivity = 200;
constexpr int kMinCacheGb = 1;
constexpr int kMaxCacheGb = 20;

// Opens the store anew on each call. QSettings cannot be copied, so the caller gets ownership
// through a pointer, and pending writes are handed on when it is destroyed.
std::unique_ptr<QSettings> openTutorialStore()
{
    return std::make_unique<QSettings>(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
}

/// `value` when it is in `accepted` (exact match), else the first accepted value.
QString keptOrDefault(const QString& value, const QStringList& accepted)
{
    // The list must not be empty, and its first entry doubles as the default, so reordering a list
    // changes what unknown values turn into. Case counts: "Blue" is not "blue" and gives the first
    // entry.
    return accepted.contains(value, Qt::CaseSensitive) ? value : accepted.first();
}

QString normalizeCursor(const QString& value)
{
    static const QStringList kept = {QStringLiteral("arrow"), QStringLiteral("crosshair"), QStringLiteral("hand")};
    return keptOrDefault(value, kept);
}

QString normalizeAntiAliasing(const QString& value)
{
    // Only the exact text "off" turns smoothing off; everything else, an empty string or "OFF"
    // included, becomes "fxaa".
    return value == QLatin1String("off") ? value : QStringLiteral("fxaa");
}

QString normalizeLogLevel(const QString& value)
{
    // Not in order of severity: "warn" stands first because the first entry is the fallback.
    static const QStringList kept = {QStringLiteral("warn"), QStringLiteral("debug"), QStringLiteral("info")};
    return keptOrDefault(value, kept);
}

/// Reads one render-group value: "render/<name>", else the legacy
/// "RenderSettings/<name>", else the default; when the "render/" key was
/// missing, the value taken is written there. The legacy key stays.
QVariant readRenderValue(QSettings& settings, const char* name, const QVariant& fallback)
{
    const QString current = renderKey(name);
    // The current key wins whenever it exists, even if the legacy key holds something else.
    // Otherwise an old value would override what the user has set since.
    if (settings.contains(current))
        return settings.value(current, fallback);
    const QString legacy = legacyRenderKey(name);
    const QVariant value = settings.contains(legacy) ? settings.value(legacy, fallback) : fallback;
    // Written even when the value is only the default, so the next load stops at the first branch.
    // With a legacy value of 70 and no current key, 70 is returned and stored; later edits to the
    // legacy key have no effect. It also pins the default: changing it in code does not reach a
    // user whose key has been written.
    settings.setValue(current, value);
    return value;
}

} // namespace

QmlSettingsService::QmlSettingsService(QObject* parent)
    : QObject(parent)
{
    // A default QSettings finds its store by the organisation and application names set on
    // QCoreApplication, so these must be set before this object is created.
    QSettings s;
    // The helpers get each member's present value as fallback, so the defaults are whatever the
    // members hold before this body runs. The fallback covers a missing key only: text that is no
    // number reads as 0 through toInt(), not as the default.
    const auto boolAt = [&s](const QString& k, bool fallback) { return s.value(k, fallback).toBool(); };
    const auto intAt = [&s](const QString& k, int fallback) { return s.value(k, fallback).toInt(); };
    const auto textAt = [&s](const QString& k, const QString& fallback) { return s.value(k, fallback).toString(); };
    // Goes through the carry-over from the legacy prefix, so merely constructing the service can
    // write to the settings.
    const auto renderInt = [&s](const char* name, int fallback) { return readRenderValue(s, name, fallback).toInt(); };

    m_darkMode = boolAt(key::darkMode, m_darkMode);
    m_language = Lang::languageFromSettings(s);
    // Applied here because setLanguage() does nothing when asked for the language already held;
    // the loaded one would otherwise never take effect.
    Lang::applyLanguage(m_language);
    m_viewportDarkPlane = boolAt(key::viewportDarkPlane, m_viewportDarkPlane);
    m_invertOrbitX = boolAt(key::invertOrbitX, m_invertOrbitX);
    m_invertOrbitY = boolAt(key::invertOrbitY, m_invertOrbitY);
    m_invertZoom = boolAt(key::invertZoom, m_invertZoom);
    m_showNavCube = boolAt(key::showNavCube, m_showNavCube);
    m_showCornerAxes = boolAt(key::showCornerAxes, m_showCornerAxes);
    m_viewportCursor = textAt(key::viewportCursor, m_viewportCursor); // read as stored
    m_clinicName = textAt(key::clinicName, m_clinicName);
    m_clinicLogoPath = textAt(key::clinicLogoPath, m_clinicLogoPath);
    // The numbers of the render group are taken without a range check, here and in their setters.
    m_lightIntensity = renderInt("lightIntensity", m_lightIntensity);
    m_fillLightRatio = renderInt("fillLightRatio", m_fillLightRatio);
    m_warmth = renderInt("warmth", m_warmth);
    m_ambient = renderInt("ambient", m_ambient);
    m_diffuse = renderInt("diffuse", m_diffuse);
    m_specular = renderInt("specular", m_specular);
    m_specularPower = renderInt("specularPower", m_specularPower);
    m_ssaoEnabled = readRenderValue(s, "ssaoEnabled", m_ssaoEnabled).toBool();
    m_ssaoRadius = renderInt("ssaoRadius", m_ssaoRadius);
    m_antiAliasing = normalizeAntiAliasing(textAt(key::antiAliasing, m_antiAliasing));
    m_forceSoftwareRender = boolAt(key::forceSoftwareRender, m_forceSoftwareRender);
    // The temporary store lives until the end of the statement, long enough for the value to be
    // converted and copied.
    m_reduceMotion = openTutorialStore()->value(key::reduceMotion, m_reduceMotion).toBool();
    m_updateCheckOnLaunch = boolAt(key::updateCheckOnLaunch, m_updateCheckOnLaunch);
    m_logLevel = normalizeLogLevel(textAt(key::logLevel, m_logLevel));
    m_accentColor = normalizeAccentColor(textAt(key::accentColor, m_accentColor));
    m_uiDensity = normalizeDensity(textAt(key::uiDensity, m_uiDensity));
    // A stored 200 loads as 130 and a stored 0 as 90. The corrected value stays in memory only;
    // the store keeps its old content until a setter changes the member.
    m_uiScale = std::clamp(intAt(key::uiScale, m_uiScale), kMinUiScale, kMaxUiScale);
    m_orbitSensitivity = std::clamp(intAt(key::orbitSensitivity, m_orbitSensitivity), kMinSensitivity, kMaxSensitivity);
    m_zoomSensitivity = std::clamp(intAt(key::zoomSensitivity, m_zoomSensitivity), kMinSensitivity, kMaxSensitivity);
    m_inputDevice = normalizeInputDevice(textAt(key::inputDevice, m_inputDevice));
    m_showPerfHud = boolAt(key::showPerfHud, m_showPerfHud);
    m_clinicianName = textAt(key::clinicianName, m_clinicianName);
    m_anonymisePatient = boolAt(key::anonymisePatient, m_anonymisePatient);
    m_anonymiseSalt = textAt(key::anonymiseSalt, m_anonymiseSalt);
    m_measurementUnit = normalizeMeasurementUnit(textAt(key::measurementUnit, m_measurementUnit));
    m_projectRoot = textAt(key::projectRoot, m_projectRoot);
    m_lastFolder = textAt(key::lastFolder, m_lastFolder);
    m_autosaveMinutes = intAt(key::autosaveMinutes, m_autosaveMinutes); // read as stored
    m_exportFormat = normalizeExportFormat(textAt(key::exportFormat, m_exportFormat));
    m_cacheLimitGb = std::clamp(intAt(key::cacheLimitGb, m_cacheLimitGb), kMinCacheGb, kMaxCacheGb);
    m_offlineMode = boolAt(key::offlineMode, m_offlineMode);
}

// Both arguments must have the same type T, since it is deduced from each of them. Callers pass
// the value already normalised or clamped, because it is compared and written as it comes.
template <typename T>
bool QmlSettingsService::assign(T& member, const T& value, const QString& settingsKey, Store store)
{
    // An unchanged value causes neither a write nor a signal. This also ends the loop when a QML
    // binding answers a change signal by setting the same value again.
    if (member == value)
        return false;
    member = value;
    if (store == Store::Tutorial)
        openTutorialStore()->setValue(settingsKey, value);
    else
        QSettings().setValue(settingsKey, value);
    // By now the member and the store both have the new value, so a slot run by the caller's
    // signal sees the finished change.
    return true;
}

void QmlSettingsService::setDarkMode(bool value)
{
    if (assign(m_darkMode, value, key::darkMode))
        Q_EMIT darkModeChanged(m_darkMode);
}

void QmlSettingsService::setLanguage(const QString& value)
{
    // Compared after normalising, so a different spelling that normalises to the current language
    // counts as no change.
    if (!assign(m_language, Lang::normalizeLanguage(value), key::language))
        return;
    // Must come before the signal, so that receivers which fetch texts again find the new language
    // in force.
    Lang::applyLanguage(m_language);
    Q_EMIT languageChanged(m_language);
}

void QmlSettingsService::setViewportDarkPlane(bool value)
{
    if (assign(m_viewportDarkPlane, value, key::viewportDarkPlane))
        Q_EMIT viewportDarkPlaneChanged(m_viewportDarkPlane);
}

void QmlSettingsService::setInvertOrbitX(bool value)
{
    if (assign(m_invertOrbitX, value, key::invertOrbitX))
        Q_EMIT invertOrbitXChanged(m_invertOrbitX);
}

void QmlSettingsService::setInvertOrbitY(bool value)
{
    if (assign(m_invertOrbitY, value, key::invertOrbitY))
        Q_EMIT invertOrbitYChanged(m_invertOrbitY);
}

void QmlSettingsService::setInvertZoom(bool value)
{
    if (assign(m_invertZoom, value, key::invertZoom))
        Q_EMIT invertZoomChanged(m_invertZoom);
}

void QmlSettingsService::setShowNavCube(bool value)
{
    if (assign(m_showNavCube, value, key::showNavCube))
        Q_EMIT showNavCubeChanged(m_showNavCube);
}

void QmlSettingsService::setShowCornerAxes(bool value)
{
    if (assign(m_showCornerAxes, value, key::showCornerAxes))
        Q_EMIT showCornerAxesChanged(m_showCornerAxes);
}

void QmlSettingsService::setViewportCursor(const QString& value)
{
    // An unknown name becomes "arrow". The signal carries the member, hence the name really kept
    // and not the argument.
    if (assign(m_viewportCursor, normalizeCursor(value), key::viewportCursor))
        Q_EMIT viewportCursorChanged(m_viewportCursor);
}

void QmlSettingsService::setClinicName(const QString& value)
{
    // Free text, stored as given; an empty string is a valid value and clears the name.
    if (assign(m_clinicName, value, key::clinicName))
        Q_EMIT clinicNameChanged(m_clinicName);
}

void QmlSettingsService::setClinicLogoPath(const QString& value)
{
    if (assign(m_clinicLogoPath, value, key::clinicLogoPath))
        Q_EMIT clinicLogoPathChanged(m_clinicLogoPath);
}

void QmlSettingsService::setLightIntensity(int value)
{
    // Writes the current key only. That is enough, since loading prefers it to the legacy one.
    if (assign(m_lightIntensity, value, renderKey("lightIntensity")))
        Q_EMIT lightIntensityChanged(m_lightIntensity);
}

void QmlSettingsService::setFillLightRatio(int value)
{
    if (assign(m_fillLightRatio, value, renderKey("fillLightRatio")))
        Q_EMIT fillLightRatioChanged(m_fillLightRatio);
}

void QmlSettingsService::setWarmth(int value)
{
    if (assign(m_warmth, value, renderKey("warmth")))
        Q_EMIT warmthChanged(m_warmth);
}

void QmlSettingsService::setAmbient(int value)
{
    if (assign(m_ambient, value, renderKey("ambient")))
        Q_EMIT ambientChanged(m_ambient);
}

void QmlSettingsService::setDiffuse(int value)
{
    if (assign(m_diffuse, value, renderKey("diffuse")))
        Q_EMIT diffuseChanged(m_diffuse);
}

void QmlSettingsService::setSpecular(int value)
{
    if (assign(m_specular, value, renderKey("specular")))
        Q_EMIT specularChanged(m_specular);
}

void QmlSettingsService::setSpecularPower(int value)
{
    if (assign(m_specularPower, value, renderKey("specularPower")))
        Q_EMIT specularPowerChanged(m_specularPower);
}

void QmlSettingsService::setSsaoEnabled(bool value)
{
    if (assign(m_ssaoEnabled, value, renderKey("ssaoEnabled")))
        Q_EMIT ssaoEnabledChanged(m_ssaoEnabled);
}

void QmlSettingsService::setSsaoRadius(int value)
{
    if (assign(m_ssaoRadius, value, renderKey("ssaoRadius")))
        Q_EMIT ssaoRadiusChanged(m_ssaoRadius);
}

void QmlSettingsService::setAntiAliasing(const QString& value)
{
    if (assign(m_antiAliasing, normalizeAntiAliasing(value), key::antiAliasing))
        Q_EMIT antiAliasingChanged(m_antiAliasing);
}

void QmlSettingsService::setForceSoftwareRender(bool value)
{
    if (assign(m_forceSoftwareRender, value, key::forceSoftwareRender))
        Q_EMIT forceSoftwareRenderChanged(m_forceSoftwareRender);
}

void QmlSettingsService::setReduceMotion(bool value)
{
    // The store argument has to match the one the constructor reads from, or the choice would be
    // lost at the next start.
    if (assign(m_reduceMotion, value, key::reduceMotion, Store::Tutorial))
        Q_EMIT reduceMotionChanged(m_reduceMotion);
}

void QmlSettingsService::setUpdateCheckOnLaunch(bool value)
{
    if (assign(m_updateCheckOnLaunch, value, key::updateCheckOnLaunch))
        Q_EMIT updateCheckOnLaunchChanged(m_updateCheckOnLaunch);
}

void QmlSettingsService::setLogLevel(const QString& value)
{
    // Normalising on the way in keeps the store to the three accepted names.
    if (assign(m_logLevel, normalizeLogLevel(value), key::logLevel))
        Q_EMIT logLevelChanged(m_logLevel);
}

void QmlSettingsService::setAccentColor(const QString& value)
{
    if (assign(m_accentColor, normalizeAccentColor(value), key::accentColor))
        Q_EMIT accentColorChanged(m_accentColor);
}

void QmlSettingsService::setUiDensity(const QString& value)
{
    if (assign(m_uiDensity, normalizeDensity(value), key::uiDensity))
        Q_EMIT uiDensityChanged(m_uiDensity);
}

void QmlSettingsService::setUiScale(int value)
{
    // Clamped before the comparison: at 130, a request for 150 becomes 130 again, so nothing is
    // written and no signal goes out.
    if (assign(m_uiScale, std::clamp(value, kMinUiScale, kMaxUiScale), key::uiScale))
        Q_EMIT uiScaleChanged(m_uiScale);
}

void QmlSettingsService::setOrbitSensitivity(int value)
{
    // Held within 20 to 200, so a request for 0 gives 20 and cannot stop orbiting through this
    // setting.
    if (assign(m_orbitSensitivity, std::clamp(value, kMinSensitivity, kMaxSensitivity), key::orbitSensitivity))
        Q_EMIT orbitSensitivityChanged(m_orbitSensitivity);
}

void QmlSettingsService::setZoomSensitivity(int value)
{
    if (assign(m_zoomSensitivity, std::clamp(value, kMinSensitivity, kMaxSensitivity), key::zoomSensitivity))
        Q_EMIT zoomSensitivityChanged(m_zoomSensitivity);
}

void QmlSettingsService::setInputDevice(const QString& value)
{
    if (assign(m_inputDevice, normalizeInputDevice(value), key::inputDevice))
        Q_EMIT inputDeviceChanged(m_inputDevice);
}

void QmlSettingsService::setShowPerfHud(bool value)
{
    if (assign(m_showPerfHud, value, key::showPerfHud))
        Q_EMIT showPerfHudChanged(m_showPerfHud);
}

void QmlSettingsService::setClinicianName(const QString& value)
{
    if (assign(m_clinicianName, value, key::clinicianName))
        Q_EMIT clinicianNameChanged(m_clinicianName);
}

void QmlSettingsService::setAnonymisePatient(bool value)
{
    if (assign(m_anonymisePatient, value, key::anonymisePatient))
        Q_EMIT anonymisePatientChanged(m_anonymisePatient);
}

void QmlSettingsService::setAnonymiseSalt(const QString& value)
{
    // Does not use assign(), because the write must be followed by sync() on a settings object. No
    // change signal is emitted, so code that holds the old salt has to read it again.
    if (m_anonymiseSalt == value)
        return;
    m_anonymiseSalt = value;
    // Flushed at once: a salt lost to a crash would change every later pseudonym.
    QSettings settings;
    // Setting the value only updates the settings in memory; sync() then pushes it to permanent
    // storage without waiting for the event loop.
    settings.setValue(key::anonymiseSalt, value);
    settings.sync();
}

void QmlSettingsService::setMeasurementUnit(const QString& value)
{
    if (assign(m_measurementUnit, normalizeMeasurementUnit(value), key::measurementUnit))
        Q_EMIT measurementUnitChanged(m_measurementUnit);
}

void QmlSettingsService::setProjectRoot(const QString& value)
{
    // The path is stored as text, without a look at whether the folder exists.
    if (assign(m_projectRoot, value, key::projectRoot))
        Q_EMIT projectRootChanged(m_projectRoot);
}

void QmlSettingsService::setLastFolder(const QString& value)
{
    if (assign(m_lastFolder, value, key::lastFolder))
        Q_EMIT lastFolderChanged(m_lastFolder);
}

void QmlSettingsService::setAutosaveMinutes(int value)
{
    // Negative values become 0; there is no upper limit.
    if (assign(m_autosaveMinutes, std::max(value, 0), key::autosaveMinutes))
        Q_EMIT autosaveMinutesChanged(m_autosaveMinutes);
}

void QmlSettingsService::setExportFormat(const QString& value)
{
    if (assign(m_exportFormat, normalizeExportFormat(value), key::exportFormat))
        Q_EMIT exportFormatChanged(m_exportFormat);
}

void QmlSettingsService::setCacheLimitGb(int value)
{
    // Limited to 1 to 20, so 0 cannot be used to mean no cache or no limit; it becomes 1.
    if (assign(m_cacheLimitGb, std::clamp(value, kMinCacheGb, kMaxCacheGb), key::cacheLimitGb))
        Q_EMIT cacheLimitGbChanged(m_cacheLimitGb);
}

void QmlSettingsService::setOfflineMode(bool value)
{
    if (assign(m_offlineMode, value, key::offlineMode))
        Q_EMIT offlineModeChanged(m_offlineMode);
}

// Kept in memory only: it is neither loaded nor written, nor clamped. It is separate from the
// stored preference in m_uiScale, and setting one does not change the other.
void QmlSettingsService::setUiScaleApplied(int value)
{
    if (value == m_uiScaleApplied)
        return;
    m_uiScaleApplied = value;
    Q_EMIT uiScaleAppliedChanged(m_uiScaleApplied);
}

// Used by the constructor as well as the setter, like the normalisers below, so stored and newly
// set values pass the same filter. An unknown colour, such as "green", becomes "blue".
QString QmlSettingsService::normalizeAccentColor(const QString& value)
{
    static const QStringList kept = {QStringLiteral("blue"), QStringLiteral("violet"), QStringLiteral("teal"),
                                     QStringLiteral("amber"), QStringLiteral("rose")};
    return keptOrDefault(value, kept);
}

QString QmlSettingsService::normalizeDensity(const QString& value)
{
    // "comfy" is the fallback for any other text.
    static const QStringList kept = {QStringLiteral("comfy"), QStringLiteral("compact")};
    return keptOrDefault(value, kept);
}

QString QmlSettingsService::normalizeInputDevice(const QString& value)
{
    static const QStringList kept = {QStringLiteral("mouse"), QStringLiteral("trackpad")};
    return keptOrDefault(value, kept);
}

QString QmlSettingsService::normalizeMeasurementUnit(const QString& value)
{
    // A switch of unit only changes this name; nothing here converts a measurement.
    static const QStringList kept = {QStringLiteral("mm"), QStringLiteral("in")};
    return keptOrDefault(value, kept);
}

QString QmlSettingsService::normalizeExportFormat(const QString& value)
{
    // Exact names including the suffix are needed: plain "ply" or "stl" is not in the list and
    // gives "ply-bin". A new format must be added here, or the setter will replace it with the
    // fallback.
    static const QStringList kept = {QStringLiteral("ply-bin"), QStringLiteral("ply-ascii"), QStringLiteral("stl-bin"),
                                     QStringLiteral("obj")};
    return keptOrDefault(value, kept);
}
