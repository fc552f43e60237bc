#pragma once

// Small HTML pieces beside the clinician report's figures: the legend of the
// previous/current contour overlay, the legend of the measurement lines of a
// slice contour (colours shared with the contour figure's guides), the list of
// clinical photographs of one or two scans and the grid they are printed in.
// Pure apart from the report texts; any thread.

#include "reports/common/ReportText.h"

#include <QImage>
#include <QList>
#include <QString>

namespace cranialreport {

struct ScanReportScan;

/// One photograph to print.
struct ReportPhoto {
    QString caption; ///< plain text; escaped where it is printed
    QImage image;
};

/// "Previous" (dashed grey) and "Current" (teal) swatches.
QString previousCurrentLegendHtml(Lang language);

/// AP, ML, the two diagonals, Rmin and Rmax in the colours of the contour guides.
QString measurementLineLegendHtml(Lang language);

/// Appends the scan's photographs in name order, captioned `captionPrefix` + name.
void appendScanPhotos(QList<ReportPhoto>& photos, const ScanReportScan& scan, const QString& captionPrefix);

/// The photographs as figures (JPEG at quality 85) with escaped captions.
QString photoGridHtml(const QList<ReportPhoto>& photos);

} // namespace cranialreport
