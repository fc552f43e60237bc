// Naming, building and writing the two PDFs of a cranial report export, and
// one run from synthetic scans to both printed files read back as text. With
// ORTIVEX_REPORT_PREVIEW_DIR set, the printed pages are also left there as PNG
// files to look at.

#include "reports/cranial/ScanReportExport.h"

#include "ReportModelFixtures.h"

#include "reports/common/ReportBranding.h"
#include "reports/cranial/PatientKpiPieces.h"
#include "reports/cranial/ScanReportModel.h"
#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"
#include "support/MeshFactory.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace cranialreport;
using RLang = cranialreport::Lang;

namespace {

QImage exportView(const QColor& colour)
{
    QImage image(600, 450, QImage::Format_ARGB32);
    // A new QImage holds uninitialised pixels, so the background has to be filled before the
    // ellipse is drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(150, 60, 300, 330));
    return image;
}

// `growth` is in millimetres: it is added to both horizontal radii, tenfold to the perimeters and
// twofold to the shorter diagonals. At level 30, growth 0 sets 149 against 137 mm, a gap of 12,
// and growth 3 sets 149 against 143, a gap of 6.
ScanReportInput exportScanInput(const QDate& date, double growth, std::uint32_t seed)
{
    ScanReportInput input;
    input.label = QStringLiteral("Scan %1").arg(date.toString(Qt::ISODate));
    input.scanDate = date;
    input.mesh = testsupport::MeshFactory::ellipsoidHead({.radiusX = 66.0 + growth,
        .radiusY = 80.0 + growth,
        .radiusZ = 100.0,
        .targetTriangles = 20000,
        .noiseMm = 0.2,
        .seed = seed});
    // The later scan is more symmetric: its diagonals are closer.
    input.metrics
        = {reportfixtures::slicerRow(20, 450.0 + 10 * growth, 150.0, 138.0 + 2 * growth, 44000.0, 126.0),
            reportfixtures::slicerRow(30, 455.0 + 10 * growth, 149.0, 137.0 + 2 * growth, 44500.0, 126.0),
            reportfixtures::slicerRow(40, 448.0 + 10 * growth, 146.0, 136.0 + 2 * growth, 45000.0, 126.0)};
    // Views of the grown scan are teal and those of the other grey, so the preview pages show
    // which scan a picture came from.
    for (const char* key : {"top", "front", "right"})
        input.presetImages.insert(
            QLatin1String(key), exportView(growth > 0 ? QColor(0x0f766e) : QColor(0x94a3b8)));
    input.manualImages.insert(QStringLiteral("side"), exportView(QColor(0xfde68a)));
    return input;
}

CranialPatientDemographics exportPatient()
{
    CranialPatientDemographics p;
    p.fullName = QStringLiteral("Deniz Test");
    p.birthDate = QDate(2025, 1, 10);
    p.gender = QStringLiteral("Erkek");
    // The ampersand takes a character that needs escaping in markup through the whole export.
    p.doctorName = QStringLiteral("Dr. A & B");
    p.evalDate = QDate(2025, 8, 20);
    p.clinicName = QStringLiteral("Clinic North");
    return p;
}

// The "-" argument sends the text to standard output, which is read once the process has ended or
// 60 seconds have passed. If the tool cannot run the result is empty, so the caller's contains
// checks fail instead of passing unnoticed.
QString pdfText(const QString& pdf)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPages(const QString& text)
{
    // pdftotext ends each page with a form feed, so their number is the page count; empty text
    // gives 0.
    return static_cast<int>(text.count(QLatin1Char('\f')));
}

// Does nothing unless the variable is set, and a failing pdftoppm does not fail the test. The
// PDF's base name becomes the prefix of the page images, so ab.pdf and ab_parent.pdf do not
// overwrite each other's pages.
void previewPages(const QString& pdf)
{
    const QString preview = qEnvironmentVariable("ORTIVEX_REPORT_PREVIEW_DIR");
    if (!preview.isEmpty())
        QProcess::execute(QStringLiteral("pdftoppm"),
            {QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-png"), pdf,
                QDir(preview).filePath(QFileInfo(pdf).completeBaseName())});
}

// The assertions read pages through pdftotext, and pdftoppm serves only the previews, but either
// one missing counts.
bool popplerMissing()
{
    return QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty();
}

} // namespace

