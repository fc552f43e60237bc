#pragma once

// The fixed clinical wording of the cranial reports: the measurement guide
// (eleven metrics with definition, reference values and clinical meaning),
// the cephalic-index and CHOA band legends, the interpretation of the four
// quadrant volumes of a slab and the assessment notes of the single-scan
// verdict box. Numbers use the decimal point of the report language. No
// state; pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cranialreport {

/// One row of the measurement guide.
struct MetricGlossaryEntry {
    QString abbreviation;
    QString name; ///< with its unit
    QString definition;
    QString reference;
    QString clinicalMeaning;
};

/// What the four quadrant volumes of a slab say (Q1 front-right, Q2
/// front-left, Q3 back-left, Q4 back-right). Default = nothing interpreted.
struct QuadrantInterpretation {
    QString lowestQuadrant; ///< translated name; empty without data
    QString highestQuadrant;
    QString pattern; ///< one-line headline
    QString patternText; ///< paragraph with <b> emphasis
    int lowestIndex = -1; ///< 0..3 for Q1..Q4; -1 without data
    double diagonalBalancePercent = 0.0; ///< 100 = each quadrant equals its opposite
    double frontSidePercent = 0.0; ///< positive: right (Q1) larger
    double backSidePercent = 0.0; ///< positive: right (Q4) larger
    double diagonalAxisPercent = 0.0; ///< positive: the Q1+Q3 axis is the smaller
};

/// The eleven entries, AP first, FA30 last.
QList<MetricGlossaryEntry> metricGlossary(Lang language);

/// "75%–85% normal; …" with the class limits of classifyCephalicIndex.
QString cephalicIndexBandsText(Lang language);

/// "CHOA: <3.5% normal · …" with the class limits of classifyCvai.
QString choaLevelsText(Lang language);

/// Interprets the four volumes (any one unit; only ratios are used).
QuadrantInterpretation interpretQuadrants(Lang language, double q1, double q2, double q3, double q4);

/// "balanced (diff 2.0%)" below 5 %, else which side is how much lower.
QString sideBalanceText(Lang language, double percent);

/// The verdict notes of a summary slice (HTML fragments with <b>), in display
/// order; without a summary row the single "not enough data" note. A negative
/// CVAI or CVA is not computable; a circumference of 0 is not measured.
QStringList assessmentNotes(bool hasSummaryRow, int levelMm, const QString& levelName, Lang language,
    double cephalicIndex, double cvai, double cvaMm, double circumferenceMm);

} // namespace cranialreport
