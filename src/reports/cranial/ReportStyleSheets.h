#pragma once

// The two fixed style sheets of the cranial reports, inserted whole into the
// style element of a document's head. Their class names are the interface
// between the page pieces that write HTML and the look of the printed page.
// Both are static NUL-terminated ASCII texts (decode them as Latin-1).

namespace cranialreport {

/// Clinician report and parent summary: fixed A4 page boxes (div.page,
/// 190 x 274 mm, content beyond the box is cut), sizes in mm and pt.
const char* clinicianReportCss();

/// Cranial follow-up report: flowing document whose sections start on new
/// pages, sizes in mm and px, clinic logo stamped on every printed page.
const char* longitudinalReportCss();

} // namespace cranialreport
