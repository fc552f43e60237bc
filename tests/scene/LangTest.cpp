/*
 * Checks the translation layer from the fallback rules up to the texts that Qt's own dialogs show.
 * Small JSON fixtures pin down how gaps in a language are filled, while the shipped table is
 * scanned for missing Turkish texts, repeated keys, characters the fonts cannot draw and misplaced
 * percent signs. Other tests follow the choice of language through the bridge, an installed
 * source, the settings and the environment. Much of that state belongs to the process, so tests
 * set the language they need before looking a text up.
 */
#include "scene/Lang.h"
#include "resources/Resources.h"
#include "scene/MeasurementUnits.h"
#include "shell/QmlBridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFont>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTranslator>
#include <QLibraryInfo>
#include <QWidget>

#include <optional>

namespace {

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    // Records the value at construction, so the guard has to be created before the test's first
    // qputenv. A variable that is set but empty counts as set and is put back empty, while one
    // that was unset is removed again.
    explicit EnvGuard(const char* name)
        : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_saved = qgetenv(name);
    }
    ~EnvGuard()
    {
        if (m_saved)
            qputenv(m_name, *m_saved);
        else
            qunsetenv(m_name);
    }

private:
    // The pointer is kept without copying the characters, so the name must outlive the guard; a
    // string literal does.
    const char* m_name;
    std::optional<QByteArray> m_saved;
};

class LangTest : public testing::Test {
protected:
    // A default-constructed QLocale takes the current default locale. It is put back afterwards
    // because applyLanguage changes that default for the whole process.
    void SetUp() override { m_savedLocale = QLocale(); }
    void TearDown() override { QLocale::setDefault(m_savedLocale); }

private:
    QLocale m_savedLocale;
};

// Each key exercises one step of the fallback chain (see the cases below).
const char* const kFallbackFixture = R"({
    "tr": {"all": "tr-all", "noIt": "tr-noIt", "trOnly": "tr-trOnly", "noEnIt": "tr-noEnIt",
           "allEmpty": "", "notString": 5, "enNumber": "tr-enNumber"},
    "en": {"all": "en-all", "noIt": "en-noIt", "noEnIt": "", "enOnly": "en-enOnly",
           "enNumber": 7},
    "it": {"all": "it-all", "noIt": "", "noEnIt": "", "allEmpty": ""},
    "de": {"all": "de-all"}
})";

struct FallbackCase {
    const char* language;
    const char* key;
    const char* expected; // nullptr: no text anywhere
};

TEST_F(LangTest, FallbackChainsCompleteEveryLanguage)
{
    const auto table = Lang::detail::TranslationTable::fromJson(kFallbackFixture);
    const FallbackCase cases[] = {
        {"it", "all", "it-all"},
        {"it", "noIt", "en-noIt"}, // empty Italian → English
        {"it", "noEnIt", "tr-noEnIt"}, // empty Italian and English → Turkish
        {"it", "trOnly", "tr-trOnly"}, // missing Italian and English → Turkish
        {"it", "enOnly", "en-enOnly"},
        {"it", "allEmpty", nullptr},
        {"en", "noEnIt", "tr-noEnIt"}, // empty English → Turkish
        {"en", "enNumber", "tr-enNumber"}, // a number counts as empty
        {"tr", "all", "tr-all"},
        {"tr", "enOnly", nullptr}, // Turkish has no fallback
        {"tr", "notString", nullptr},
        {"de", "all", "de-all"}, // further languages are completed too
        {"de", "noIt", "en-noIt"},
        {"en", "missing", nullptr},
    };
    // For example, "noEnIt" in Italian finds an empty text, finds another empty one in English and
    // ends at "tr-noEnIt". "allEmpty" is empty in Italian, absent in English and empty in Turkish,
    // so the result is empty.
    for (const FallbackCase& c : cases) {
        const QString text = table.text(QLatin1String(c.language), c.key);
        if (c.expected)
            EXPECT_EQ(text, QLatin1String(c.expected)) << c.language << "/" << c.key;
        else
            EXPECT_TRUE(text.isEmpty()) << c.language << "/" << c.key << " gave " << text.toStdString();
    }
    // The same completion on the bare JSON object: the four languages of the fixture come out as
    // four, none added and none dropped.
    const QJsonObject completed = Lang::withFallbacks(QJsonDocument::fromJson(kFallbackFixture).object());
    EXPECT_EQ(completed.keys().size(), 4);
}