TEST(ScanReportExportTest, OutputsAreNamedInTheLanguage)
{
    struct Case {
        const char* path;
        RLang lang;
        const char* parent;
    };
    // The suffix goes before the last extension only, so "scan.report.pdf" keeps its inner dot. In
    // ".pdf" nothing precedes the dot, so the whole name is taken as the stem and the extension is
    // added after it.
    for (const Case& c : {Case {"/r/scan.pdf", RLang::It, "/r/scan_genitore.pdf"},
             Case {"/r/scan.pdf", RLang::Tr, "/r/scan_ebeveyn.pdf"},
             Case {"/r/scan.report.pdf", RLang::En, "/r/scan.report_parent.pdf"},
             Case {"/r/scan", RLang::En, "/r/scan_parent.pdf"}, Case {".pdf", RLang::En, ".pdf_parent.pdf"},
             // A dot in a folder name is not the file's extension.
             Case {"/r/v1.2/scan", RLang::En, "/r/v1.2/scan_parent.pdf"}}) {
        const QList<ReportOutput> outputs = reportOutputsFor(QString::fromUtf8(c.path), c.lang);
        ASSERT_EQ(outputs.size(), 2);
        // The first output keeps the caller's path untouched, even without an extension. Kind 0 is
        // the clinician's report and kind 1 the parents' one.
        EXPECT_EQ(outputs[0].path, QString::fromUtf8(c.path));
        EXPECT_EQ(outputs[0].kind, 0);
        EXPECT_EQ(outputs[1].path, QString::fromUtf8(c.parent)) << c.path;
        EXPECT_EQ(outputs[1].kind, 1);
        EXPECT_EQ(outputs[1].lang, c.lang);
    }
}

TEST(ScanReportExportTest, LocalisedModelRelabelsOnlyAnAnonymisedPatient)
{
    ScanReportModel model;
    model.patient.fullName = QStringLiteral("Hasta #1A2B3C4D");
    model.patient.anonymised = true;
    model.patient.pseudonymCode = QStringLiteral("1A2B3C4D");
    model.current.label = QStringLiteral("kept");
    EXPECT_EQ(localiseReportModel(model, RLang::En).patient.fullName, QStringLiteral("Patient #1A2B3C4D"));
    EXPECT_EQ(localiseReportModel(model, RLang::It).patient.fullName, QStringLiteral("Paziente #1A2B3C4D"));
    EXPECT_EQ(localiseReportModel(model, RLang::It).current.label, QStringLiteral("kept"));
    // The flag decides, not the look of the name: the same "Hasta #..." text stays as it is once
    // the patient is not marked as anonymised.
    model.patient.anonymised = false;
    EXPECT_EQ(localiseReportModel(model, RLang::En).patient.fullName, QStringLiteral("Hasta #1A2B3C4D"));
}

TEST(ScanReportExportTest, MissingOutputsOrScanDataFailBeforeWriting)
{
    QString error;
    EXPECT_FALSE(writeScanReportPdfs(ScanReportModel {}, QList<ReportOutput> {}, &error));
    // The leading `::` is required: with the using directive above, a bare `Lang` could mean this
    // one or cranialreport::Lang.
    EXPECT_EQ(error, ::Lang::tr("cmp_report_no_output_path"));

    QTemporaryDir dir;
    const QList<ReportOutput> outputs = reportOutputsFor(dir.filePath(QStringLiteral("r.pdf")), RLang::En);
    ScanReportInput empty;
    // A mesh object without points, and no slicer rows either, counts as no scan data.
    empty.mesh = vtkSmartPointer<vtkPolyData>::New();
    EXPECT_FALSE(writeSingleScanReportPdfs(exportPatient(), empty, outputs, &error));
    EXPECT_EQ(error, ::Lang::tr("cmp_report_no_mesh_or_slices"));
    // The data is checked before the first file is opened, so a refused export leaves no empty PDF
    // behind.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

TEST(ScanReportExportTest, FailedOutputKeepsTheOneWrittenBefore)
{
    QTemporaryDir dir;
    ScanReportInput input;
    input.scanDate = QDate(2025, 6, 1);
    input.metrics = {reportfixtures::slicerRow(30, 440.0, 140.0, 133.0, 44000.0)};
    const QString written = dir.filePath(QStringLiteral("r.pdf"));
    // The folder "missing" is never created, so this output cannot be opened for writing.
    const QString unwritable = dir.filePath(QStringLiteral("missing/r_parent.pdf"));
    QString error;
    // The writable output comes first, so it already exists when the second one fails and has to
    // survive that failure.
    EXPECT_FALSE(writeSingleScanReportPdfs(exportPatient(), input,
        QList<ReportOutput> {{RLang::En, written, 0}, {RLang::It, unwritable, 1}}, &error));
    EXPECT_TRUE(QFileInfo(written).size() > 0);
    EXPECT_FALSE(QFileInfo::exists(unwritable));
    const QStringList lines = error.split(QLatin1Char('\n'));
    // Stops the test here on a wrong count, since both lines are indexed below.
    ASSERT_EQ(lines.size(), 2) << error.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("IT \u2014 ") + unwritable + QStringLiteral(": ")));
    // The translated suffix begins with its own line break, which split() removed, so it is put
    // back before comparing.
    EXPECT_EQ(QLatin1Char('\n') + lines[1], ::Lang::tr("cmp_pdf_written_suffix").arg(written));

    // Both failing: two lines and no written-files suffix.
    error.clear();
    EXPECT_FALSE(writeSingleScanReportPdfs(exportPatient(), input,
        QList<ReportOutput> {
            {RLang::Tr, unwritable, 0}, {RLang::En, dir.filePath(QStringLiteral("gone/x.pdf")), 1}},
        &error));
    // One line break means two lines, one for each failed output, in the order the outputs were
    // given.
    EXPECT_EQ(error.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(error.startsWith(QStringLiteral("TR \u2014 ")));
}

