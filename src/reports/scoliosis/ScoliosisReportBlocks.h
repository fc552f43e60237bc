#pragma once

// The building blocks of the scoliosis clinical report: clinical grades with
// their colours, the number formats, the small HTML fragments (chips, metric
// rows, curve values, criterion chips, view tiles), the coronal spine chart
// as inline SVG, the path data of the apex section chart and the default
// report data the renderer falls back on.
//
// Fixed wording comes from the report text table (keys "sco_") in the report
// language; text taken from the record (captions, names) is escaped where a
// block says so. Numbers go through the calling thread's report number
// locale in fixed notation; lengths are stored in mm and printed in the
// user's length unit. Chart coordinates are never localised (one decimal,
// '.' as separator), so the SVG stays valid in every language.
//
// Failure behaviour: none of these fails. A spine line of fewer than four
// points or without height gives an empty chart, a missing view picture a
// labelled placeholder tile, an empty contour empty path data.
//
// Threading: re-entrant. The only shared state is the per-thread report
// number locale and the default report data, built once under the static
// initialisation guard and read-only afterwards.

#include "reports/common/ReportNumberLocaleScope.h"
#include "reports/common/ReportText.h"
#include "tools/scoliosis/ScoliosisReportData.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <array>
#include <string>
#include <vector>

namespace scoliosis {

/// A graded value as the report colours it.
struct ClinicalGrade {
    QString text; ///< report text of the grade
    QString colour; ///< "#rrggbb"
    QString cssClass; ///< "ok", "warn" or "bad"
};

/// The calling thread's report number locale: every number of a report goes
/// through it in fixed notation. The C locale until a report sets it.
QLocale& reportNumberLocale();

/// Holds the report language's number locale and decimal separator on the
/// constructing thread for one rendering and restores both when it ends,
/// also when the rendering is left by an exception. Must end on the same thread.
class ReportLocaleScope : public cranialreport::ReportNumberLocaleScope {
public:
    explicit ReportLocaleScope(cranialreport::Lang language);
};

/// Grade of a Cobb angle in degrees: below 10 subthreshold, below 25 mild
/// (both green), below 40 moderate (amber), below 50 severe, else very
/// severe (both red).
ClinicalGrade cobbGrade(cranialreport::Lang language, double cobbDeg);

/// Grade of the coronal balance, the lateral C7-S1 offset in mm: balanced
/// (green) up to 20 mm either side, decompensated (amber) beyond. The text
/// names the limit in the display unit (20 mm, 0.79 in).
ClinicalGrade balanceGrade(cranialreport::Lang language, double offsetMm);

/// A chart coordinate: one decimal, '.' as separator in every language.
QString chartCoordinate(double value);
/// The value in fixed notation with `decimals` decimals (angles: one).
QString decimalText(double value, int decimals = 1);
/// A length stored in mm in the display unit with the display decimals of
/// `decimals` (at least two in inches), number only: "12.5", "0.49".
QString lengthNumber(double mm, int decimals);
/// A length stored in mm in the display unit with the display decimals of 1
/// (two in inches), a blank and the unit suffix: "12.5 mm".
QString lengthText(double mm);
/// The same with the display decimals of 0: "13 mm", "0.49 in".
QString wholeLengthText(double mm);
/// "+" for a positive value (nothing for zero), the locale's minus sign for
/// a negative one, then the value with one decimal: "+3.2", "0.0", "-1.5".
QString signedNumber(double value);
/// "x × y × z unit" of a size in mm, each length with the display decimals of 0.
QString dimensionsText(const Vec3& sizeMm);
/// UTF-8 text of the record, HTML-escaped.
QString escapedText(const std::string& utf8);

/// Name of a shell material: "PP", "PE", "PA12", "PA11", "PETG"; "—" for any other value.
QString shellMaterialName(ShellMaterial material);
/// Name of a shell method: the report's "Thermoforming", "SLS", "MJF", the
/// report's "FFF printing"; "—" for any other value.
QString shellMethodName(ShellMethod method, cranialreport::Lang language);

/// The report text key of a catalogue pad's name: "sco_pad_" and the rest of
/// a name that begins with "scp_pad_" (the interface's catalogue keys), else empty.
QByteArray reportPadKey(const std::string& padName);

/// "<span class="chip" style="background:colour">text</span>"; both inserted unchanged.
QString chipHtml(const QString& colour, const QString& text);
/// One row of the metrics table: name, value, reference and the grade's chip.
/// The texts are inserted unchanged (callers escape what needs escaping).
QString metricRow(
    const QString& name, const QString& value, const QString& reference, const ClinicalGrade& grade);
/// A two-cell row of a key-value table: the bold label and the value, both inserted unchanged.
QString keyValueRow(const QString& label, const QString& value);
/// The value cell of a curve: "—" when it was not found, else its Cobb angle,
/// its end and apex levels and convex side, with the source badge (surface or
/// X-ray) and, for a radiograph value, the surface value it replaced when above 0.
QString curveValueHtml(const Curve& curve, cranialreport::Lang language);
/// An SRS criterion chip: 1 met (green), 2 not met (red), anything else unknown (grey).
QString criterionChip(int state, cranialreport::Lang language);
/// One view tile of the report's picture with id `name` (the first one that
/// has it): the picture, or a "View not available" placeholder when there is
/// none; labelled with its escaped caption, else with the text of `fallbackKey`.
QString viewImageHtml(const ScoliosisReportData& data, cranialreport::Lang language, const std::string& name,
    const char* fallbackKey);

/// The coronal spine chart (250 x 330 SVG, x lateral against height z) of
/// C7, the thoracic and lumbar level points and S1: the CSVL through S1, the
/// C7 plumb line, the spinal line with its points and level names, and the
/// apex markers of the main thoracic and thoracolumbar curves that were
/// found, each on the chart point whose index is the curve's apex level.
/// Empty with fewer than four points or no height range.
QString spineChartSvg(const TorsoLandmarks& spine, const CurveSummary& curves, cranialreport::Lang language);

/// How a section contour maps into the apex section chart:
/// X = (x - minX) * scale + xOffset, Y = (maxY - y) * scale + yOffset.
struct SectionPathTransform {
    double xOffset = 0.0;
    double minX = 0.0;
    double scale = 1.0;
    double yOffset = 0.0;
    double maxY = 0.0;
};

/// SVG path data of a contour: a move to the first point and a line to each
/// following one, one decimal, unlocalised ("M1.0 2.0 L3.0 4.0"). Empty for no points.
QString sectionPathData(const SectionPathTransform& t, const std::vector<std::array<double, 2>>& points);

/// The record the renderer prints when it is given none: the report data
/// type's defaults (not ready, no curves, the default brace design). Built on
/// first use, lives until program exit.
const ScoliosisReportData& defaultReportData();

} // namespace scoliosis