TEST_F(LangTest, DamagedResourceGivesEmptyLanguages)
{
    // Four kinds of damage: JSON cut off in the middle, no data, an array where the root object
    // belongs, and an array where a language's object belongs.
    for (const QByteArray& damaged : {QByteArray("{\"tr\": {\"common_ok\": "), QByteArray(),
             QByteArray("[1, 2]"), QByteArray("{\"tr\": [\"x\"]}")}) {
        const auto table = Lang::detail::TranslationTable::fromJson(damaged);
        EXPECT_TRUE(table.text(QStringLiteral("tr"), "common_ok").isEmpty());
        const QVariantMap map = table.asVariantMap;
        // QMap keeps its keys sorted, hence the alphabetical order. The three languages are
        // present even when nothing could be read, each with an empty map.
        EXPECT_EQ(map.keys(), (QStringList {"en", "it", "tr"})) << damaged.constData();
        for (const QVariant& language : map)
            EXPECT_TRUE(language.toMap().isEmpty());
    }
}

TEST_F(LangTest, LookupNormalisesTheLanguageAndFallsBackToTheKey)
{
    EXPECT_EQ(Lang::tr(QStringLiteral("tr"), "common_ok"), QStringLiteral("Tamam"));
    // Blanks around the code and its case are ignored: " EN " is looked up as "en".
    EXPECT_EQ(Lang::tr(QStringLiteral(" EN "), "common_cancel"), QStringLiteral("Cancel"));
    EXPECT_EQ(Lang::tr(QStringLiteral("it"), "common_close"), QStringLiteral("Chiudi"));
    // An unsupported code, and the null string below, are answered in Turkish.
    EXPECT_EQ(Lang::tr(QStringLiteral("de"), "common_cancel"), QStringLiteral("İptal"));
    EXPECT_EQ(Lang::tr(QString(), "common_yes"), QStringLiteral("Evet"));
    // Absent key: returned as written, placeholders untouched.
    QSettings().setValue(QStringLiteral("app/measurementUnit"), QStringLiteral("in"));
    EXPECT_EQ(Lang::tr(QStringLiteral("en"), "no_such_key_{mm}"), QStringLiteral("no_such_key_{mm}"));
    // QString compares null and empty as equal, so either would pass for a null key.
    EXPECT_EQ(Lang::tr(QStringLiteral("en"), nullptr), QString());
}

// A count of one takes the key's singular form where the table has one;
// other counts, and keys without a singular form, take the key itself.
TEST_F(LangTest, CountedLookupTakesTheSingularFormForOne)
{
    const QString it = QStringLiteral("it");
    // The expected text is looked up too, so the wording in the table can change without breaking
    // this test.
    EXPECT_EQ(Lang::trForCount(it, "ring_status_applied", 1), Lang::tr(it, "ring_status_applied_one"));
    // Without this difference the checks around it could not tell the singular form from the
    // general one.
    EXPECT_NE(Lang::tr(it, "ring_status_applied_one"), Lang::tr(it, "ring_status_applied"));
    // 21 is here because some languages give it the singular form; the rule tested is a count of
    // exactly one.
    for (const qint64 n : {0, 2, 21})
        EXPECT_EQ(Lang::trForCount(it, "ring_status_applied", n), Lang::tr(it, "ring_status_applied")) << n;
    // With no "common_close_one" in the table, a count of one falls back to the plain key instead
    // of showing the missing key's name.
    EXPECT_EQ(Lang::trForCount(it, "common_close", 1), Lang::tr(it, "common_close")) << "no singular form";
    EXPECT_EQ(Lang::trForCount(it, "no_such_key", 1), QStringLiteral("no_such_key"));
    EXPECT_EQ(Lang::trForCount(it, nullptr, 1), QString());
}

