#pragma once

// Hand-made report models for the report body, document and summary tests:
// rows with chosen CVAI, cephalic index, CVA and circumference, so a case
// states the clinical values it is about instead of a mesh that yields them.

#include "reports/common/ReportText.h"
#include "reports/cranial/ScanReportModel.h"

#include <QDate>
#include <QImage>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cmath>

namespace reportfixtures {

/// The English report text of `key`.
inline QString en(const char* key)
{
    return cranialreport::reportText(cranialreport::Lang::En, key);
}

/// The captured group 1 of every match of `pattern` in `text`, in order.
inline QStringList capturesOf(const QString& text, const QString& pattern)
{
    QStringList found;
    const QRegularExpression re(pattern);
    for (auto it = re.globalMatch(text); it.hasNext();)
        found << it.next().captured(1);
    return found;
}

/// One head slicer row: AP 150 mm, slab 200 cm³ split into three quadrants
/// of 52, 50 and 50 cm³ and `q4` (mm³).
inline HeadSlicerSliceRow slicerRow(
    int level, double circumference, double d1, double d2, double q4, double mlWidth = 128.0)
{
    HeadSlicerSliceRow row;
    row.roundedHeightMm = level;
    row.apChordMm = 150.0;
    row.mlChordMm = mlWidth;
    row.diagonal1Mm = d1;
    row.diagonal2Mm = d2;
    row.hullPerimeterMm = circumference;
    row.slabVolumeMm3 = 200000.0;
    row.q1VolumeMm3 = 52000.0;
    row.q2VolumeMm3 = 50000.0;
    row.q3VolumeMm3 = 50000.0;
    row.q4VolumeMm3 = q4;
    return row;
}

/// A row at `level` with the given indices. Without a `cva` (NaN) it follows
/// from the CVAI on a shorter diagonal of 130 mm; the longer diagonal is the
/// shorter plus the CVA.
inline cranialreport::ScanReportSliceRow row(int level, double cvai, double cephalicIndex = 80.0,
    double cva = std::nan(""), double circumference = 440.0)
{
    cranialreport::ScanReportSliceRow r;
    r.level = level;
    r.circumference = circumference;
    r.apLength = 140.0;
    r.mlWidth = 140.0 * cephalicIndex / 100.0;
    r.cephalicIndex = cephalicIndex;
    r.cvai = cvai;
    r.diagonal2 = 130.0;
    r.cva = !std::isnan(cva) ? cva : (cvai >= 0 ? cvai * r.diagonal2 / 100.0 : -1.0);
    r.diagonal1 = r.cva >= 0 ? r.diagonal2 + r.cva : 0.0;
    // A small outline so the figures have something to draw.
    for (int i = 0; i < 36; ++i) {
        const double a = i * 2.0 * 3.14159265358979 / 36;
        r.contour.emplace_back(r.mlWidth / 2 * std::cos(a), r.apLength / 2 * std::sin(a));
    }
    return r;
}

inline cranialreport::ScanReportSliceRow withQuadrants(cranialreport::ScanReportSliceRow r, int slabFrom,
    double q1 = 50000, double q2 = 50000, double q3 = 50000, double q4 = 44000)
{
    r.hasQuadrants = true;
    r.slabFromLevel = slabFrom;
    r.q1 = q1;
    r.q2 = q2;
    r.q3 = q3;
    r.q4 = q4;
    r.slabVolume = q1 + q2 + q3 + q4;
    return r;
}

/// A single-scan model with one summary row at `level`.
inline cranialreport::ScanReportModel singleModel(const cranialreport::ScanReportSliceRow& summary)
{
    cranialreport::ScanReportModel m;
    m.patient.fullName = QStringLiteral("Ada Test");
    m.patient.birthDate = QDate(2025, 1, 10);
    m.current.scanDate = QDate(2025, 6, 10);
    m.current.ageMonths = 5.0;
    m.current.headHeightMm = 120.0;
    m.current.slices = {summary};
    m.currentSummaryLevel = summary.level;
    m.levels = {summary.level};
    return m;
}

/// An A/B model with both summary rows at level 40, scans 90 days apart.
inline cranialreport::ScanReportModel abModel(double previousCvai, double currentCvai)
{
    cranialreport::ScanReportModel m;
    m.isComparison = true;
    m.patient.fullName = QStringLiteral("Ada Test");
    m.patient.birthDate = QDate(2025, 1, 10);
    m.previous.scanDate = QDate(2025, 3, 10);
    m.current.scanDate = QDate(2025, 6, 8);
    m.previous.ageMonths = 2.0;
    m.current.ageMonths = 4.9;
    m.previous.headHeightMm = 115.0;
    m.current.headHeightMm = 120.0;
    m.previous.slices = {row(40, previousCvai)};
    m.current.slices = {row(40, currentCvai)};
    m.previousSummaryLevel = 40;
    m.currentSummaryLevel = 40;
    m.levels = {40};
    m.intervalDays = 90;
    return m;
}

/// A plain picture standing in for a rendered view or a photograph.
inline QImage picture()
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace reportfixtures
