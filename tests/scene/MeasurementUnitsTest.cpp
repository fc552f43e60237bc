#include "scene/MeasurementUnits.h"
#include "scene/Lang.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <QSettings>
#include <QSignalSpy>
#include <QStringList>

#include <cmath>
#include <functional>
#include <future>
#include <thread>

namespace measure = ortivex::measure;

namespace {

void storeUnit(const QVariant& unit)
{
    QSettings().setValue(QStringLiteral("app/measurementUnit"), unit);
}

class MeasurementUnitsTest : public testing::Test {
protected:
    void SetUp() override { m_savedLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

    static void useLanguage(const char* language)
    {
        QLocale::setDefault(measure::localeForLanguage(QLatin1String(language)));
    }

private:
    QLocale m_savedLocale;
};

struct FormatCase {
    const char* unit;
    const char* language;
    std::function<QString()> format;
    const char* expected;
};

TEST_F(MeasurementUnitsTest, FormattersConvertAndLocalise)
{
    const FormatCase cases[] = {
        {"mm", "en", [] { return measure::mm(12.3); }, "12.30 mm"},
        {"mm", "tr", [] { return measure::mm(12.3); }, "12,30 mm"},
        {"mm", "it", [] { return measure::mm(12.3); }, "12,30 mm"},
        {"in", "en", [] { return measure::mm(25.4); }, "1.00 in"},
        {"in", "tr", [] { return measure::mm(12.7); }, "0,50 in"},
        {"in", "en", [] { return measure::cm3(16.387064); }, "1.00 in\u00B3"},
        {"in", "en", [] { return measure::cm2(6.4516); }, "1.00 in\u00B2"},
        {"in", "en", [] { return measure::mm2(645.16); }, "1.00 in\u00B2"},
        {"mm", "en", [] { return measure::mm2(3.0); }, "3.00 mm\u00B2"},
        {"mm", "en", [] { return measure::cm3(2.5); }, "2.50 cm\u00B3"},
        {"mm", "en", [] { return measure::deg(12.5); }, "12.50\u00B0"},
        {"in", "tr", [] { return measure::deg(12.5); }, "12,50\u00B0"},
        {"mm", "en", [] { return measure::lengthValue(10.0, 1); }, "10.0"},
        {"in", "en", [] { return measure::lengthValue(10.0, 1); }, "0.39"},
        {"in", "en", [] { return measure::lengthValue(10.0, 3); }, "0.394"},
        {"mm", "en", [] { return measure::lengthValue(10.0, -3); }, "10"},
        {"in", "en", [] { return measure::lengthCmValue(2.54, 0); }, "1.00"},
        {"in", "en", [] { return measure::areaCm2Value(6.4516, 1); }, "1.00"},
        {"mm", "it", [] { return measure::volumeCm3Value(1.26, 1); }, "1,3"},
        {"mm", "en", [] { return measure::number(-1.005, -1); }, "-1"},
        {"mm", "en", [] { return measure::areaSuffix(); }, "cm\u00B2"},
        {"in", "en", [] { return measure::areaSuffix(); }, "in\u00B2"},
        {"mm", "en", [] { return measure::cmSuffix(); }, "cm"},
        {"in", "en", [] { return measure::volumeSuffix(); }, "in\u00B3"},
        // A value that is not a finite number is no data: the dash, in every formatter.
        {"mm", "en", [] { return measure::number(std::nan(""), 1); }, "\u2014"},
        {"in", "tr", [] { return measure::lengthValue(INFINITY, 1); }, "\u2014"},
        {"mm", "en", [] { return measure::mm(-INFINITY); }, "\u2014 mm"},
        {"mm", "it", [] { return measure::volumeCm3Value(std::nan(""), 1); }, "\u2014"},
    };
    for (const FormatCase& c : cases) {
        storeUnit(QLatin1String(c.unit));
        useLanguage(c.language);
        EXPECT_EQ(c.format(), QString::fromUtf8(c.expected))
            << "unit " << c.unit << ", language " << c.language << ", expected " << c.expected;
    }
}

TEST_F(MeasurementUnitsTest, ConversionsAndDecimalsFollowTheUnit)
{
    storeUnit(QStringLiteral("in"));
    EXPECT_DOUBLE_EQ(measure::lengthFromMm(50.8), 2.0);
    EXPECT_DOUBLE_EQ(measure::lengthFromCm(5.08), 2.0);
    EXPECT_DOUBLE_EQ(measure::areaFromCm2(12.9032), 2.0);
    EXPECT_DOUBLE_EQ(measure::volumeFromCm3(32.774128), 2.0);
    EXPECT_EQ(measure::displayDecimals(0), 2);
    EXPECT_EQ(measure::displayDecimals(3), 3);

    storeUnit(QStringLiteral("mm"));
    EXPECT_DOUBLE_EQ(measure::lengthFromMm(50.8), 50.8);
    EXPECT_DOUBLE_EQ(measure::lengthFromCm(5.08), 5.08);
    EXPECT_EQ(measure::displayDecimals(-2), 0);
}

TEST_F(MeasurementUnitsTest, OnlyExactlyInSelectsInches)
{
    const QVariant millimetreValues[] = {
        QStringLiteral("IN"),
        QStringLiteral(" in"),
        QStringLiteral("in "),
        QString(),
        QStringLiteral("inch"),
        QStringLiteral("mm"),
        QVariant(1),
        QVariant(QStringList {QStringLiteral("in")}),
    };
    for (const QVariant& stored : millimetreValues) {
        storeUnit(stored);
        EXPECT_EQ(measure::unit(), QStringLiteral("mm")) << stored.toString().toStdString();
        EXPECT_FALSE(measure::isImperial());
    }
    QSettings().remove(QStringLiteral("app/measurementUnit"));
    EXPECT_EQ(measure::unit(), QStringLiteral("mm"));

    storeUnit(QStringLiteral("in"));
    EXPECT_EQ(measure::unit(), QStringLiteral("in"));
    EXPECT_EQ(measure::unitSuffix(), QStringLiteral("in"));
}

struct PlaceholderCase {
    const char* unit;
    const char* text;
    const char* expected;
};

TEST_F(MeasurementUnitsTest, WithUnitsFillsEveryPlaceholderKind)
{
    // The interface separator must not leak into placeholder values: they keep the literal's.
    useLanguage("tr");
    const PlaceholderCase cases[] = {
        {"mm", "{len:3}", "3 mm"},
        {"mm", "{lenv:0,5}", "0,5"},
        {"mm", "{lencm:2}", "2 cm"},
        {"mm", "{lencmv:2}", "2"},
        {"mm", "{len:1.25}", "1.25 mm"},
        {"in", "{len:3}", "0.12 in"},
        {"in", "{len:2}", "0.079 in"},
        {"in", "{lenv:0,5}", "0,020"},
        {"in", "{lencm:2}", "0.79 in"},
        {"in", "{lencmv:2,54}", "1,00"},
        {"in", "{len:-1.5}", "-0.059 in"},
        {"in", "{len:0}", "0.00 in"},
        {"mm", "Area {mm2}, {cm2}, {cm3}", "Area mm\u00B2, cm\u00B2, cm\u00B3"},
        {"in", "Area {mm2}, {cm2}, {cm3}", "Area in\u00B2, in\u00B2, in\u00B3"},
        {"mm", "{mm} / {cm}", "mm / cm"},
        {"in", "{mm} / {cm}", "in / in"},
        {"in", "from {len:25.4} to {lencm:5.08} ({mm})", "from 1.00 in to 2.00 in (in)"},
        // Outside the grammar: left as written.
        {"in", "{len:} {len: 3} {len:3.} {LEN:3} {len:.5} {ui:common_ok} {mm3}",
            "{len:} {len: 3} {len:3.} {LEN:3} {len:.5} {ui:common_ok} {mm3}"},
        {"in", "no braces 1.5", "no braces 1.5"},
        {"in", "", ""},
    };
    for (const PlaceholderCase& c : cases) {
        storeUnit(QLatin1String(c.unit));
        EXPECT_EQ(measure::withUnits(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected))
            << "unit " << c.unit << ", text " << c.text;
    }
}

TEST_F(MeasurementUnitsTest, SeparatorScopeIsPerThreadAndNests)
{
    useLanguage("en");
    std::promise<void> workerInScope;
    std::promise<void> mainChecked;
    QString workerOuter;
    QString workerInner;
    QString workerAfterInner;
    QString workerAfterAll;

    std::thread worker([&] {
        {
            measure::DecimalSeparatorScope outer(QStringLiteral(","));
            workerOuter = measure::number(12.5, 2);
            {
                measure::DecimalSeparatorScope inner(QStringLiteral("."));
                workerInner = measure::number(12.5, 2);
            }
            workerAfterInner = measure::number(12.5, 2);
            workerInScope.set_value();
            mainChecked.get_future().wait();
        }
        workerAfterAll = measure::number(12.5, 2);
    });

    workerInScope.get_future().wait();
    // The worker's scope is still open: the main thread keeps the language's separator.
    EXPECT_EQ(measure::number(12.5, 2), QStringLiteral("12.50"));
    mainChecked.set_value();
    worker.join();

    EXPECT_EQ(workerOuter, QStringLiteral("12,50"));
    EXPECT_EQ(workerInner, QStringLiteral("12.50"));
    EXPECT_EQ(workerAfterInner, QStringLiteral("12,50"));
    EXPECT_EQ(workerAfterAll, QStringLiteral("12.50"));
}

TEST_F(MeasurementUnitsTest, SeparatorOverrideBeatsTheLocale)
{
    useLanguage("tr");
    EXPECT_EQ(measure::decimalSeparator(), QStringLiteral(","));
    {
        measure::DecimalSeparatorScope scope(QStringLiteral("."));
        EXPECT_EQ(measure::localizeDecimal(QStringLiteral("1.5 and 2.5")), QStringLiteral("1.5 and 2.5"));
    }
    {
        measure::DecimalSeparatorScope emptyMeansPoint {QString()};
        EXPECT_EQ(measure::decimalSeparator(), QStringLiteral("."));
    }
    EXPECT_EQ(measure::localizeDecimal(QStringLiteral("1.5")), QStringLiteral("1,5"));
}

TEST_F(MeasurementUnitsTest, LocaleForLanguageOmitsGrouping)
{
    EXPECT_EQ(measure::localeForLanguage(QStringLiteral(" EN ")).language(), QLocale::English);
    EXPECT_EQ(measure::localeForLanguage(QStringLiteral("it")).territory(), QLocale::Italy);
    EXPECT_EQ(measure::localeForLanguage(QString()).language(), QLocale::Turkish);
    EXPECT_EQ(measure::localeForLanguage(QStringLiteral("de")).language(), QLocale::Turkish);
    EXPECT_EQ(measure::localeForLanguage(QStringLiteral("en")).toString(1234567), QStringLiteral("1234567"));
}

TEST_F(MeasurementUnitsTest, NotifierAnnouncesTheStoredUnit)
{
    QSignalSpy spy(measure::UnitNotifier::instance(), &measure::UnitNotifier::unitChanged);
    EXPECT_EQ(measure::UnitNotifier::instance(), measure::UnitNotifier::instance());
    storeUnit(QStringLiteral("in"));
    measure::notifyUnitChanged();
    storeUnit(QStringLiteral("IN"));
    measure::notifyUnitChanged();
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("in"));
    EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("mm"));
}

} // namespace