TEST_F(LangTest, LookupWithoutLanguageFollowsTheBridge)
{
    QmlBridge* bridge = QmlBridge::instance();
    bridge->setLanguage(QStringLiteral("it"));
    EXPECT_EQ(Lang::currentLanguage(), QStringLiteral("it"));
    EXPECT_EQ(Lang::tr("common_yes"), QStringLiteral("Sì"));
    // An unsupported code given to the bridge is read back as Turkish, not as the previous
    // Italian.
    bridge->setLanguage(QStringLiteral("xx"));
    EXPECT_EQ(Lang::currentLanguage(), QStringLiteral("tr"));
    EXPECT_EQ(Lang::tr("common_yes"), QStringLiteral("Evet"));
}

TEST_F(LangTest, InstalledLanguageSourceIsAskedBeforeTheSettingsStore)
{
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
    QString asked = QStringLiteral(" IT ");
    // The lambda refers to the local string, so changing the string changes the next answer: the
    // source is asked anew on each lookup and its reply is normalised.
    Lang::setLanguageSource([&asked] { return asked; });
    EXPECT_EQ(Lang::currentLanguage(), QStringLiteral("it"));
    EXPECT_EQ(Lang::tr("common_yes"), QStringLiteral("Sì"));
    asked = QStringLiteral("xx");
    EXPECT_EQ(Lang::currentLanguage(), QStringLiteral("tr"));
    // The source must be removed before the local string it refers to goes out of scope. The
    // checks above are EXPECTs, which do not return early, so this line is reached even when one
    // of them fails. Lookups then return to the English set on the bridge.
    Lang::setLanguageSource({});
    EXPECT_EQ(Lang::currentLanguage(), QStringLiteral("en"));
}

TEST_F(LangTest, EveryKeyHasATurkishText)
{
    ortivex::initResources();
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error {};
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    // QJsonObject lists its keys sorted. A fourth language in the file would fail here until this
    // list is extended.
    EXPECT_EQ(root.keys(), (QStringList {"en", "it", "tr"}));
    const QJsonObject turkish = root.value(QStringLiteral("tr")).toObject();
    // Turkish is the last fallback, so a key found in any language needs a Turkish text. Turkish
    // itself is part of the loop, which also catches its own empty entries; a value that is not a
    // string reads as empty and fails as well.
    for (const QString& language : root.keys()) {
        const QJsonObject texts = root.value(language).toObject();
        for (auto it = texts.begin(); it != texts.end(); ++it)
            EXPECT_FALSE(turkish.value(it.key()).toString().isEmpty())
                << "no Turkish text for " << it.key().toStdString();
    }
    const QVariantMap map = Lang::translationsAsVariantMap();
    EXPECT_EQ(map.value("en").toMap().value("common_ok").toString(), QStringLiteral("OK"));
}

TEST_F(LangTest, EveryTextIsDrawnByTheFontsThePagesUse)
{
    // A character neither the interface font (Inter) nor its fallback (DejaVu Sans) holds is
    // painted as a placeholder box in front of the text.
    const QRawFont inter = QRawFont::fromFont(QFont(QStringLiteral("Inter")));
    const QRawFont dejaVu = QRawFont::fromFont(QFont(QStringLiteral("DejaVu Sans")));
    ASSERT_TRUE(inter.isValid() && dejaVu.isValid());
    const QVariantMap map = Lang::translationsAsVariantMap();
    for (auto language = map.begin(); language != map.end(); ++language) {
        const QVariantMap texts = language.value().toMap();
        for (auto it = texts.begin(); it != texts.end(); ++it) {
            const QString text = it.value().toString();
            // toUcs4 joins surrogate pairs, so a character beyond U+FFFF is tested as one code
            // point and not as two halves.
            for (const uint c : text.toUcs4()) {
                // Spaces, format and control characters and non-spacing marks are passed over,
                // since they do not draw a glyph of their own that a reader would miss.
                const QChar::Category category = QChar::category(char32_t(c));
                if (QChar::isSpace(char32_t(c)) || category == QChar::Other_Format
                    || category == QChar::Other_Control || category == QChar::Mark_NonSpacing)
                    continue;
                // One of the two fonts is enough. The failure names the language, the key and the
                // code point in hexadecimal.
                EXPECT_TRUE(inter.supportsCharacter(c) || dejaVu.supportsCharacter(c))
                    << language.key().toStdString() << " " << it.key().toStdString() << ": U+" << std::hex
                    << c;
            }
        }
    }
}

