/*
 * Checks how the updater picks its language, whether its translation table covers the keys found
 * in its sources, and what the lookup, number and page functions return in each language. The
 * language tests work on a stored "ui/language" setting, written by setProgramLanguage, and on an
 * environment value given through ScopedPlatform. The setting outlives a single test, so each test
 * that writes it removes it again at its end. The table check reads the source files from disk
 * while it runs and uses neither input.
 */
#include "UpdaterText.h"
#include "UpdaterFixtures.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSettings>

using updatertest::ScopedPlatform;

namespace {

// Nullopt removes the key instead of storing an empty text, so a missing setting is tested as a
// state of its own.
void setProgramLanguage(const std::optional<QString>& language)
{
    QSettings settings(QStringLiteral("OrtivexLabs"), QStringLiteral("Ortivex"));
    if (language)
        settings.setValue(QStringLiteral("ui/language"), *language);
    else
        settings.remove(QStringLiteral("ui/language"));
    settings.sync();
}

} // namespace

// The program's setting wins over the environment, which wins over the system.
TEST(UpdaterText, LanguageComesFromTheProgramSettingThenTheEnvironment)
{
    struct Case {
        std::optional<QString> setting;
        std::optional<QString> environment;
        const char* expected;
    };
    // "IT " must give "it", so case and outer spaces do not count. "de" gives "tr" although the
    // environment says "en": a setting that is present but not supported ends in Turkish and does
    // not fall through to the environment.
    for (const Case& c : {Case {QStringLiteral("IT "), std::nullopt, "it"},
             Case {QStringLiteral("de"), QStringLiteral("en"), "tr"},
             Case {std::nullopt, QStringLiteral("en"), "en"},
             Case {std::nullopt, QStringLiteral("it"), "it"}}) {
        ScopedPlatform platform;
        if (c.environment)
            platform.env("ORTIVEX_DEFAULT_LANGUAGE", *c.environment);
        setProgramLanguage(c.setting);
        EXPECT_EQ(updCurrentLanguage(), QLatin1String(c.expected))
            << c.setting.value_or(QStringLiteral("<none>")).toStdString();
    }
    setProgramLanguage(std::nullopt);
}

// Every key the updater asks for has a text of its own in each language, and
// the Turkish and Italian texts keep the placeholders of the English one.
TEST(UpdaterText, EveryUpdaterKeyHasItsTextsWithTheSamePlaceholders)
{
    QStringList keys;
    // Finds only keys written as whole literals: "upd_btn_close" is captured without its quotes,
    // while a key joined from pieces at run time goes unchecked.
    const QRegularExpression used(QStringLiteral("\"(upd_[a-z0-9_]+)\""));
    QDirIterator sources(QStringLiteral(ORTIVEX_UPDATER_SOURCE_DIR),
        {QStringLiteral("*.cpp"), QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
    while (sources.hasNext()) {
        QFile file(sources.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        for (const auto& match : used.globalMatch(QString::fromUtf8(file.readAll())))
            keys.append(match.captured(1));
    }
    keys.removeDuplicates();
    // With a wrong folder or pattern the list would be empty and the loop below would pass without
    // checking anything.
    ASSERT_GT(keys.size(), 40);
    const QRegularExpression placeholder(QStringLiteral("%\\d"));
    // Sorted because a translation may change the word order: "%2 / %1" and "%1 / %2" both give
    // %1, %2. Repeated placeholders stay in the list, so their number must agree too.
    const auto placeholders = [&](const QString& text) {
        QStringList found;
        for (const auto& m : placeholder.globalMatch(text))
            found.append(m.captured());
        found.sort();
        return found;
    };
    const QJsonObject& table = updTranslationTable();
    for (const QString& key : keys) {
        const QString english = table.value(QLatin1String("en")).toObject().value(key).toString();
        EXPECT_FALSE(english.isEmpty()) << key.toStdString();
        for (const char* language : {"tr", "it"}) {
            const QString text = table.value(QLatin1String(language)).toObject().value(key).toString();
            EXPECT_FALSE(text.isEmpty()) << language << " " << key.toStdString();
            EXPECT_EQ(placeholders(text), placeholders(english)) << language << " " << key.toStdString();
        }
    }
}

TEST(UpdaterText, LookupFormattingAndPageTextsFollowTheLanguage)
{
    ScopedPlatform platform;
    platform.env("ORTIVEX_DEFAULT_LANGUAGE", QStringLiteral("en"));
    setProgramLanguage(std::nullopt);
    EXPECT_EQ(updTr("upd_no_such_key"), QStringLiteral("upd_no_such_key"));
    EXPECT_EQ(updTr("upd_btn_close"), QStringLiteral("Close"));
    EXPECT_EQ(updFormatNumber(12.5, 1), QStringLiteral("12.5"));
    EXPECT_EQ(updFormatNumber(1048576.0 / 1048576.0, 1), QStringLiteral("1.0"));
    const QVariantMap page = updQmlTexts();
    EXPECT_EQ(
        page.value(QStringLiteral("upd_title_done")).toString(), QStringLiteral("Installation Complete"));
    for (auto it = page.constBegin(); it != page.constEnd(); ++it)
        EXPECT_TRUE(it.key().startsWith(QLatin1String("upd_"))) << it.key().toStdString();

    // The environment still says "en" here, so the decimal comma also shows that the setting wins
    // and that a change takes effect within the running process.
    for (const char* language : {"tr", "it"}) {
        setProgramLanguage(QString::fromLatin1(language));
        EXPECT_EQ(updFormatNumber(12.5, 1), QStringLiteral("12,5")) << language;
        EXPECT_EQ(updFormatNumber(1.0, 1), QStringLiteral("1,0")) << language;
    }
    // The loop leaves its last language, Italian, in force.
    EXPECT_EQ(updTr("upd_btn_close"), QStringLiteral("Chiudi"));
    setProgramLanguage(std::nullopt);
}
