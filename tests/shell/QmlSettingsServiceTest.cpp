#include "scene/QmlSettingsService.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>

namespace {

class QmlSettingsServiceTest : public testing::Test {
protected:
    void SetUp() override { m_savedLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

private:
    QLocale m_savedLocale;
};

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
    QSettings().setValue(QStringLiteral("ui/language"), QStringLiteral("tr"));
    QmlSettingsService service;
    QString separatorWhenSignalled;
    QObject::connect(&service, &QmlSettingsService::languageChanged,
        [&] { separatorWhenSignalled = ortivex::measure::decimalSeparator(); });
    QSignalSpy spy(&service, &QmlSettingsService::languageChanged);

    service.setLanguage(QStringLiteral("  EN "));
    service.setLanguage(QStringLiteral("en"));
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("en"));
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("en"));
    EXPECT_EQ(separatorWhenSignalled, QStringLiteral(".")); // locale applied before the signal

    service.setLanguage(QStringLiteral("de"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(service.language(), QStringLiteral("tr"));
    EXPECT_EQ(QSettings().value(QStringLiteral("ui/language")).toString(), QStringLiteral("tr"));
}

TEST_F(QmlSettingsServiceTest, MeasurementUnitReachesTheFormatters)
{
    QmlSettingsService service;
    QSignalSpy spy(&service, &QmlSettingsService::measurementUnitChanged);

    service.setMeasurementUnit(QStringLiteral("in"));
    EXPECT_EQ(ortivex::measure::unit(), QStringLiteral("in"));
    service.setMeasurementUnit(QStringLiteral("IN")); // not a kept value: millimetres
    EXPECT_EQ(ortivex::measure::unit(), QStringLiteral("mm"));
    service.setMeasurementUnit(QStringLiteral("mm"));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("in"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("mm"));
}

TEST_F(QmlSettingsServiceTest, BridgeIsOneInstanceThatForwardsChanges)
{
    QmlBridge* bridge = QmlBridge::instance();
    ASSERT_NE(bridge, nullptr);
    EXPECT_EQ(QmlBridge::instance(), bridge);

    bridge->setLanguage(QStringLiteral("tr"));
    QSignalSpy languageSpy(bridge, &QmlBridge::languageChanged);
    QSignalSpy unitSpy(bridge, &QmlBridge::measurementUnitChanged);
    EXPECT_TRUE(bridge->setProperty("language", QStringLiteral("EN")));
    EXPECT_TRUE(bridge->setProperty("measurementUnit", QStringLiteral("in")));
    EXPECT_EQ(bridge->property("language").toString(), QStringLiteral("en"));
    EXPECT_EQ(languageSpy.count(), 1);
    EXPECT_EQ(unitSpy.count(), 1);
    EXPECT_EQ(bridge->property("translations").toMap().keys(), (QStringList {"en", "it", "tr"}));
    bridge->setMeasurementUnit(QStringLiteral("mm"));
    bridge->setLanguage(QStringLiteral("tr"));
}

} // namespace
