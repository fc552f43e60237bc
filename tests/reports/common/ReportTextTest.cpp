/*
 * Checks how report texts are merged and looked up by language. JSON files are merged in list
 * order and gaps are filled from the other languages, while the compiled tables are read by
 * language and key. Turkish is the last fallback for texts and also stands in for unknown
 * languages.
 */
#include "reports/common/ReportText.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using namespace cranialreport;

namespace {

// The QFile closes on return, so the bytes are written out before the merge reads the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

TEST(ReportTextTest, FilesMergeInOrderSkipDamagedOnesAndFallBackItalianEnglishTurkish)
{
    QTemporaryDir dir;
    const QString first = writeFile(dir, "a.json", R"({
        "tr": {"k_all": "tr-all", "k_tr": "tr-only", "k_noit": "tr-noit", "k_over": "first"},
        "en": {"k_all": "en-all", "k_noit": "en-noit", "k_over": "first-en"},
        "it": {"k_all": "it-all", "k_noit": ""}
    })");
    const QString damaged = writeFile(dir, "b.json", "{ not json");
    const QString second
        = writeFile(dir, "c.json", R"({"tr": {"k_over": "second"}, "it": {"k_more": "it-more"}})");
    // A missing or damaged file adds nothing and does not stop the merge. Files override each
    // other per language and key: c.json replaces the Turkish k_over but leaves the English one
    // from a.json.
    const QJsonObject table
        = internal::mergeReportTextFiles({first, dir.filePath("missing.json"), damaged, second});

    const auto text = [&](const char* lang, const char* key) {
        return table.value(lang).toObject().value(key).toString();
    };
    EXPECT_EQ(text("it", "k_all"), "it-all");
    EXPECT_EQ(text("it", "k_noit"), "en-noit"); // empty Italian text -> English
    EXPECT_EQ(text("it", "k_tr"), "tr-only"); // no English either -> Turkish
    EXPECT_EQ(text("en", "k_tr"), "tr-only");
    EXPECT_EQ(text("tr", "k_over"), "second"); // the later file wins
    EXPECT_EQ(text("en", "k_over"), "first-en");
    EXPECT_EQ(text("it", "k_more"), "it-more");
}

TEST(ReportTextTest, LooksUpTheCompiledTablesPerLanguage)
{
    EXPECT_EQ(reportText(Lang::It, "cpf_no_slice_data"),
        QString::fromUtf8("Nessuna misura di sezione — il report non contiene misure."));
    EXPECT_EQ(reportText(Lang::En, "cpf_no_slice_data"),
        QString::fromUtf8("No slice measurements — the report contains no measurements."));
    EXPECT_EQ(reportText(Lang::It, "crn_parent"), "_genitore");
    // An unknown key comes back as its own name, so a gap shows up in the report instead of
    // leaving an empty spot.
    EXPECT_EQ(reportText(Lang::En, "no_such_report_key"), "no_such_report_key");

    // Any other language value is Turkish, except that it gets the default locale.
    const auto seven = static_cast<Lang>(7);
    EXPECT_EQ(reportText(seven, "csr_page"), reportText(Lang::Tr, "csr_page"));
    EXPECT_EQ(reportText(Lang::Tr, "csr_page"), "Sayfa");
    EXPECT_EQ(langCode(seven), "tr");
    EXPECT_EQ(dateFormat(seven), "dd.MM.yyyy");
    EXPECT_EQ(reportLocale(seven).language(), QLocale().language());
}

TEST(ReportTextTest, LanguageCodesLocalesAndDateFormats)
{
    // Outer blanks and letter case are ignored; an unknown or empty code means Turkish.
    EXPECT_EQ(parseLang(" EN "), Lang::En);
    EXPECT_EQ(parseLang("it"), Lang::It);
    EXPECT_EQ(parseLang("de"), Lang::Tr);
    EXPECT_EQ(parseLang(""), Lang::Tr);

    EXPECT_EQ(langCode(Lang::En), "en");
    EXPECT_EQ(langCode(Lang::It), "it");
    EXPECT_EQ(dateFormat(Lang::Tr), "dd.MM.yyyy");
    EXPECT_EQ(dateFormat(Lang::En), "dd/MM/yyyy");
    EXPECT_EQ(dateFormat(Lang::It), "dd/MM/yyyy");

    // QLocale groups thousands unless told otherwise, which would give 1.234,5 in Turkish.
    EXPECT_EQ(reportLocale(Lang::Tr).toString(1234.5, 'f', 1), "1234,5"); // no digit grouping
    EXPECT_EQ(reportLocale(Lang::En).toString(1234.5, 'f', 1), "1234.5");
    EXPECT_EQ(reportLocale(Lang::It).decimalPoint(), ",");
    EXPECT_EQ(kReportPalette[1], "#0f766e");
}

} // namespace
