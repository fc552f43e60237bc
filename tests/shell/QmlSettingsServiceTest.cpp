/*
 * Checks that the settings object keeps its getters, its stored keys and its change signals in
 * step. A table of preferences feeds one test that takes every row through default, change and
 * reload; the other tests cover values outside the allowed ones, loading of odd stored values,
 * migration of old render keys, language, units and the bridge. Values pass between service
 * instances through QSettings, while locale and measurement unit are state of the whole process.
 * The checks of defaults hold only if the stores start without these keys.
 */
#include "scene/QmlSettingsService.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>

#include <functional>
#include <memory>

namespace {

// A store separate from the one a plain QSettings() opens. QSettings objects for the same
// organisation and application share their data within a process, so a fresh object sees what the
// service has just written.
std::unique_ptr<QSettings> tutorialStore()
{
    return std::make_unique<QSettings>(QStringLiteral("Ortivex"), QStringLiteral("Tutorial"));
}

/// One stored preference: its change signal, key, default, and a value that
/// its setter turns into `stored`.
struct Preference {
    // The normalised signature, such as "uiScaleChanged(int)", without the leading digit that
    // string-based connections need.
    const char* signal;
    QString key;
    QVariant defaultValue;
    // Getter and setter go through QVariant so that bool, int and string preferences fit into one
    // table.
    std::function<QVariant(const QmlSettingsService&)> get;
    std::function<void(QmlSettingsService&, const QVariant&)> set;
    // Must differ from the default, or the setter would see no change and emit nothing. It differs
    // from `stored` where the setter clamps.
    QVariant input;
    QVariant stored;
    // Tells which of the two stores holds the key; preferences() fills it in after the table is
    // built.
    bool tutorialStore = false;
};

// Builds a row from the naming pattern of the properties. PREFERENCE(UiScale, uiScale, int, ...)
// gives the signal "uiScaleChanged(int)", the getter uiScale() and the setter setUiScale(). Type
// becomes part of the signature text, so it must be spelled as the signal declares it; the alias S
// would not match.
#define PREFERENCE(Name, name, Type, key, def, in, out)                                                   \
    Preference                                                                                           \
    {                                                                                                    \
        #name "Changed(" #Type ")", QStringLiteral(key), QVariant::fromValue<Type>(def),                 \
            [](const QmlSettingsService& s) { return QVariant::fromValue<Type>(s.name()); },             \
            [](QmlSettingsService& s, const QVariant& v) { s.set##Name(v.value<Type>()); },               \
            QVariant::fromValue<Type>(in), QVariant::fromValue<Type>(out)                                 \
    }

// Some inputs lie outside a range on purpose: a scale of 200 is kept as 130, an orbit sensitivity
// of 5 as 20, a zoom sensitivity of 999 as 200 and a cache limit of 64 as 20. The render numbers
// have no such limits here, so 500 and -3 come back unchanged. A new preference needs only a new
// row.
std::vector<Preference> preferences()
{
    using S = QString;
    std::vector<Preference> rows = {
        PREFERENCE(DarkMode, darkMode, bool, "ui/darkMode", false, true, true),
        PREFERENCE(ViewportDarkPlane, viewportDarkPlane, bool, "ui/viewportDarkPlane", true, false, false),
        PREFERENCE(InvertOrbitX, invertOrbitX, bool, "ui/invertOrbitX", false, true, true),
        PREFERENCE(InvertOrbitY, invertOrbitY, bool, "ui/invertOrbitY", false, true, true),
        PREFERENCE(InvertZoom, invertZoom, bool, "ui/invertZoom", false, true, true),
        PREFERENCE(ShowNavCube, showNavCube, bool, "ui/showNavCube", true, false, false),
        PREFERENCE(ShowCornerAxes, showCornerAxes, bool, "ui/showCornerAxes", false, true, true),
        PREFERENCE(ViewportCursor, viewportCursor, QString, "ui/viewportCursor", S("arrow"), S("hand"), S("hand")),
        PREFERENCE(ClinicName, clinicName, QString, "report/clinicName", S(), S("Klinik Ş"), S("Klinik Ş")),
        PREFERENCE(ClinicLogoPath, clinicLogoPath, QString, "report/clinicLogoPath", S(), S("/l.png"), S("/l.png")),
        PREFERENCE(LightIntensity, lightIntensity, int, "render/lightIntensity", 75, 500, 500),
        PREFERENCE(FillLightRatio, fillLightRatio, int, "render/fillLightRatio", 40, 41, 41),
        PREFERENCE(Warmth, warmth, int, "render/warmth", 50, -3, -3),
        PREFERENCE(Ambient, ambient, int, "render/ambient", 30, 31, 31),
        PREFERENCE(Diffuse, diffuse, int, "render/diffuse", 70, 71, 71),
        PREFERENCE(Specular, specular, int, "render/specular", 15, 16, 16),
        PREFERENCE(SpecularPower, specularPower, int, "render/specularPower", 40, 41, 41),
        PREFERENCE(SsaoEnabled, ssaoEnabled, bool, "render/ssaoEnabled", false, true, true),
        PREFERENCE(SsaoRadius, ssaoRadius, int, "render/ssaoRadius", 15, 500, 500), // not clamped
        PREFERENCE(AntiAliasing, antiAliasing, QString, "render/antialias", S("fxaa"), S("off"), S("off")),
        PREFERENCE(ForceSoftwareRender, forceSoftwareRender, bool, "ui/forceSoftwareSceneGraph", false, true, true),
        PREFERENCE(ReduceMotion, reduceMotion, bool, "ui/reduceMotion", false, true, true),
        PREFERENCE(UpdateCheckOnLaunch, updateCheckOnLaunch, bool, "update/checkOnLaunch", true, false, false),
        PREFERENCE(LogLevel, logLevel, QString, "log/level", S("warn"), S("debug"), S("debug")),
        PREFERENCE(AccentColor, accentColor, QString, "ui/accentColor", S("blue"), S("teal"), S("teal")),
        PREFERENCE(UiDensity, uiDensity, QString, "ui/density", S("comfy"), S("compact"), S("compact")),
        PREFERENCE(UiScale, uiScale, int, "ui/scale", 100, 200, 130),
        PREFERENCE(OrbitSensitivity, orbitSensitivity, int, "input/orbitSensitivity", 100, 5, 20),
        PREFERENCE(ZoomSensitivity, zoomSensitivity, int, "input/zoomSensitivity", 100, 999, 200),
        PREFERENCE(InputDevice, inputDevice, QString, "input/device", S("mouse"), S("trackpad"), S("trackpad")),
        PREFERENCE(ShowPerfHud, showPerfHud, bool, "ui/showPerfHud", false, true, true),
        PREFERENCE(ClinicianName, clinicianName, QString, "report/clinicianName", S(), S("Dr. İ"), S("Dr. İ")),
        PREFERENCE(AnonymisePatient, anonymisePatient, bool, "report/anonymise", false, true, true),
        PREFERENCE(MeasurementUnit, measurementUnit, QString, "app/measurementUnit", S("mm"), S("in"), S("in")),
        PREFERENCE(ProjectRoot, projectRoot, QString, "paths/projects", S(), S("/p"), S("/p")),
        PREFERENCE(AutosaveMinutes, autosaveMinutes, int, "data/autosaveMinutes", 0, 10, 10),
        PREFERENCE(ExportFormat, exportFormat, QString, "data/exportFormat", S("ply-bin"), S("obj"), S("obj")),
        PREFERENCE(CacheLimitGb, cacheLimitGb, int, "data/cacheLimitGb", 8, 64, 20),
        PREFERENCE(OfflineMode, offlineMode, bool, "sync/offline", false, true, true),
    };
    // The macro has no argument for the store, so the one preference kept in the tutorial store is
    // marked here by its key.
    for (Preference& row : rows)
        row.tutorialStore = row.key == QLatin1String("ui/reduceMotion");
    return rows;
}

QVariant storedValue(const Preference& row)
{
    return row.tutorialStore ? tutorialStore()->value(row.key) : QSettings().value(row.key);
}

// Constructing a settings service or changing its language replaces the default locale of the
// process. The fixture puts the earlier one back so that number and language handling in later
// tests is not affected.
class QmlSettingsServiceTest : public testing::Test {
protected:
    void SetUp() override { m_savedLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

private:
    QLocale m_savedLocale;
};

// The first service lives in an inner scope and is gone before the second one loads, so the final
// loop sees only what reached the stores.
TEST_F(QmlSettingsServiceTest, EveryPreferenceLoadsItsDefaultAndIsStoredAndAnnouncedOnce)
{
    const auto rows = preferences();
    {
        QmlSettingsService service;
        for (const Preference& row : rows) {
            SCOPED_TRACE(row.signal);
            EXPECT_EQ(row.get(service), row.defaultValue);
            // The "2" is the prefix that Qt's SIGNAL macro puts before a signature; without it the
            // spy would not recognise the string as a signal.
            QSignalSpy spy(&service, QByteArray("2") + row.signal);
            ASSERT_TRUE(spy.isValid());

            row.set(service, row.defaultValue); // unchanged: no write, no signal
            EXPECT_EQ(spy.count(), 0);
            // Only the render group is written at load (its migration also writes defaults).
            const bool writtenAtLoad = row.key.startsWith(QLatin1String("render/")) && row.key != "render/antialias";
            // Checks both stores, since at this point a key must not have been written to either
            // of them unless it belongs to the migrated render group.
            EXPECT_EQ(QSettings().contains(row.key) || tutorialStore()->contains(row.key), writtenAtLoad);

            // The same input is set twice and must be announced once. For clamped rows this also
            // shows that the comparison uses the clamped value: a second 200 becomes 130, equals
            // the current 130 and changes nothing.
            row.set(service, row.input);
            row.set(service, row.input);
            ASSERT_EQ(spy.count(), 1);
            EXPECT_EQ(spy.at(0).at(0), row.stored);
            EXPECT_EQ(row.get(service), row.stored);
            // Compared as text because a settings backend may hand a bool or an int back as a
            // string.
            EXPECT_EQ(storedValue(row).value<QString>(), row.stored.value<QString>());
            // Each preference lives in exactly one store.
            EXPECT_EQ(QSettings().contains(row.key), !row.tutorialStore);
        }
    }
    QmlSettingsService reloaded;
    for (const Preference& row : rows)
        EXPECT_EQ(row.get(reloaded), row.stored) << row.signal;
}

// A value that is not allowed does not leave the previous one in place: texts go back to the
// default, numbers to the nearest limit.
TEST_F(QmlSettingsServiceTest, SettersReplaceValuesOutsideTheirListsAndRanges)
{
    QmlSettingsService s;
    struct Case {
        std::function<void(const QString&)> set;
        std::function<QString()> get;
        const char* valid;
        const char* invalid; ///< differs from a kept value only slightly
        const char* fallback;
    };
    const Case cases[] = {
        {[&](const QString& v) { s.setAccentColor(v); }, [&] { return s.accentColor(); }, "rose", "Rose", "blue"},
        {[&](const QString& v) { s.setUiDensity(v); }, [&] { return s.uiDensity(); }, "compact", "Compact", "comfy"},
        {[&](const QString& v) { s.setViewportCursor(v); }, [&] { return s.viewportCursor(); }, "crosshair", "Hand",
         "arrow"},
        {[&](const QString& v) { s.setAntiAliasing(v); }, [&] { return s.antiAliasing(); }, "off", "OFF", "fxaa"},
        {[&](const QString& v) { s.setLogLevel(v); }, [&] { return s.logLevel(); }, "info", "error", "warn"},
        {[&](const QString& v) { s.setInputDevice(v); }, [&] { return s.inputDevice(); }, "trackpad", " trackpad",
         "mouse"},
        {[&](const QString& v) { s.setExportFormat(v); }, [&] { return s.exportFormat(); }, "ply-ascii", "stl",
         "ply-bin"},
        {[&](const QString& v) { s.setMeasurementUnit(v); }, [&] { return s.measurementUnit(); }, "in", "inch", "mm"},
    };
    for (const Case& c : cases) {
        // A valid value other than the default comes first, so the fallback is visible as a
        // change. With "rose" set, "Rose" must give "blue"; a setter that ignored bad input would
        // still return "rose".
        c.set(QString::fromLatin1(c.valid));
        EXPECT_EQ(c.get(), QLatin1String(c.valid));
        c.set(QString::fromLatin1(c.invalid));
        EXPECT_EQ(c.get(), QLatin1String(c.fallback)) << c.invalid;
    }

    // Starting from 15 makes the result meaningful, since 0 is also the default and would be there
    // without any clamping.
    s.setAutosaveMinutes(15);
    s.setAutosaveMinutes(-4);
    EXPECT_EQ(s.autosaveMinutes(), 0);
    s.setCacheLimitGb(0);
    EXPECT_EQ(s.cacheLimitGb(), 1);
    s.setUiScale(60);
    EXPECT_EQ(s.uiScale(), 90);
    // The store receives the clamped 90, not the 60 that was passed in.
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/scale")).toInt(), 90);
}

// Loading follows its own rules, which are not those of the setters for every key: some values are
// clamped or replaced by the default, others are taken over as they are.
TEST_F(QmlSettingsServiceTest, LoadClampsAndNormalisesStoredValues)
{
    QSettings store;
    const std::pair<const char*, QVariant> stored[] = {
        {"ui/scale", 60},           {"data/cacheLimitGb", 0},          {"input/orbitSensitivity", 500},
        {"input/zoomSensitivity", QStringLiteral("fast")},            {"ui/accentColor", QStringLiteral("Teal")},
        {"ui/viewportCursor", QStringLiteral("spinner")},             {"data/autosaveMinutes", -5},
        {"render/antialias", QStringLiteral("msaa")},                 {"log/level", QStringLiteral("DEBUG")},
        {"data/exportFormat", QStringLiteral("stl-bin")},
    };
    // The values have to be in the store before the service is constructed, because that is when
    // it reads them.
    for (const auto& [key, value] : stored)
        store.setValue(QLatin1String(key), value);
    store.sync();

    QmlSettingsService s;
    EXPECT_EQ(s.uiScale(), 90);
    EXPECT_EQ(s.cacheLimitGb(), 1);
    EXPECT_EQ(s.orbitSensitivity(), 200);
    EXPECT_EQ(s.zoomSensitivity(), 20);               // unreadable: 0, then clamped
    EXPECT_EQ(s.accentColor(), QStringLiteral("blue")); // kept lists are case-sensitive
    // The setters treat such values differently: they turn an unknown cursor into "arrow" and
    // negative minutes into 0.
    EXPECT_EQ(s.viewportCursor(), QStringLiteral("spinner")); // read as stored
    EXPECT_EQ(s.autosaveMinutes(), -5);                  // read as stored
    EXPECT_EQ(s.antiAliasing(), QStringLiteral("fxaa"));
    EXPECT_EQ(s.logLevel(), QStringLiteral("warn"));
    EXPECT_EQ(s.exportFormat(), QStringLiteral("stl-bin"));

    // Now the other end of the range: 150 comes down to 130. The text "many" reads as 0 and is
    // raised to 1. A new service is needed, as the first one has already loaded its values.
    store.setValue(QStringLiteral("ui/scale"), 150);
    store.setValue(QStringLiteral("data/cacheLimitGb"), QStringLiteral("many"));
    store.sync();
    QmlSettingsService again;
    EXPECT_EQ(again.uiScale(), 130);
    EXPECT_EQ(again.cacheLimitGb(), 1);
}

// The order of precedence is the current key, then the legacy key, then the default. Light
// intensity exists only in the legacy group and gives 60, warmth exists in both and gives the
// current 20 rather than 10, and ambient exists in neither and gives 30.
TEST_F(QmlSettingsServiceTest, RenderValuesMigrateFromTheLegacyGroup)
{
    QSettings store;
    store.setValue(QStringLiteral("RenderSettings/lightIntensity"), 60);
    store.setValue(QStringLiteral("RenderSettings/warmth"), 10);
    store.setValue(QStringLiteral("render/warmth"), 20);
    store.setValue(QStringLiteral("RenderSettings/antialias"), QStringLiteral("off")); // never in the legacy group
    store.sync();

    QmlSettingsService s;
    EXPECT_EQ(s.lightIntensity(), 60);
    EXPECT_EQ(s.warmth(), 20);
    EXPECT_EQ(s.ambient(), 30);
    // Antialiasing takes no part in the migration, so the legacy "off" is ignored and, as checked
    // below, its key is not written at load.
    EXPECT_EQ(s.antiAliasing(), QStringLiteral("fxaa"));

    QSettings after;
    EXPECT_EQ(after.value(QStringLiteral("render/lightIntensity")).toInt(), 60);
    EXPECT_TRUE(after.contains(QStringLiteral("RenderSettings/lightIntensity"))); // the legacy key stays
    EXPECT_EQ(after.value(QStringLiteral("render/warmth")).toInt(), 20);
    EXPECT_EQ(after.value(QStringLiteral("render/ambient")).toInt(), 30); // the default is written too
    EXPECT_FALSE(after.contains(QStringLiteral("render/antialias")));
}

// The applied scale is a value of the running program, separate from the preference under
// ui/scale. Setting 115 twice still gives one signal.
TEST_F(QmlSettingsServiceTest, AppliedScaleIsAnnouncedButNeverStored)
{
    QmlSettingsService s;
    EXPECT_EQ(s.uiScaleApplied(), 100);
    QSignalSpy spy(&s, &QmlSettingsService::uiScaleAppliedChanged);
    s.setUiScaleApplied(115);
    s.setUiScaleApplied(115);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 115);
    EXPECT_FALSE(QSettings().contains(QStringLiteral("ui/scaleApplied")));
    // The filter matches any key containing "scale", so this also proves that ui/scale was not
    // written along the way.
    EXPECT_EQ(QSettings().allKeys().filter(QStringLiteral("scale")), QStringList {});
}

// The two texts are treated differently on load. The language is trimmed and lowercased, so " IT "
// becomes "it", while the unit must match exactly, so "In" falls back to "mm".
TEST_F(QmlSettingsServiceTest, LoadsStoredLanguageAndUnit)
{
    QSettings settings;
    settings.setValue(QStringLiteral("ui/language"), QStringLiteral(" IT "));
    settings.setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("In"));
    QmlSettingsService service;
    EXPECT_EQ(service.language(), QStringLiteral("it"));
    EXPECT_EQ(QLocale().language(), QLocale::Italian); // applied at construction
    EXPECT_EQ(service.measurementUnit(), QStringLiteral("mm"));
}

TEST_F(QmlSettingsServiceTest, LanguageChangeIsNormalisedStoredAppliedAndSignalledOnce)
{
    // Starting from Turkish makes the switch to English a real change, with a different decimal
    // separator: a comma before, a point after.
    QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("tr"));
    QmlSettingsService service;
    QString separatorWhenSignalled;
    // Records the separator at the moment of the signal. Reading it after setLanguage returned
    // could not tell whether the locale was applied before or after listeners were told.
    QObject::connect(&service, &QmlSettingsService::languageChanged,
        [&] { separatorWhenSignalled = ortivex::measure::decimalSeparator(); });
    QSignalSpy spy(&service, &QmlSettingsService::languageChanged);

