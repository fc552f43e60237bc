#pragma once

// The follow-up report's words: the summary paragraphs and the six numbered
// narrative sections, written from the classified changes of the four cranial
// metrics, the plausibility and mirror warnings, ages and the treatment
// context. Sentences carry their own <b> tags; every text typed by a user
// (the treatment label) is escaped before it goes in. Turkish sentences give
// "from" and "to" as case suffixes on the numbers.
//
// Both text operations write numbers with the report language's decimal point
// (a separator scope of their own). Pure apart from the report texts; they run
// on the thread that builds the report.

#include "reports/common/ReportText.h"
#include "reports/longitudinal/MetricDelta.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace cranialreport {

struct FollowUpNarrativeInput {
    int scanCount = 0;
    QString followUpText; ///< intervalText of the first and last scan
    bool testRetest = false; ///< baseline and current taken the same day
    bool deltasAllowed = true; ///< a baseline and a distinct current scan exist
    bool suppressStable = false; ///< the pair failed the plausibility check
    MetricDelta cvai;
    MetricDelta cva = defaultDelta(1);
    MetricDelta ci = defaultDelta(2);
    MetricDelta circumference = defaultDelta(3);
    QString cvaiClassFrom;
    QString cvaiClassTo;
    QString ciClassTo;
    QString mirrorWarning;
    QString plausibilityWarning;
    QString deltaBasisWarning; ///< why no change can be stated
    QString baselineAgeText;
    QString currentAgeText;
    int pairDays = -1;
    double baselineOfcPercentile = 0.0;
    bool hasBaselineOfcPercentile = false;
    double currentOfcPercentile = 0.0;
    bool hasCurrentOfcPercentile = false;
    QString baselineSideText;
    QString currentSideText;
    QString quadrantPatternText;
    QString treatmentText; ///< as typed; escaped where it is printed
    double baselineAgeMonths = -1.0;
    double currentAgeMonths = -1.0;
    int sex = -1;

    static MetricDelta defaultDelta(int kind)
    {
        MetricDelta d;
        d.kind = kind;
        return d;
    }
};

struct NarrativeSection {
    QString heading;
    QStringList sentences;
};

/// The summary paragraphs: opening, warnings, CVAI, CVA, CI, circumference.
QStringList followUpSummaryText(const FollowUpNarrativeInput& input, Lang language);

/// Always six sections: summary, asymmetry, head shape, growth, regional
/// pattern, decision framework.
QList<NarrativeSection> buildNarrativeSections(const FollowUpNarrativeInput& input, Lang language);

/// Turkish ablative and dative suffixes of a number as written ("7,2" ->
/// "'den", "'ye"); "'dan", "'a" for anything that does not end in a digit.
QPair<QString, QString> turkishNumberSuffixes(const QString& numberText);
QString withAblativeSuffix(const QString& numberText);
QString withDativeSuffix(const QString& numberText);

} // namespace cranialreport
