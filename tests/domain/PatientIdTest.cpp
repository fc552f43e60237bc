/*
 * Checks the patient identity helpers in ortivex::patientid as plain function calls, with neither
 * a user interface nor a server. Most tests walk a table of literal cases, and the streamed text
 * or SCOPED_TRACE names the case that failed. The cases share no state, so they may be reordered
 * or extended freely. Rejected input shows up as false, an empty optional, an empty list or an
 * empty string.
 */
#include "domain/PatientId.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace ortivex::patientid;

TEST(PatientId, KindsByLanguage)
{
    // Padding and letter case are ignored. Both the empty language and "de" end at Tc, so Tc is
    // the fallback here and not Other.
    EXPECT_EQ(kindForLanguage(" IT "), Kind::CodiceFiscale);
    EXPECT_EQ(kindForLanguage("en"), Kind::Other);
    EXPECT_EQ(kindForLanguage("tr"), Kind::Tc);
    EXPECT_EQ(kindForLanguage(""), Kind::Tc);
    EXPECT_EQ(kindForLanguage("de"), Kind::Tc);
}

TEST(PatientId, NormalisationAndValidity)
{
    struct Case {
        Kind kind;
        const char* text;
        const char* normalized;
        bool valid;
    };
    // The last two digits of 10000000146 follow from the first nine: odd places sum to 2 and even
    // ones to 0, so 2*7-0=14 gives 4, and the first ten digits then sum to 6. An empty number
    // counts as valid, and 33 characters are too many for Other.
    const Case cases[] = {
        {Kind::Tc, "", "", true},
        {Kind::Tc, "10000000146", "10000000146", true},
        {Kind::Tc, " 100.000-001 46 ", "10000000146", true},
        {Kind::Tc, "10000000147", "10000000147", false}, // second check digit
        {Kind::Tc, "10000000156", "10000000156", false}, // first check digit
        {Kind::Tc, "01000000146", "01000000146", false}, // leading zero
        {Kind::Tc, "1000000014", "1000000014", false},
        {Kind::Tc, "1000000014a", "1000000014a", false},
        {Kind::CodiceFiscale, " rssmra85t10a562s ", "RSSMRA85T10A562S", true},
        {Kind::CodiceFiscale, "MRTMTT91D08F205J", "MRTMTT91D08F205J", true},
        {Kind::CodiceFiscale, "RSSMRA85T10A56NH", "RSSMRA85T10A56NH", true}, // substitution letter
        {Kind::CodiceFiscale, "RSSMRA85T10A562T", "RSSMRA85T10A562T", false}, // check letter
        {Kind::CodiceFiscale, "RSSMRA85Z10A562S", "RSSMRA85Z10A562S", false}, // no month Z
        {Kind::CodiceFiscale, "RSSMRA85T10A562", "RSSMRA85T10A562", false},
        {Kind::Other, "  A-1 b ", "A-1 b", true},
        {Kind::Other, "123456789012345678901234567890123", "123456789012345678901234567890123", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalize(c.kind, QString::fromLatin1(c.text)), QString::fromLatin1(c.normalized))
            << c.text;
        // isValid gets the raw text, not the normalized one, so padded or lower-case input must
        // pass without the caller cleaning it first.
        EXPECT_EQ(isValid(c.kind, QString::fromLatin1(c.text)), c.valid) << c.text;
    }
}

TEST(PatientId, FiscalCodeFacts)
{
    // A fixed date keeps the century choice stable: with 26 as the current year, "85" is read as
    // 1985 and "25" as 2025.
    const QDate today(2026, 6, 1);
    struct Case {
        const char* code;
        const char* birth; // empty: no facts
        char sex;
    };
    const Case cases[] = {
        {"RSSMRA85T10A562S", "1985-12-10", 'E'}, {" rssmra85t10a562s ", "1985-12-10", 'E'},
        {"MRTMTT91D08F205J", "1991-04-08", 'E'},
        {"RSSMRA85T10A56NH", "1985-12-10", 'E'}, // substitution letter in the place code
        {"RSSMRA85T50A562W", "1985-12-10", 'K'}, // day 50: female, day 10
        {"RSSMRANRT10A562F", "2025-12-10", 'E'}, // year "NR" = 25, not above 26: this century
        {"RSSMRA85T1MA562J", "1985-12-11", 'E'}, // day "1M" = 11
        {"RSSMRA85B30A562G", "", 0}, // February 30th
        {"RSSMRA85T10A562T", "", 0}, // wrong check letter
    };
    for (const Case& c : cases) {
        const auto facts = decodeCodiceFiscale(QString::fromLatin1(c.code), today);
        SCOPED_TRACE(c.code);
        if (!*c.birth) {
            EXPECT_FALSE(facts.has_value());
            // Leaves before the dereferences below, which need a value.
            continue;
        }
        ASSERT_TRUE(facts.has_value());
        EXPECT_EQ(facts->birthDate.toString(Qt::ISODate), QString::fromLatin1(c.birth));
        EXPECT_EQ(facts->sex, QChar(c.sex));
    }
}

TEST(PatientId, PhoneNumbersInOneInternationalForm)
{
    struct Case {
        const char* number;
        const char* prefix;
        const char* expected;
    };
    // A leading 00 stands for the plus sign, while a single leading 0 gives way to the prefix:
    // 0532... with +90 becomes +90532.... A number that already has its plus ignores the prefix,
    // and separators alone give an empty result, not a bare prefix.
    const Case cases[] = {
        {"0090 532 123 45 67", "+90", "+905321234567"},
        {"0532 123-45-67", "+90", "+905321234567"},
        {"(06) 1234.5678", "+39", "+39612345678"},
        {"5321234567", "", "+5321234567"},
        {"+39 06 1234 5678", "+90", "+390612345678"},
        {" ( ) - . ", "+90", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(normalizePhone(QString::fromUtf8(c.number), QString::fromLatin1(c.prefix)),
            QString::fromLatin1(c.expected))
            << c.number;
}

TEST(PatientId, RegionLookupsByNameOrCode)
{
    // The two regions differ in shape: a TR entry is a name and its districts, an IT entry is a
    // name, a short code and pairs of town and postal code.
    const QJsonObject table = QJsonDocument::fromJson(R"({
        "TR": [["Ankara", ["Çankaya", "Keçiören"]], ["İzmir", ["Bornova"]]],
        "IT": [["Roma", "RM", [["Roma", "00118"], ["Tivoli", "00019"]]], ["Bologna", "BO", [["Imola", ""]]]]
    })")
                                  .object();
    EXPECT_EQ(firstLevelNames(table, "TR"), (QStringList {"Ankara", "İzmir"}));
    EXPECT_TRUE(firstLevelNames(table, "tr").isEmpty()) << "region codes are exact";
    EXPECT_TRUE(firstLevelNames(table, "EN").isEmpty());
    // Unlike the region code, names and short codes match in any letter case.
    EXPECT_EQ(secondLevelNames(table, "TR", "ankara"), (QStringList {"Çankaya", "Keçiören"}));
    EXPECT_EQ(secondLevelNames(table, "IT", "rm"), (QStringList {"Roma", "Tivoli"}));
    EXPECT_TRUE(secondLevelNames(table, "IT", "Milano").isEmpty());
    EXPECT_EQ(postalCode(table, "IT", "RM", "tivoli"), "00019");
    EXPECT_EQ(postalCode(table, "IT", "Roma", "Ostia"), "");
    EXPECT_EQ(postalCode(table, "TR", "Ankara", "Çankaya"), "") << "districts have no postal codes";
}
