#include "domain/PatientId.h"

#include <gtest/gtest.h>

using namespace ortivex::patientid;

TEST(PatientId, KindsByLanguage)
{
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
        EXPECT_EQ(isValid(c.kind, QString::fromLatin1(c.text)), c.valid) << c.text;
    }
}
