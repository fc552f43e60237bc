/*
 * Checks the helpers that prepare patient and clinic data for a report, along with image data
 * URIs, escaping, the base style sheet and the page header. A patient name becomes a normalised
 * key, the key and a salt become a short code, and that code ends up in the displayed name and in
 * the file path. The helpers read their switches from the process-wide settings service and one
 * environment variable. Later tests compute their expected codes with the two functions that the
 * first tests pin down.
 */
#include "reports/common/ReportBranding.h"

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

using namespace cranialreport;

namespace {

const QString kSalt = QStringLiteral("00112233445566778899aabbccddeeff");

/// The settings service outlives each test: every test starts with
/// anonymisation off, a known salt and no clinic settings.
class ReportBrandingTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }
    static QmlSettingsService* settings() { return SettingsStore::instance()->settingsService(); }
    // Runs on both sides of a test because a value left behind would change the next one: a
    // leftover switch would anonymise names, and a leftover variable would win over the clinic
    // name in the settings.
    static void reset()
    {
        settings()->setAnonymisePatient(false);
        settings()->setAnonymiseSalt(kSalt);
        settings()->setClinicName(QString());
        settings()->setClinicLogoPath(QString());
        qunsetenv("ORTIVEX_REPORT_CLINIC_NAME");
    }
};

TEST_F(ReportBrandingTest, PseudonymKeysFoldBlanksAndTurkishLetterCase)
{
    const QString key = pseudonymKey(QString::fromUtf8("Ayşe Yılmaz"));
    EXPECT_EQ(key, QString::fromUtf8("name:ayşe yılmaz"));
    EXPECT_EQ(pseudonymKey(QString::fromUtf8("  AYŞE   YILMAZ ")), key); // dotless I -> ı
    EXPECT_EQ(pseudonymKey(QString::fromUtf8("İPEK")), QString::fromUtf8("name:ipek")); // dotted İ -> i
    // A name of blanks gives no key at all, not a bare prefix; otherwise nameless patients would
    // share one code.
    EXPECT_TRUE(pseudonymKey("   ").isEmpty());

    const QString code = pseudonymCode(key, kSalt);
    ASSERT_EQ(code.size(), 8);
    EXPECT_EQ(code, code.toUpper());
    EXPECT_EQ(pseudonymCode(pseudonymKey(QString::fromUtf8("ayşe  yılmaz")), kSalt), code);
    EXPECT_NE(pseudonymCode(key, QStringLiteral("ffeeddccbbaa99887766554433221100")), code);
    EXPECT_TRUE(pseudonymCode(QString(), kSalt).isEmpty());
}

// The code is the first 8 of the digest's 64 hex digits, in upper case. The salt enters as the
// bytes of its text and is not decoded from hex, as the non-hex salt used here shows.
TEST_F(ReportBrandingTest, PseudonymCodeIsHmacSha256OfTheKeyWithTheSaltText)
{
    // Known value: HMAC-SHA-256(key "key", message "The quick brown fox jumps over the lazy dog")
    // = f7bc83f430538424b13298e6aa6fb143ef4d59a14946175997479dbc2d1a3cd8.
    EXPECT_EQ(pseudonymCode("The quick brown fox jumps over the lazy dog", "key"), "F7BC83F4");
}

TEST_F(ReportBrandingTest, SaltIsCreatedOnceAndKeptInTheSettings)
{
    settings()->setAnonymiseSalt(QString());
    const QString salt = anonymiseSalt();
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(salt).hasMatch()) << salt.toStdString();
    // A fresh QSettings object reads the value back, so the salt has reached the persistent
    // settings. A salt that changed between calls would give one patient several codes.
    EXPECT_EQ(QSettings().value("report/anonymiseSalt").toString(), salt);
    EXPECT_EQ(anonymiseSalt(), salt);
}

