#pragma once

// What every report shares about its look and whom it names: the product
// logo, pictures as data URIs (a report is one self-contained HTML document),
// HTML escaping, the base style sheet of the helmet and scoliosis reports, the
// clinic branding of the patient record and the pseudonymisation of the
// patient's name in printed reports and suggested file names.
//
// Settings (through the program's settings service): "report/anonymise",
// "report/anonymiseSalt" (created once, never shown or logged),
// "report/clinicName", "report/clinicLogoPath"; the variable
// ORTIVEX_REPORT_CLINIC_NAME comes before the clinic-name setting.
//
// Failure behaviour: everything fails soft. An unreadable picture gives an
// empty data URI, an empty name gives no pseudonym code and leaves file names
// as they are. Nothing is reported to the user here.
//
// Threading: the logo and the style sheet are built once per process under
// thread-safe one-time initialisation; the settings functions run on the main
// thread, the others anywhere.

#include "reports/common/ReportText.h"

#include <QString>

class QImage;
struct CranialPatientDemographics;

namespace cranialreport {

/// The product logo for report headers as a PNG data URI: the light
/// background made transparent, cropped to its content, centred on a
/// transparent 256 x 256 square. Empty when no logo could be built.
QString brandLogoDataUri();

/// "data:image/png;base64,..." of `image`; empty for a null image or a failed encoding.
QString pngDataUri(const QImage& image);

/// The file's bytes as a data URI typed by the lower-cased suffix ("jpg",
/// "jpeg" -> JPEG, "svg" -> SVG, anything else PNG). Empty when the path is
/// empty or the file is missing, unreadable or empty.
QString imageFileDataUri(const QString& path);

/// & < > " as entities, then the apostrophe as "&#39;": entered text never becomes markup.
QString htmlEscape(const QString& text);

/// The base style sheet of the helmet and scoliosis reports (A4, 10px Arial).
QString reportBaseCss();

/// The clinic stamp of the helmet and scoliosis reports, which their style
/// fixes to the bottom right of every printed page: the clinic logo (a data
/// URI; no image when empty) with `logoAlt`, and the trimmed clinic name
/// escaped. Empty when there is neither a logo nor a name (blanks alone are none).
QString clinicStampHtml(const QString& clinicLogoUri, const QString& logoAlt, const QString& clinicName);

/// The header of the helmet and scoliosis reports: the product logo (a data
/// URI; the product's initial on a dark 14 mm square when empty) with the
/// product name below it, title and subtitle, and the badge's label and
/// value. The texts are inserted unchanged.
QString reportHeaderHtml(const QString& brandLogoUri, const QString& title, const QString& subtitle,
    const QString& badgeLabel, const QString& badgeValue);

/// The setting "report/anonymise", read on every call.
bool isAnonymiseEnabled();

/// The pseudonym salt: 32 lower-case hexadecimal digits made once from 16
/// bytes of the system's secure random generator and kept in the settings.
QString anonymiseSalt();

/// "name:" + the name with its blanks simplified, lower-cased by the Turkish
/// rules (İ -> i, I -> ı); empty when nothing is left of the name.
QString pseudonymKey(const QString& name);

/// First 8 hex digits, upper case, of HMAC-SHA-256(key = salt as UTF-8 text,
/// message = `key` as UTF-8); empty for an empty key.
QString pseudonymCode(const QString& key, const QString& salt);

/// With anonymisation on and a record not yet anonymised: the name replaced by
/// "<patient word> #<code>" (the word alone without a code), `anonymised` set,
/// the code kept. Otherwise relabelAnonymisedDemographics. Other fields stay.
CranialPatientDemographics anonymiseDemographics(const CranialPatientDemographics& record, Lang language);

/// An anonymised record's name rewritten with the patient word of `language`
/// ("Hasta", "Patient", "Paziente") and its code; other records unchanged.
CranialPatientDemographics relabelAnonymisedDemographics(
    const CranialPatientDemographics& record, Lang language);

/// With anonymisation on and a non-empty code for `patientName`: the file's
/// base name + "_" + code (+ "." + suffix when it had one), in the same
/// folder (a bare file name stays bare). Otherwise `path` unchanged.
QString anonymiseFilePath(const QString& path, const QString& patientName);

namespace internal {

/// The logo picture as reports show it: white and near-white background
/// transparent, light edge pixels faded, cropped to the content (4 px
/// margin) and centred on a transparent 256 x 256 canvas. An image with no
/// content is not cropped, only scaled and centred.
QImage reportLogoCanvas(const QImage& logo);

} // namespace internal

/// The record with the clinic name (the variable ORTIVEX_REPORT_CLINIC_NAME
/// when set, else the setting; trimmed) and logo path (setting, trimmed)
/// filled in where the record's own are empty or blank. Main thread.
CranialPatientDemographics withClinicBranding(CranialPatientDemographics record);

/// The record a report prints: withClinicBranding, then anonymised when enabled.
CranialPatientDemographics prepareReportDemographics(CranialPatientDemographics record);

} // namespace cranialreport
