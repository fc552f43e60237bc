/*
 * Checks that counts are grouped as the interface language does it, while text formatted through
 * the default locale stays ungrouped. The default locale is shared by the whole process, so the
 * fixture puts the earlier one back after each test.
 */
#include "scene/DisplayCount.h"
#include "scene/MeasurementUnits.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace {

class DisplayCountTest : public testing::Test {
protected:
    void TearDown() override { QLocale::setDefault(saved_); }
    static void useLanguage(const char* language)
    {
        QLocale::setDefault(ortivex::measure::localeForLanguage(QLatin1String(language)));
    }

private:
    // Filled when the fixture is built, so it holds the default from before any useLanguage call.
    QLocale saved_;
};

TEST_F(DisplayCountTest, GroupsDigitsInTheInterfaceLanguage)
{
    const struct {
        const char* language;
        qint64 value;
        const char* expected;
    } cases[] = {
        {"it", 5121, "5.121"},
        {"tr", 5121, "5.121"},
        {"en", 5121, "5,121"},
        {"en", 1234567, "1,234,567"},
        {"it", 999, "999"},
        {"en", 0, "0"},
    };
    for (const auto& c : cases) {
        useLanguage(c.language);
        EXPECT_EQ(ortivex::measure::count(c.value), QString::fromLatin1(c.expected)) << c.language << " " << c.value;
    }
}

TEST_F(DisplayCountTest, LeavesTheDefaultLocaleWithoutGrouping)
{
    // Files and reports format through the default locale: they keep plain digits.
    useLanguage("it");
    // The result is dropped; a change this call made to the default locale would show below.
    ortivex::measure::count(5121);
    EXPECT_EQ(QLocale().toString(5121), QStringLiteral("5121"));
    EXPECT_EQ(QStringLiteral("%L1").arg(5121), QStringLiteral("5121"));
}

} // namespace
