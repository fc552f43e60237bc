#pragma once

// Printing a report's HTML to an A4 PDF, and the training watermark.
//
// Every report is one self-contained HTML document (styles inline, pictures as
// data URIs). renderHtmlToPdf writes it to a private temporary file
// "ortivex_report_XXXXXX.html" in the system temporary folder, loads that into
// an off-screen Qt WebEngine page and prints A4 portrait with margins of 10 mm
// (12 mm at the bottom). The PDF bytes reach the target through the program's
// atomic file write, so a failed print or write keeps the previous file.
// writeReportPdf stamps a red "TRAINING — Not for clinical use" watermark on
// every page first while a training case is active.
//
// Failure behaviour: false, and when `error` is not null a translated message
// in the interface language (report_pdf_err_*): temporary file not created or
// not fully written, time-out (which wins over anything else the page
// reported), the page's render process ended (crashed, killed or not started;
// the wait ends at once), page not loaded, PDF not produced or not written.
// Nothing of the caller's state is touched, so the work stays open. The temporary
// file is removed in every case; stale ones from a crashed run are swept when
// older than an hour.
//
// Threading: main thread only. The call waits in a local event loop that keeps
// the interface painting; the time-out is 30 s plus 10 s per whole MiB of HTML.

#include <QString>
#include <QtGlobal>

class QDateTime;

namespace cranialreport {

/// Prints `html` to the A4 PDF `pdfPath`. True when the PDF was written; on
/// false `*error` (when given) receives the message, on true it is untouched.
bool renderHtmlToPdf(const QString& html, const QString& pdfPath, QString* error = nullptr);

/// renderHtmlToPdf of the HTML with the training watermark added while a
/// training session is active, of the HTML unchanged otherwise.
bool writeReportPdf(const QString& html, const QString& pdfPath, QString* error = nullptr);

namespace internal {

/// Time-out of one print in milliseconds for an HTML of `utf8Bytes` bytes:
/// 30000 + 10000 per whole MiB (1048575 bytes: 30 s, 1048576: 40 s).
int pdfTimeoutMs(qint64 utf8Bytes);

/// `html` with a watermark of two lines (`title`, `subtitle`, both escaped)
/// inserted before its last "</body>" (in any letter case unless `bodyCase`
/// says otherwise), or appended when it has none. A fixed element, so the
/// printer repeats it on every page.
QString stampWatermark(const QString& html, const QString& title, const QString& subtitle,
    Qt::CaseSensitivity bodyCase = Qt::CaseInsensitive);

/// stampWatermark with the interface texts "TRAINING" / "Not for clinical use".
QString stampTrainingWatermark(const QString& html, Qt::CaseSensitivity bodyCase = Qt::CaseInsensitive);

/// Deletes the plain files "ortivex_report_*.html" in `folder` last modified
/// more than an hour before `now`; younger ones are kept. Returns how many went.
int sweepStaleReportTemporaries(const QString& folder, const QDateTime& now);

} // namespace internal

} // namespace cranialreport
