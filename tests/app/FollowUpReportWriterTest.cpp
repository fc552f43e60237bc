// The comparison workspace's follow-up report through the writer the program
// installs: the workspace's scan records become the report's snapshot, and a
// series of fixture heads prints as a PDF.

#include "app/FollowUpReportWriter.h"
#include "app/CompareWorkspaceSetup.h"

#include "compare/FollowUpReportExport.h"
#include "reports/common/ReportText.h"
#include "reports/scoliosis/ReportPrintTestSupport.h"
#include "scene/Lang.h"
#include "support/FollowUpHeadSeries.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using ReportLang = cranialreport::Lang;

/// The fixture series as the workspace would hand it over: every scan in a panel, local rows.
FollowUpReportRequest fixtureRequest(int scans, const QString& path)
{
    const CranialLongitudinalReportSnapshot series
        = testsupport::followUpHeadSeries({.scans = scans, .trianglesPerHead = 4000, .withViews = false});
    FollowUpReportRequest request;
    request.patient = testsupport::followUpPatient();
    request.outputPath = path;
    request.includeAutoSummary = true;
    for (int i = 0; i < series.scans.size(); ++i) {
        const CranialLongitudinalReportScan& s = series.scans.at(i);
        FollowUpReportScan scan;
        scan.key = QStringLiteral("local:/scans/head%1.ply").arg(i + 1);
        scan.label = QStringLiteral("head%1.ply").arg(i + 1);
        scan.timePoint = QStringLiteral("T%1").arg(i + 1);
        scan.scanDate = s.scanDate;
        scan.dateOrigin = 0;
        scan.baseline = i == 0;
        scan.panelIndex = i;
        scan.mesh = s.mesh;
        scan.vertexCount = s.mesh ? int(s.mesh->GetNumberOfPoints()) : 0;
        scan.alignmentOrigin = 3;
        request.scans.append(scan);
    }
    return request;
}

} // namespace

TEST(FollowUpReportWriter, SnapshotCarriesTheWorkspaceRecords)
{
    FollowUpReportRequest request;
    request.patient.birthDate = QDate(2025, 1, 2);
    request.baselineIndex = 1;
    FollowUpReportScan cloud;
    cloud.key = cloud.cloudKey = QStringLiteral("9f1c");
    cloud.timePoint = QStringLiteral("T2"); // the first series entry is not loaded
    cloud.scanDate = QDate(2025, 5, 2);
    cloud.dateOrigin = 0;
    cloud.sliceSource = 2;
    cloud.imagesSource = 2;
    cloud.alignmentOrigin = 1;
    cloud.panelIndex = 2;
    cloud.asymmetry = ScanAsymmetry {150.0, 141.0, 9.0, 6.38};
    cloud.volume = headanalysis::MeshVolumeMetrics {};
    FollowUpReportScan local;
    local.key = QStringLiteral("local:/scans/undated.stl");
    local.timePoint = QStringLiteral("T3");
    local.sliceSource = 1;
    local.imagesSource = 1;
    local.alignmentOrigin = 2;
    local.baseline = true;
    local.anthropometry = ScanAnthropometry {150.0, 120.0, 440.0, 80.0};
    request.scans = {cloud, local};

    const CranialLongitudinalReportSnapshot snapshot = application::followUpSnapshot(request, ReportLang::En);
    ASSERT_EQ(snapshot.scans.size(), 2);
    EXPECT_EQ(snapshot.baselineIndex, 1);
    const CranialLongitudinalReportScan& a = snapshot.scans.at(0);
    const CranialLongitudinalReportScan& b = snapshot.scans.at(1);
    EXPECT_EQ(a.label, QStringLiteral("T2"));
    EXPECT_EQ(a.uuid, QStringLiteral("9f1c"));
    EXPECT_NEAR(a.ageMonths, 120.0 / 30.4375, 1e-9);
    EXPECT_EQ(a.dataSourceLabel, cranialreport::reportText(ReportLang::En, "clr_cloud"));
    EXPECT_EQ(a.panelLabel, QStringLiteral("Scan 3"));
    EXPECT_TRUE(a.frankfurtAligned);
    EXPECT_EQ(a.alignmentMethod, QStringLiteral("frankfurt-history"));
    EXPECT_TRUE(a.asymmetry.valid);
    EXPECT_DOUBLE_EQ(a.asymmetry.cvaMm, 9.0);
    EXPECT_FALSE(a.anthropometry.valid);
    EXPECT_TRUE(a.volume.computed);
    EXPECT_FALSE(a.volume.valid) << "a computation that found nothing stays invalid";
    EXPECT_FALSE(a.sliceRowsLocal || a.viewsLocal);

    EXPECT_TRUE(b.uuid.isEmpty()) << "a local scan has no cloud identity";
    EXPECT_EQ(b.dateSource, 4);
    EXPECT_DOUBLE_EQ(b.ageMonths, -1.0);
    EXPECT_TRUE(b.isReference);
    EXPECT_TRUE(b.panelLabel.isEmpty());
    EXPECT_EQ(b.dataSourceLabel, cranialreport::reportText(ReportLang::En, "clr_local_calc"));
    EXPECT_FALSE(b.frankfurtAligned);
    EXPECT_EQ(b.alignmentMethod, QStringLiteral("pca-only"));
    EXPECT_TRUE(b.sliceRowsLocal && b.viewsLocal);
    EXPECT_TRUE(b.anthropometry.valid);
    EXPECT_DOUBLE_EQ(b.anthropometry.cephalicIndex, 80.0);
    EXPECT_FALSE(b.asymmetry.valid);

    // The texts the report prints exist in every report language.
    for (ReportLang lang : {ReportLang::Tr, ReportLang::En, ReportLang::It}) {
        for (const char* key :
            {"clr_local_tools", "clr_panel_current_scan", "clr_panel_previous_scan", "clr_panel_nth_scan"})
            EXPECT_NE(cranialreport::reportText(lang, key), QString::fromLatin1(key)) << key;
    }
}

TEST(FollowUpReportWriter, TheInstalledWriterPrintsTheSeriesAndRefusesASingleScan)
{
    scoliosis::print_support::preparePrinter();
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("follow_up.pdf"));
    EXPECT_FALSE(writeFollowUpReport(fixtureRequest(2, pdf)).ok) << "nothing is installed yet";

    application::installCompareWorkspace();
    const FollowUpReportResult one = writeFollowUpReport(fixtureRequest(1, pdf));
    EXPECT_FALSE(one.ok);
    EXPECT_FALSE(one.error.isEmpty());
    EXPECT_FALSE(QFile::exists(pdf));

    const FollowUpReportResult two = writeFollowUpReport(fixtureRequest(2, pdf));
    application::removeCompareWorkspace();
    ASSERT_TRUE(two.ok) << two.error.toStdString();
    EXPECT_TRUE(two.error.isEmpty());
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF-"));
    EXPECT_GT(file.size(), 10000);

    const FollowUpReportResult removed = writeFollowUpReport(fixtureRequest(2, pdf));
    EXPECT_FALSE(removed.ok);
    EXPECT_EQ(removed.error, Lang::tr("cmp_report_unavailable"));
}