// English and Italian write a percentage after its number ("42%"); the sign in
// front of it ("%42") is Turkish usage and read wrong on an English page.
TEST_F(LangTest, EnglishAndItalianPutThePercentSignAfterTheNumber)
{
    // In "%%1" the first sign is literal and "%1" is the placeholder, so arg(42) yields "%42". The
    // correct "%1%" does not match.
    const QRegularExpression signInFront(QStringLiteral("%%[1-9]"));
    const QVariantMap map = Lang::translationsAsVariantMap();
    for (const char* language : {"en", "it"}) {
        const QVariantMap texts = map.value(QString::fromLatin1(language)).toMap();
        // An empty map would let the loop below pass without checking a single text.
        ASSERT_FALSE(texts.isEmpty()) << language;
        for (auto it = texts.begin(); it != texts.end(); ++it)
            EXPECT_FALSE(it.value().toString().contains(signInFront))
                << language << " " << it.key().toStdString() << ": " << it.value().toString().toStdString();
    }
}

// Turkish writes the sign in front ("%7,5"): a Turkish text with a number
// placeholder followed by the sign would sit beside "%7,5" the other way round.
TEST_F(LangTest, TurkishPutsThePercentSignInFrontOfTheNumber)
{
    // Matches a placeholder of one or two digits, an optional blank and a literal sign: "%1%" and
    // "%1 %" are caught. The lookahead lets "%1 %2" through, where the second sign begins another
    // placeholder.
    const QRegularExpression signAfter(QStringLiteral("%[1-9][0-9]? ?%(?![0-9])"));
    const QVariantMap texts = Lang::translationsAsVariantMap().value(QStringLiteral("tr")).toMap();
    ASSERT_FALSE(texts.isEmpty());
    for (auto it = texts.begin(); it != texts.end(); ++it)
        EXPECT_FALSE(it.value().toString().contains(signAfter))
            << it.key().toStdString() << ": " << it.value().toString().toStdString();
}