TEST_F(ReportBrandingTest, AnonymisationReplacesOnlyTheNameAndRelabelsPerLanguage)
{
    CranialPatientDemographics record;
    record.fullName = QString::fromUtf8("Ayşe Yılmaz");
    record.diagnosis = "plagiocephaly";
    record.birthDate = QDate(2024, 5, 1);

    EXPECT_EQ(anonymiseDemographics(record, Lang::En).fullName, record.fullName); // switched off

    settings()->setAnonymisePatient(true);
    const QString code = pseudonymCode(pseudonymKey(record.fullName), kSalt);
    const CranialPatientDemographics tr = anonymiseDemographics(record, Lang::Tr);
    EXPECT_TRUE(tr.anonymised);
    EXPECT_EQ(tr.pseudonymCode, code);
    EXPECT_EQ(tr.fullName, "Hasta #" + code);
    EXPECT_EQ(tr.diagnosis, record.diagnosis);
    EXPECT_EQ(tr.birthDate, record.birthDate);

    // A second pass only relabels: the code stays that of the real name.
    EXPECT_EQ(anonymiseDemographics(tr, Lang::En).fullName, "Patient #" + code);
    // Relabelling rests on the record's own anonymised state, not on the switch: the switch is on
    // here, yet the untouched record keeps its real name in the next check.
    EXPECT_EQ(relabelAnonymisedDemographics(tr, Lang::It).fullName, "Paziente #" + code);
    EXPECT_EQ(relabelAnonymisedDemographics(record, Lang::It).fullName, record.fullName);

    CranialPatientDemographics nameless;
    const CranialPatientDemographics anonymousTr = anonymiseDemographics(nameless, Lang::Tr);
    EXPECT_EQ(anonymousTr.fullName, "Hasta");
    EXPECT_TRUE(anonymousTr.pseudonymCode.isEmpty());
}

