/*
 * Turns export requests of one or two scans into a report model and checks what becomes of it: a
 * confirm callback may stop the run, and a writer callback gets the model with the list of
 * outputs. FakeWriter takes the writer's place and records its arguments, so no file is touched.
 * The refusal test shares one writer among its four runs, and the call count shows that the first
 * three end before reaching it.
 */
#include "app/CranialReportExport.h"

#include "reports/cranial/ScanReportExport.h"
#include "scene/Lang.h"

#include <gtest/gtest.h>

using application::CranialReportExportRequest;
using application::runCranialReportExport;

namespace {

// A scan without a mesh: its one slicer row, at the height given by level in millimetres, is
// enough for the export to accept it. The other measurements are fixed.
cranialreport::ScanReportInput reportScan(const QDate& date, int level)
{
    cranialreport::ScanReportInput input;
    input.scanDate = date;
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.apChordMm = 150.0;
    row.mlChordMm = 125.0;
    row.diagonal1Mm = 146.0;
    row.diagonal2Mm = 138.0;
    row.hullPerimeterMm = 440.0;
    input.metrics = {row};
    return input;
}

/// Records what the export hands to the PDF writer and answers as told.
struct FakeWriter {
    int calls = 0;
    bool comparison = false;
    QDate previousDate;
    QList<cranialreport::ReportOutput> outputs;
    bool answer = true;

    // Captures this, so the FakeWriter has to outlive the function it returns.
    application::ScanReportPdfWriter function()
    {
        return [this](const cranialreport::ScanReportModel& model,
                   const QList<cranialreport::ReportOutput>& out, QString* error) {
            ++calls;
            comparison = model.isComparison;
            previousDate = model.previous.scanDate;
            outputs = out;
            if (!answer && error)
                *error = QStringLiteral("EN \u2014 /r/a_parent.pdf: disk full");
            return answer;
        };
    }
};

} // namespace

TEST(CranialReportExportTest, OneOrTwoScansGoToBothOutputs)
{
    FakeWriter writer;
    CranialReportExportRequest request;
    request.path = QStringLiteral("/r/a.pdf");
    request.language = cranialreport::Lang::En;
    request.scans = {reportScan(QDate(2025, 6, 1), 40)};
    auto result = runCranialReportExport(request, {}, writer.function());
    EXPECT_TRUE(result.ok);
    EXPECT_FALSE(writer.comparison);
    // The second path is derived from the first: the language's suffix goes before the extension,
    // _parent for English and _genitore for Italian.
    EXPECT_EQ(result.files, (QStringList {"/r/a.pdf", "/r/a_parent.pdf"}));
    ASSERT_EQ(writer.outputs.size(), 2);
    EXPECT_EQ(writer.outputs[1].kind, 1);

    // Two scans in any order: the earlier one is the previous scan.
    request.scans = {reportScan(QDate(2025, 8, 1), 40), reportScan(QDate(2025, 5, 1), 40)};
    request.language = cranialreport::Lang::It;
    result = runCranialReportExport(request, {}, writer.function());
    EXPECT_TRUE(result.ok);
    EXPECT_TRUE(writer.comparison);
    EXPECT_EQ(writer.previousDate, QDate(2025, 5, 1));
    EXPECT_EQ(result.files.value(1), QStringLiteral("/r/a_genitore.pdf"));
}

TEST(CranialReportExportTest, RefusalsStopBeforeWriting)
{
    FakeWriter writer;
    CranialReportExportRequest request;
    request.scans = {reportScan(QDate(2025, 6, 1), 40)};
    // A path of blanks counts as no path.
    request.path = QStringLiteral("  ");
    auto result = runCranialReportExport(request, {}, writer.function());
    EXPECT_EQ(result.error, Lang::tr("cmp_report_no_output_path"));

    request.path = QStringLiteral("/r/a.pdf");
    // The first scan is still valid, so one empty scan is enough to refuse the whole request.
    request.scans.append(cranialreport::ScanReportInput {}); // neither mesh nor slicer rows
    result = runCranialReportExport(request, {}, writer.function());
    EXPECT_EQ(result.error, Lang::tr("cmp_report_no_mesh_or_slices"));

    request.scans.removeLast();
    bool asked = false;
    result = runCranialReportExport(
        request,
        [&asked](const cranialreport::ScanReportModel& model) {
            // Turns true if the callback is reached with a single-scan model; returning false then
            // cancels the run.
            asked = !model.isComparison;
            return false;
        },
        writer.function());
    EXPECT_TRUE(asked);
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(writer.calls, 0);

    // A failing writer: its message comes back and no file is claimed.
    writer.answer = false;
    result = runCranialReportExport(request, {}, writer.function());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.files.isEmpty());
    EXPECT_EQ(result.error, QStringLiteral("EN \u2014 /r/a_parent.pdf: disk full"));
}