TEST(ScanReportExportTest, ScansToBothPdfs)
{
    if (popplerMissing())
        GTEST_SKIP() << "poppler-utils is not installed";
    QTemporaryDir dir;

    // A/B in English, given later scan first: the model puts them in date order.
    const ScanReportModel ab = buildAbReportModel(exportPatient(),
        exportScanInput(QDate(2025, 8, 20), 3.0, 4), exportScanInput(QDate(2025, 5, 2), 0.0, 3));
    ASSERT_TRUE(ab.isComparison);
    ASSERT_EQ(ab.previous.scanDate, QDate(2025, 5, 2));
    // Points into `ab`, which has to outlive the checks that use the row.
    const ScanReportSliceRow* cur = findSliceRow(ab.current, ab.currentSummaryLevel);
    ASSERT_NE(cur, nullptr);
    QString error;
    const QList<ReportOutput> abOutputs = reportOutputsFor(dir.filePath(QStringLiteral("ab.pdf")), RLang::En);
    ASSERT_TRUE(writeScanReportPdfs(ab, abOutputs, &error)) << error.toStdString();
    const QString clinician = pdfText(abOutputs[0].path);
    const QString parent = pdfText(abOutputs[1].path);
    EXPECT_TRUE(clinician.contains(QStringLiteral("Cranial Comparison Report")));
    EXPECT_TRUE(clinician.contains(QStringLiteral("Deniz Test")));
    // The expected text comes from the model's own summary row, so no CVAI is hard-coded here, and
    // the parents' report below must print the same figure.
    EXPECT_TRUE(clinician.contains(cvaiPercentText(RLang::En, cur)));
    // Checks the printed total against the pages really in the file: three form feeds, for
    // example, require "Page 1 / 3".
    EXPECT_TRUE(clinician.contains(QStringLiteral("Page 1 / %1").arg(pdfPages(clinician))));
    EXPECT_EQ(pdfPages(parent), 2);
    EXPECT_TRUE(parent.contains(QStringLiteral("Your Baby's Head Shape Report")));
    EXPECT_TRUE(parent.contains(cvaiPercentText(RLang::En, cur)));
    // A text key printed in place of its text would show up by one of these prefixes.
    for (const QString& text : {clinician, parent}) {
        EXPECT_FALSE(text.contains(QStringLiteral("csr_")));
        EXPECT_FALSE(text.contains(QStringLiteral("cpr_")));
        EXPECT_FALSE(text.contains(QStringLiteral("cri_")));
    }
    previewPages(abOutputs[0].path);
    previewPages(abOutputs[1].path);

    // One scan in Turkish, with a decimal comma.
    const ScanReportInput input = exportScanInput(QDate(2025, 8, 20), 3.0, 4);
    // This model serves only to learn the expected summary row; the export below starts again from
    // the scan input.
    const ScanReportModel singleModel = buildSingleScanReportModel(exportPatient(), input);
    const ScanReportSliceRow* summary = findSliceRow(singleModel.current, singleModel.currentSummaryLevel);
    ASSERT_NE(summary, nullptr);
    const QList<ReportOutput> single = reportOutputsFor(dir.filePath(QStringLiteral("tek.pdf")), RLang::Tr);
    ASSERT_TRUE(writeSingleScanReportPdfs(exportPatient(), input, single, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("tek_ebeveyn.pdf"))));
    const QString tr = pdfText(single[0].path);
    EXPECT_TRUE(tr.contains(QStringLiteral("Kraniyal Değerlendirme Raporu")));
    {
        // number() writes the separator in force, so the expected value needs a comma to match the
        // Turkish page. The braces limit the setting to this check.
        ortivex::measure::DecimalSeparatorScope comma(QStringLiteral(","));
        EXPECT_TRUE(tr.contains(ortivex::measure::number(summary->cvai, 1))) << tr.left(2000).toStdString();
    }
    EXPECT_TRUE(pdfText(single[1].path).contains(QStringLiteral("Bebeğinizin Baş Şekli Raporu")));
    previewPages(single[0].path);
    previewPages(single[1].path);
}