    service.setLanguage(QStringLiteral("  EN "));
    service.setLanguage(QStringLiteral("en"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("en"));
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("en"));
    EXPECT_EQ(separatorWhenSignalled, QStringLiteral(".")); // locale applied before the signal

    // An unsupported language falls back to "tr" instead of keeping "en". That is a change, so it
    // is stored and signalled like any other.
    service.setLanguage(QStringLiteral("de"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(service.language(), QStringLiteral("tr"));
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("tr"));
}

// The formatters read the unit from state outside the service, so it is checked there and not
// through the getter.
TEST_F(QmlSettingsServiceTest, MeasurementUnitReachesTheFormatters)
{
    QmlSettingsService service;
    QSignalSpy spy(&service, &QmlSettingsService::measurementUnitChanged);

    service.setMeasurementUnit(QStringLiteral("in"));
    EXPECT_EQ(ortivex::measure::unit(), QStringLiteral("in"));
    service.setMeasurementUnit(QStringLiteral("IN")); // not a kept value: millimetres
    EXPECT_EQ(ortivex::measure::unit(), QStringLiteral("mm"));
    // The fallback has already made the unit "mm", so this call changes nothing and the count
    // stays at 2.
    service.setMeasurementUnit(QStringLiteral("mm"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("in"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("mm"));
}

// The bridge outlives this test and keeps its values, so the test sets its own starting language
// and puts language and unit back at the end.
TEST_F(QmlSettingsServiceTest, BridgeIsOneInstanceThatForwardsChanges)
{
    QmlBridge* bridge = QmlBridge::instance();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(QmlBridge::instance(), bridge);

    // Set before the spies exist, so it is not counted and the switch to English below is certain
    // to be a change.
    bridge->setLanguage(QStringLiteral("tr"));
    QSignalSpy languageSpy(bridge, &QmlBridge::languageChanged);
    QSignalSpy unitSpy(bridge, &QmlBridge::measurementUnitChanged);
    // Goes through the property system, as a QML binding would. setProperty returns true only for
    // a declared property, so this also checks the names that QML uses.
    EXPECT_TRUE(bridge->setProperty("language", QStringLiteral("EN")));
    EXPECT_TRUE(bridge->setProperty("measurementUnit", QStringLiteral("in")));
    EXPECT_EQ(bridge->property("language").toString(), QStringLiteral("en"));
    EXPECT_EQ(languageSpy.count(), 1);
    EXPECT_EQ(unitSpy.count(), 1);
    // A QVariantMap returns its keys sorted, so this list does not depend on the order in which
    // the languages were added.
    EXPECT_EQ(bridge->property("translations").toMap().keys(), (QStringList {"en", "it", "tr"}));
    bridge->setMeasurementUnit(QStringLiteral("mm"));
    bridge->setLanguage(QStringLiteral("tr"));
}

} // namespace
