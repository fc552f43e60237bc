#pragma once

// Chart cards of the clinician and follow-up reports: a titled HTML block with
// an inline SVG line chart (a metric over scans or over slice levels, with an
// optional normal band, noise band and highlight line) or a grouped bar chart,
// and a legend. Canvas 600 x 310, plot x 66-584, y 18-246. Titles and series
// names are inserted verbatim (callers escape what needs it); shown numbers
// use the separator in force. Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace cranialreport::internal {

/// One plotted series; a non-finite value means no value at that position.
struct ChartSeries {
    QString name; ///< legend text, verbatim
    QString color; ///< CSS colour
    QList<double> values;
};

/// The SVG start tag and the rotated y-axis title.
QString chartSvgOpen(const QString& yAxisTitle);

/// Plot border, the five grid lines with their labels (ymin at the bottom) and the x-axis title.
QString chartPlotFrame(const QString& xAxisTitle, double ymin, double ymax);

/// A line chart card. `normalRange` is "lo,hi" in C notation or empty;
/// `highlightX` < 0 draws no marker; `minSpan` <= 0 sets no minimum y span;
/// the noise band baseline ± noiseHalfWidth shows when baseline is a number
/// and the half width is positive. Empty-state card without xs or series, or
/// without any finite value.
QString lineChartCard(const QString& title, const QString& subtitle, const QString& yAxisTitle,
    const QString& xAxisTitle, const QList<double>& xs, const QList<ChartSeries>& series, Lang language,
    const QString& normalRange, const QString& highlightLabel, bool xIsLevel, double padFraction,
    double highlightX, double minSpan, double noiseHalfWidth, double baseline);

/// A grouped bar chart card, one group per category ("\n" breaks a label);
/// only finite positive values get a bar.
QString barChartCard(const QString& title, const QString& subtitle, const QString& yAxisTitle,
    const QStringList& categories, const QList<ChartSeries>& series, Lang language);

} // namespace cranialreport::internal
