/*
 * Builds the input that the report tests start from: a helmet state ready for manufacturing,
 * filled with fixed measurements, patient data and drawn pictures. The ready state comes from the
 * shared helmet states, the two measured heads are laid over it, and the remaining fields are set
 * last. Many tests compare printed text with these numbers, so a changed value here usually means
 * changed expectations there.
 */
#pragma once

#include "reports/helmet/HelmetClinicalReport.h"
#include "support/HelmetStates.h"

#include <QColor>
#include <QImage>
#include <QPainter>

namespace testsupport {

/// A picture of a head-like ellipse on a light background.
inline QImage reportViewPicture(const QColor& colour)
{
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(QColor("#f1f5f9"));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(colour);
    painter.setPen(Qt::NoPen);
    // The ellipse leaves a margin on each side of the 320 × 240 picture: it covers 90 to 230
    // across and 40 to 210 down.
    painter.drawEllipse(QRectF(90, 40, 140, 170));
    return image;
}

/// A plagiocephalic head (CVAI 7.2, CI 88.1) with a milder target, as the
/// cranial step measures them.
inline void setMeasuredHeads(HelmetSessionState& s)
{
    // Stores the figures as given and computes none of them, so related arguments have to be kept
    // in step by hand.
    const auto head = [](double cvai, double cva, double diag1, double diag2, double ci, double length,
                          double width, double circumference, std::int32_t ciClass) {
        CranialShapeAssessment a;
        a.cvaiPct = cvai;
        a.diagonalDifferenceMm = cva;
        a.diagonal1Mm = diag1;
        a.diagonal2Mm = diag2;
        a.ciPct = ci;
        a.lengthMm = length;
        a.widthMm = width;
        a.circumferenceMm = circumference;
        a.ciClass = ciClass;
        a.valid = true;
        return a;
    };
    // The figures agree with each other: 140.2 - 130.8 = 9.4 mm, 9.4 / 130.8 = 7.2% and 132.4 /
    // 150.3 = 88.1%. The target follows the same pattern with 4.3 mm, 3.1% and 85.6%.
    s.scanAssessment = head(7.2, 9.4, 140.2, 130.8, 88.1, 150.3, 132.4, 441.7, 1);
    s.scanAssessment.ears.valid = true;
    s.scanAssessment.ears.dy = -4.2;
    s.scanAssessment.ears.apOffsetMm = 4.2;
    s.targetAssessment = head(3.1, 4.3, 141.0, 136.7, 85.6, 154.0, 131.8, 452.9, 2);
}

/// A finding of the fit validation.
inline helmet::validation::FitFinding fitFinding(
    std::int32_t severity, const char* code, const char* message = "")
{
    // The report tests use severity 1 for a warning and 2 for a blocking finding.
    helmet::validation::FitFinding finding;
    finding.severity = severity;
    finding.code = code;
    finding.message = message;
    return finding;
}

/// A design ready for manufacturing on the rail path, fully measured, with a
/// patient record, five model views (one capture failed) and four clearance views.
inline helmet::report::ClinicalReportInput readyReportInput()
{
    helmet::report::ClinicalReportInput input;
    HelmetSessionState& s = input.design;
    // This assignment replaces the whole state, so it has to stay ahead of the settings that
    // follow.
    s = railReadyHelmetState();
    setMeasuredHeads(s);
    s.targetVia = "GrowthShell";
    s.shell.minWallMm = 3.42;
    s.shell.minClearanceMm = 0.5;
    s.rail.openEdgeLoops = 0;
    s.rail.smallPartsCount = 1;
    s.rail.lockCount = 2;
    s.rail.triangleCount = 1234567;
    s.rail.extentX = 182.4;
    s.rail.extentY = 151.0;
    s.rail.extentZ = 118.6;
    s.rail.enclosedVolumeCc = 185.4;
    s.fit.medianClearanceMm = 3.2;
    // Replaces the list, so the ready design has exactly one finding, and a mere warning leaves it
    // ready.
    s.fit.findings = {fitFinding(1, "LOOSE_HOLD", "Tutma gevşek")};
    s.sutureConfirmedBy = "Dr. Selin Aksoy";
    s.synostosis.screened = true;
    // The markup characters are there on purpose: the report has to escape them.
    s.approverName = "Orthotist Kerem <Demir> & Co";
    s.approvedAt = "2026-12-17T14:05:00";
    s.approvalNote = "Check the left occipital relief at the first visit.";
    s.revision = 14;
    // Lower than the current revision 14, so the ready design counts as changed since its last
    // export.
    s.exportedRevision = 12;

    input.patient.fullName = QStringLiteral("Deniz Yılmaz");
    input.patient.birthDate = QDate(2026, 3, 1);
    input.patient.evalDate = QDate(2026, 9, 15);
    input.patient.gender = QStringLiteral("Female");
    input.patient.doctorName = QStringLiteral("Dr. Selin Aksoy");
    input.patient.diagnosis = QStringLiteral("Positional plagiocephaly, right occipital");
    input.operatorName = QStringLiteral("Kerem Demir");
    input.appVersion = QStringLiteral("3.4.1");
    input.lang = cranialreport::Lang::En;
    const QColor model("#0f766e");
    for (const char* name : {"front", "left", "back", "right", "top"})
        input.views.push_back({name, reportViewPicture(model)});
    // Index 3 is "right" in the list above. A null image stands for a failed capture, while its
    // name stays for the label.
    input.views[3].image = QImage();
    const QColor heat[] = {QColor("#4dbd5c"), QColor("#4094db"), QColor("#fab32e"), QColor("#2945ad")};
    const char* heatNames[] = {"front", "right", "back", "left"};
    for (int i = 0; i < 4; ++i)
        input.heatmapViews.push_back({heatNames[i], reportViewPicture(heat[i])});
    return input;
}

} // namespace testsupport