TEST_F(LangTest, PercentTextPlacesTheSignAsEachLanguageWritesIt)
{
    // The number is handed over as finished text, so percentText places the sign but leaves the
    // decimal mark, a minus or a dash as given.
    struct Case {
        const char* language;
        const char* number;
        const char* expected;
    };
    const Case cases[] = {
        {"tr", "7,5", "%7,5"},
        {"en", "7.5", "7.5%"},
        {"it", "7,5", "7,5%"},
        {" EN ", "-0.4", "-0.4%"}, // normalised first
        {"de", "12", "%12"},       // an unsupported code writes Turkish
        {"", "—", "%—"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Lang::percentText(QString::fromUtf8(c.language), QString::fromUtf8(c.number)),
            QString::fromUtf8(c.expected))
            << "'" << c.language << "'";

    QmlBridge* bridge = QmlBridge::instance();
    // The bridge is shared by the tests, so its language is kept here and put back at the end.
    const QString before = bridge->language();
    bridge->setLanguage(QStringLiteral("it"));
    // The form without a language argument follows the bridge.
    EXPECT_EQ(Lang::percentText(QStringLiteral("4")), QStringLiteral("4%"));
    bridge->setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(Lang::percentText(QStringLiteral("4")), QStringLiteral("%4"));
    bridge->setLanguage(before);
}

TEST_F(LangTest, EachLanguageNamesEveryKeyOnce)
{
    // A key written twice in one language keeps only one of its two texts,
    // silently; the JSON reader cannot tell, so the file's lines are read.
    ortivex::initResources();
    QFile file(QStringLiteral(":/src/resources/translations.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    // Matches the line that opens a language, such as a quoted "en" followed by a colon and a
    // brace with nothing after it. The trailing blanks in the pattern also absorb the newline that
    // readLine keeps.
    const QRegularExpression language(QStringLiteral("^\\s*\"([a-z]{2})\": \\{\\s*$"));
    // Takes the first quoted name on a line when a colon follows it. The check therefore relies on
    // the file keeping one entry per line; a second entry on the same line would not be seen.
    const QRegularExpression entry(QStringLiteral("^\\s*\"([^\"]+)\"\\s*:"));
    QString current;
    QSet<QString> seen;
    int entries = 0;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine());
        if (const auto m = language.match(line); m.hasMatch()) {
            current = m.captured(1);
            // The same key is expected in several languages, so the set starts afresh with each
            // one.
            seen.clear();
            continue;
        }
        const auto m = entry.match(line);
        // Lines before the first language, closing braces and blank lines carry no entry.
        if (current.isEmpty() || !m.hasMatch())
            continue;
        ++entries;
        EXPECT_FALSE(seen.contains(m.captured(1)))
            << current.toStdString() << " names " << m.captured(1).toStdString() << " twice";
        seen.insert(m.captured(1));
    }
    // If the file were written in another layout, for example on one line starting with a brace,
    // neither pattern would match and the test would otherwise pass without checking anything.
    EXPECT_GT(entries, 0);
}

TEST_F(LangTest, NormaliseAndDefaultLanguage)
{
    // Only the whole code counts after trimming and lowering the case: "en-US" is not cut down to
    // "en" but becomes Turkish.
    const std::pair<const char*, const char*> codes[] = {
        {"tr", "tr"},
        {"en", "en"},
        {" EN ", "en"},
        {"It", "it"},
        {"", "tr"},
        {"de", "tr"},
        {"en-US", "tr"},
    };
    for (const auto& [code, expected] : codes)
        EXPECT_EQ(Lang::normalizeLanguage(QLatin1String(code)), QLatin1String(expected)) << code;

    EnvGuard guard("ORTIVEX_DEFAULT_LANGUAGE");
    // An unsupported value in the variable gives Turkish and does not move on to the system's
    // language.
    qputenv("ORTIVEX_DEFAULT_LANGUAGE", "de");
    EXPECT_EQ(Lang::defaultLanguage(), QStringLiteral("tr"));
    qputenv("ORTIVEX_DEFAULT_LANGUAGE", " IT");
    EXPECT_EQ(Lang::defaultLanguage(), QStringLiteral("it"));
    // Unset: the system's first UI language decides.
    EXPECT_EQ(Lang::detail::languageForUiLanguage(QStringLiteral("de-DE")), QStringLiteral("en"));
    // Here the region is dropped, so "tr-TR" gives "tr". An unsupported system language gives
    // English, as "de-DE" does above, unlike normalizeLanguage, which gives Turkish for "de".
    EXPECT_EQ(Lang::detail::languageForUiLanguage(QStringLiteral("tr-TR")), QStringLiteral("tr"));
    EXPECT_EQ(Lang::detail::languageForUiLanguage(QStringLiteral("it")), QStringLiteral("it"));
}

TEST_F(LangTest, LanguageFromSettings)
{
    EnvGuard guard("ORTIVEX_DEFAULT_LANGUAGE");
    qputenv("ORTIVEX_DEFAULT_LANGUAGE", "it");
    QSettings settings;
    // This must come before ui/language is written below: without a stored choice the
    // environment's default answers.
    EXPECT_EQ(Lang::languageFromSettings(settings), QStringLiteral("it"));
    // A stored choice wins over the environment, which still says Italian, and is normalised in
    // the same way.
    settings.setValue(QStringLiteral("ui/language"), QStringLiteral(" EN"));
    EXPECT_EQ(Lang::languageFromSettings(settings), QStringLiteral("en"));
    // An unsupported stored code becomes Turkish; it does not fall back to the environment's
    // Italian.
    settings.setValue(QStringLiteral("ui/language"), QStringLiteral("fr"));
    EXPECT_EQ(Lang::languageFromSettings(settings), QStringLiteral("tr"));
}

TEST_F(LangTest, ApplyLanguageSetsTheDefaultLocaleAndWindows)
{
    // The window exists before the language changes, so the test shows that open windows are
    // updated and not just those created later.
    QWidget window;
    Lang::applyLanguage(QStringLiteral("it"));
    EXPECT_EQ(QLocale().language(), QLocale::Italian);
    EXPECT_EQ(window.locale().language(), QLocale::Italian);
    // The measurement text takes its decimal mark from the default locale, so the same 1.5 reads
    // "1,50" in Italian and "1.50" in English.
    EXPECT_EQ(ortivex::measure::mm(1.5), QStringLiteral("1,50 mm"));
    Lang::applyLanguage(QStringLiteral("EN"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(ortivex::measure::mm(1.5), QStringLiteral("1.50 mm"));
    Lang::applyLanguage(QStringLiteral("unknown"));
    EXPECT_EQ(QLocale().language(), QLocale::Turkish);
}

// Qt's own dialogs (the file dialog's labels and columns) speak the
// language through Qt's catalogue; the table's button texts stay in front.
TEST_F(LangTest, QtDialogTextsFollowTheLanguage)
{
    // Static, so running this test again in the same process does not install a second translator
    // from here.
    static bool installed = false;
    if (!installed) {
        Lang::installStandardTextTranslator(QCoreApplication::instance());
        installed = true;
    }
    // A lambda, because the text has to be looked up again after each change of language. When no
    // translator knows a text, Qt returns the source text, so a result other than "Look in:"
    // proves that a catalogue answered.
    const auto lookIn = [] { return QCoreApplication::translate("QFileDialog", "Look in:"); };
    Lang::applyLanguage(QStringLiteral("tr"));
    QmlBridge::instance()->setLanguage(QStringLiteral("tr"));
    EXPECT_NE(lookIn(), QStringLiteral("Look in:"));
    EXPECT_FALSE(lookIn().isEmpty());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("Tamam"));
    Lang::applyLanguage(QStringLiteral("it"));
    const QString italian = lookIn();
    EXPECT_NE(italian, QStringLiteral("Look in:"));
    // The bridge still says Turkish at this point, so the return to the English source text comes
    // from applyLanguage alone.
    Lang::applyLanguage(QStringLiteral("en"));
    EXPECT_EQ(lookIn(), QStringLiteral("Look in:"));
    QmlBridge::instance()->setLanguage(QStringLiteral("en"));
}

TEST_F(LangTest, UpperCaseFollowsTurkishRules)
{
    // Holds both the dotted and the dotless i. Turkish keeps them apart as "İ" and "I", while
    // English rules turn both into "I". An unsupported code follows the Turkish rules.
    const QString text = QStringLiteral("iı kişi");
    EXPECT_EQ(Lang::toUpperForLanguage(text, QStringLiteral("tr")), QStringLiteral("İI KİŞİ"));
    EXPECT_EQ(Lang::toUpperForLanguage(text, QStringLiteral("xx")), QStringLiteral("İI KİŞİ"));
    EXPECT_EQ(Lang::toUpperForLanguage(text, QStringLiteral("en")), QStringLiteral("II KIŞI"));
}

TEST_F(LangTest, StandardButtonTextsComeFromTheTable)
{
    static bool installed = false;
    if (!installed) {
        Lang::installStandardTextTranslator(QCoreApplication::instance());
        installed = true;
    }
    Lang::installStandardTextTranslator(nullptr); // no application: nothing happens

    QmlBridge* bridge = QmlBridge::instance();
    bridge->setLanguage(QStringLiteral("tr"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("Tamam"));
    // The lookup goes by Qt's source text including its "&" mnemonic mark; the table's answer
    // carries none.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("Hayır"));
    bridge->setLanguage(QStringLiteral("it"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("OK"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Discard"), QStringLiteral("Scarta"));
    // Other contexts and other texts keep Qt's own words: its catalogue of
    // the language where it has one, else its English.
    QTranslator italian;
    // Qt's Italian catalogue is loaded here as a reference and is not installed in the
    // application, so it cannot influence the lookups it is compared with.
    ASSERT_TRUE(italian.load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
    const auto qtItalian = [&italian](const char* context, const char* text) {
        const QString translated = italian.translate(context, text);
        // QTranslator returns an empty string for an unknown text, whereas
        // QCoreApplication::translate returns the source text. The lambda makes the same
        // substitution so that the two can be compared.
        return translated.isEmpty() ? QString::fromLatin1(text) : translated;
    };
    EXPECT_EQ(QCoreApplication::translate("QDialog", "Cancel"), qtItalian("QDialog", "Cancel"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Help"), qtItalian("QPlatformTheme", "Help"));
    // Leaves the shared bridge on Turkish for whatever runs next.
    bridge->setLanguage(QStringLiteral("tr"));
}

} // namespace

// Words a newcomer read wrong: each text says what is true in every language.
TEST_F(LangTest, TextsSayWhatIsTrue)
{
    const QVariantMap map = Lang::translationsAsVariantMap();
    // A missing language or key reads as an empty string and raises no error, so checks that an
    // empty text would satisfy need a separate check for presence.
    const auto text = [&](const char* language, const char* key) {
        return map.value(QLatin1String(language)).toMap().value(QLatin1String(key)).toString();
    };
    for (const char* language : {"tr", "en", "it"}) {
        SCOPED_TRACE(language);
        // The armed sign-out button asks about signing out, not about the settings.
        EXPECT_NE(text(language, "settings_sign_out_confirm"), text(language, "settings_reset_confirm"));
        // Needed beside the comparison above, which a missing confirmation text would also pass.
        EXPECT_FALSE(text(language, "settings_sign_out_confirm").isEmpty());
        // A load note holds for every workspace, not only the head's.
        EXPECT_EQ(text(language, "sys_mesh_load_note_separate_shells").count(QLatin1Char(';')), 0);
        // The shell choices name what they do, not the library classes behind them.
        for (const char* key : {"dlg_dupshell_strategy_a", "dlg_dupshell_strategy_b"})
            EXPECT_FALSE(text(language, key).contains(QLatin1String("vtk"))) << key;
        // The day, month and year letters of the date placeholders.
        EXPECT_EQ(text(language, "hk_tarih_harfleri").split(QLatin1Char(' ')).size(), 3);
    }
    // The help button sits at the right end of the step rail, at the bottom of the view.
    EXPECT_TRUE(text("en", "tut_hint_help_desc").contains(QLatin1String("bottom")));
    // Both directions are checked, so a text that names the bottom and also still mentions the top
    // fails.
    EXPECT_FALSE(text("en", "tut_hint_help_desc").contains(QLatin1String("top")));
    EXPECT_EQ(text("en", "hk_tarih_harfleri"), QStringLiteral("D M Y"));
    // The view cube's faces keep their Turkish letters.
    EXPECT_EQ(text("tr", "cube_front"), QStringLiteral("ÖN"));
    EXPECT_EQ(text("tr", "cube_top"), QStringLiteral("ÜST"));
    EXPECT_EQ(text("tr", "cube_right"), QStringLiteral("SAĞ"));
}