TEST_F(ReportBrandingTest, FilePathsGetTheCodeBeforeTheSuffix)
{
    const QString name = QStringLiteral("Ali Veli");
    EXPECT_EQ(anonymiseFilePath("/x/report.pdf", name), "/x/report.pdf"); // switched off
    settings()->setAnonymisePatient(true);
    const QString code = pseudonymCode(pseudonymKey(name), kSalt);
    struct Case {
        const char* path;
        QString expected;
    };
    // The code goes before the last dot of the file name, or at the end if there is none, so
    // a.b.pdf keeps a.b together. The directory part stays as it is.
    const Case cases[] = {
        {"/x/report.pdf", "/x/report_" + code + ".pdf"},
        {"/x/report", "/x/report_" + code},
        {"report.pdf", "report_" + code + ".pdf"},
        {"/x/a.b.pdf", "/x/a.b_" + code + ".pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(anonymiseFilePath(c.path, name), c.expected) << c.path;
    EXPECT_EQ(anonymiseFilePath("/x/report.pdf", "  "), "/x/report.pdf"); // no name, no code
}

TEST_F(ReportBrandingTest, ClinicBrandingComesFromTheRecordTheVariableOrTheSettings)
{
    settings()->setClinicName("  Settings Clinic ");
    settings()->setClinicLogoPath(" /logos/clinic.png ");

    CranialPatientDemographics record;
    CranialPatientDemographics prepared = prepareReportDemographics(record);
    EXPECT_EQ(prepared.clinicName, "Settings Clinic");
    EXPECT_EQ(prepared.clinicLogoPath, "/logos/clinic.png");
    EXPECT_FALSE(prepared.anonymised);

    qputenv("ORTIVEX_REPORT_CLINIC_NAME", " Env Clinic ");
    EXPECT_EQ(prepareReportDemographics(record).clinicName, "Env Clinic");
    qputenv("ORTIVEX_REPORT_CLINIC_NAME", "   "); // blanks only: empty, the setting is not read
    EXPECT_EQ(prepareReportDemographics(record).clinicName, "");

    // The record's own values come first; the blank variable is still set at this point and does
    // not clear the name.
    record.clinicName = "Own Clinic";
    record.clinicLogoPath = "/own.png";
    prepared = prepareReportDemographics(record);
    EXPECT_EQ(prepared.clinicName, "Own Clinic");
    EXPECT_EQ(prepared.clinicLogoPath, "/own.png");

    settings()->setAnonymisePatient(true);
    record.fullName = "Ali Veli";
    EXPECT_TRUE(prepareReportDemographics(record).fullName.startsWith("Hasta #"));
}

TEST_F(ReportBrandingTest, PicturesBecomeDataUrisTypedBySuffix)
{
    QTemporaryDir dir;
    // Returns the full path of the new file. The QFile closes when the lambda ends, so the bytes
    // are written out before imageFileDataUri() opens the file.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    // The three bytes abc encode to YWJj and are not a real picture: the type comes from the
    // suffix, whatever its letter case. The webp suffix has no type of its own here and is
    // declared as PNG.
    EXPECT_EQ(imageFileDataUri(write("a.JPG", "abc")), "data:image/jpeg;base64,YWJj");
    EXPECT_EQ(imageFileDataUri(write("a.svg", "abc")), "data:image/svg+xml;base64,YWJj");
    EXPECT_EQ(imageFileDataUri(write("a.webp", "abc")), "data:image/png;base64,YWJj");
    EXPECT_EQ(imageFileDataUri(write("empty.png", "")), "");
    EXPECT_EQ(imageFileDataUri(dir.filePath("missing.png")), "");
    EXPECT_EQ(imageFileDataUri(QString()), "");

    EXPECT_EQ(pngDataUri(QImage()), "");
    QImage red(4, 4, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString uri = pngDataUri(red);
    ASSERT_TRUE(uri.startsWith("data:image/png;base64,"));
    // The prefix up to and including the comma is 22 characters long, so mid(22) leaves the
    // payload. The assertion above has to hold first.
    const QImage decoded = QImage::fromData(QByteArray::fromBase64(uri.mid(22).toLatin1()), "PNG");
    EXPECT_EQ(decoded.pixelColor(1, 1), QColor(Qt::red));
}

TEST_F(ReportBrandingTest, EscapingKeepsEnteredTextOutOfTheMarkup)
{
    EXPECT_EQ(htmlEscape(R"(<b>"O'Neil" & co</b>)"), "&lt;b&gt;&quot;O&#39;Neil&quot; &amp; co&lt;/b&gt;");
}

TEST_F(ReportBrandingTest, LogoLosesItsLightBackgroundAndIsCentredOnATransparentSquare)
{
    // A dark 20 x 10 bar on a white 100 x 60 picture: cropped to the bar plus 4 px,
    // scaled to 256 wide and centred vertically.
    QImage logo(100, 60, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    // The bar covers x 40 to 59 and y 25 to 34. With the 4 px margin the crop is 28 x 18; scaled
    // by 256 / 28 it is about 165 high and fills roughly rows 46 to 210. Row 128 therefore hits
    // the bar and row 20 lies above the picture.
    for (int y = 25; y < 35; ++y)
        for (int x = 40; x < 60; ++x)
            logo.setPixel(x, y, qRgb(40, 46, 105));
    const QImage canvas = internal::reportLogoCanvas(logo);
    ASSERT_EQ(canvas.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(canvas.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(canvas.pixel(128, 128)), 255);
    EXPECT_EQ(QColor(canvas.pixel(128, 128)).blue(), 105);
    EXPECT_EQ(qAlpha(canvas.pixel(128, 20)), 0); // above the centred, wide-and-flat logo

    // All white: nothing to crop to, the whole picture turns transparent.
    QImage white(50, 50, QImage::Format_ARGB32);
    white.fill(Qt::white);
    const QImage blank = internal::reportLogoCanvas(white);
    ASSERT_EQ(blank.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(blank.pixel(128, 128)), 0);

    EXPECT_TRUE(brandLogoDataUri().startsWith("data:image/png;base64,"));
}

TEST_F(ReportBrandingTest, BaseStyleSheetSetsTheA4PageAndItsClasses)
{
    const QString css = reportBaseCss();
    EXPECT_TRUE(css.contains("@page { size: A4 portrait; margin: 0; }"));
    for (const char* cls :
        {".hdr-badge", ".clinic-logo-stamp", ".mcard.bad", ".guide-block.warn", ".map-img"})
        EXPECT_TRUE(css.contains(QLatin1String(cls))) << cls;
}

TEST_F(ReportBrandingTest, HeaderFallsBackToTheInitialWithoutALogo)
{
    const QString withLogo = cranialreport::reportHeaderHtml(QStringLiteral("data:image/png;base64,AAAA"),
        QStringLiteral("Title"), QStringLiteral("Sub"), QStringLiteral("Date"),
        QStringLiteral("01.02.2025 10:30"));
    EXPECT_TRUE(
        withLogo.contains(QStringLiteral("<img src=\"data:image/png;base64,AAAA\" alt=\"Ortivex\"/>")));
    EXPECT_TRUE(withLogo.contains(QStringLiteral("<div class=\"hdr-badge-val\">01.02.2025 10:30</div>")));
    // An empty logo string selects the fallback; the other empty arguments show that the header
    // can be built from a title alone.
    const QString without = cranialreport::reportHeaderHtml({}, QStringLiteral("Title"), {}, {}, {});
    EXPECT_FALSE(without.contains(QStringLiteral("<img")));
    EXPECT_TRUE(without.contains(QStringLiteral("width:14mm;height:14mm;")));
    EXPECT_TRUE(without.contains(
        QStringLiteral("font-size:9px;\">O</div><div class=\"hdr-logo-word\">ORTIVEX</div>")));
}

} // namespace
