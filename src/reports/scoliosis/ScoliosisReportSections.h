#pragma once

// Internal to the scoliosis clinical report: what one rendering shares with
// its sections, and the sections themselves in the order the document frame
// (ScoliosisReportDocument.cpp) calls them. Each section appends its markup
// to the one output text and reads only the context.
//
// Fixed wording comes from the report text table in the report language and
// is inserted as it stands; text from the patient record or the report data
// is escaped by the section that prints it. Numbers go through the report
// number locale that the frame holds for the rendering (ReportLocaleScope).
//
// Failure behaviour: no section fails; missing values print "—" and a
// section whose data are missing leaves itself out where its comment says so.
//
// Threading: called on the rendering thread only, within one rendering.

#include "reports/scoliosis/ScoliosisClinicalReport.h"

#include <QDate>
#include <QString>

namespace scoliosis {

/// Everything a section reads, set up once per rendering by the frame.
struct ReportContext {
    const ScoliosisReportRequest& request;
    const ScoliosisReportData& data; ///< the request's data, else defaultReportData()
    CranialPatientDemographics patient; ///< the record to print (anonymised when the setting asks)
    cranialreport::Lang language = cranialreport::Lang::Tr;
    QString timestamp; ///< "dd.MM.yyyy HH:mm" in the language's date format: header badge, footer
    QDate reportDate; ///< the evaluation date when valid, else today
    QString brandLogoUri; ///< data URI, empty when no logo could be built
    QString clinicLogoUri; ///< data URI, empty when none is set or the file is unreadable

    /// The report text of `key` in the report language (the key itself when missing).
    QString text(const char* key) const { return cranialreport::reportText(language, key); }
};

// First page (ScoliosisReportFirstPage.cpp). The frame wraps the two boxes
// in the top row.
void appendPatientBox(QString& out, const ReportContext& ctx);
void appendOverallResultBox(QString& out, const ReportContext& ctx);
void appendMeasureCards(QString& out, const ReportContext& ctx);
void appendThreePlaneTable(QString& out, const ReportContext& ctx);
void appendClassificationSection(QString& out, const ReportContext& ctx);

// Views page (ScoliosisReportViews.cpp): views, pressure legend, coronal and
// apex section charts, the unrolled trunk map.
void appendViewsPage(QString& out, const ReportContext& ctx);

// Brace design page (ScoliosisReportBrace.cpp): opens the page, then pads,
// trim line and straps, manufacturing and personalisation.
void appendBraceDesignSection(QString& out, const ReportContext& ctx);

// Brace metrics and follow-up (ScoliosisReportMetrics.cpp). The frame calls
// appendFollowUpSection only when the data hold at least one visit.
void appendBraceMetricsSection(QString& out, const ReportContext& ctx);
void appendFollowUpSection(QString& out, const ReportContext& ctx);

// Manufacturing plan and design process (ScoliosisReportPlan.cpp). The frame
// calls appendManufacturingPlanSection only when the design is valid;
// appendDesignChecksSection closes the brace design page.
void appendManufacturingPlanSection(QString& out, const ReportContext& ctx);
void appendDesignStepsSection(QString& out, const ReportContext& ctx);
void appendDesignChecksSection(QString& out, const ReportContext& ctx);

// Guide page with the footer (ScoliosisReportGuide.cpp).
void appendGuidePage(QString& out, const ReportContext& ctx);

} // namespace scoliosis
