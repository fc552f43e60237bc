/*
 * Turns pictures, settings and patient records into ready pieces of report HTML and into the
 * record that a report prints. A logo passes through background clearing, cropping, scaling and
 * centring before it is encoded as a data URI, and the finished result is cached for the process.
 * A patient's name is normalised to a key, and the key with the stored salt gives a short code
 * that goes into both the printed name and the suggested file name, so the two match. The salt
 * lives in the settings and has to stay the same for codes of different days to agree. Clinic
 * branding is filled in from the environment or the settings before the name is replaced.
 */
#include "reports/common/ReportBranding.h"

#include "infrastructure/connections/CranialPatientDemographics.h"
#include "resources/Resources.h"
#include "scene/QmlSettingsService.h"
#include "scene/SettingsStore.h"

#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMessageAuthenticationCode>
#include <QPainter>
#include <QRandomGenerator>

#include <algorithm>

namespace cranialreport {

namespace {

constexpr int kLogoCanvas = 256;
// Counted in pixels of the source picture, since it is added before scaling: content 504 pixels
// wide becomes 512 with both margins, is halved to 256, and keeps a margin of 2.
constexpr int kLogoMargin = 4;

QmlSettingsService* settings()
{
    return SettingsStore::instance()->settingsService();
}

/// Makes the white or near-white background of a logo transparent and fades
/// light anti-aliasing pixels; returns the box of the remaining content
/// (null when nothing is left).
QRect clearLightBackground(QImage& image)
{
    // The box starts inside out, so the first content pixel sets all four sides, and a right side
    // still at -1 means that none was found.
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        // Reading a row as QRgb needs a 32-bit format; reportLogoCanvas converts to ARGB32 before
        // it calls this.
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb px = row[x];
            const int r = qRed(px), g = qGreen(px), b = qBlue(px);
            const int lo = std::min({r, g, b});
            const int chroma = std::max({r, g, b}) - lo;
            bool content = false;
            // Two ways to count as background: all channels high, as in (240, 238, 236), or a high
            // sum, as in (255, 255, 212) with 722, which catches pale tints whose lowest channel
            // is under 235.
            if ((lo >= 235 && chroma < 41) || r + g + b > 719) {
                row[x] = 0;
            } else if (lo >= 200 && chroma <= 55) {
                if (lo >= 252) {
                    row[x] = 0;
                } else {
                    // The lighter the pixel, the fainter it gets: a lowest channel of 200 gives
                    // alpha 195, 215 gives 150 and 234 gives 93. The colour stays, and the pixel
                    // still counts for the crop box.
                    row[x] = qRgba(r, g, b, 795 - 3 * lo);
                    content = true;
                }
            } else {
                // Darker or stronger colours stay as they are, but nearly transparent ones do not
                // widen the crop box.
                content = qAlpha(px) >= 21;
            }
            if (content) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // Both corners belong to the box: left 10 and right 19 make a width of 10.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

/// The SVG resource as a data URI, its styled paths given the brand colour
/// inline (used only when no raster form of the logo loads).
QString rawSvgLogoDataUri()
{
    QFile file(QStringLiteral(":/src/resources/logo.svg"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray svg = file.readAll();
    // Matches this exact attribute text; an SVG that names its class differently passes through
    // unchanged.
    svg.replace(QByteArrayLiteral("class=\"cls-1\""), QByteArrayLiteral("fill=\"#282e69\""));
    return QStringLiteral("data:image/svg+xml;base64,") + QString::fromLatin1(svg.toBase64());
}

QString buildBrandLogo()
{
    // Has to come before the first ":/" lookup, because a resource that is not registered loads as
    // a null image.
    ortivex::initResources();
    QImage logo(QStringLiteral(":/src/resources/logo.png"));
    // Reading an SVG into a QImage depends on Qt's SVG image plugin; without it the picture is
    // null and the raw file is embedded instead.
    if (logo.isNull())
        logo = QImage(QStringLiteral(":/src/resources/logo.svg"));
    if (logo.isNull())
        return rawSvgLogoDataUri();

    return pngDataUri(internal::reportLogoCanvas(logo));
}

QString patientWord(Lang language)
{
    switch (language) {
    case Lang::Tr:
        return QStringLiteral("Hasta");
    case Lang::En:
        return QStringLiteral("Patient");
    case Lang::It:
        return QStringLiteral("Paziente");
    }
    // Reached only for a value outside the cases above. The switch has no default, so a compiler
    // can warn when a language is added without its word.
    return QString();
}

QString pseudonymName(Lang language, const QString& code)
{
    const QString word = patientWord(language);
    return code.isEmpty() ? word : QStringLiteral("%1 #%2").arg(word, code);
}

QString patientCode(const QString& name)
{
    // The salt is fetched even for an empty name, so this call can create and store it.
    return pseudonymCode(pseudonymKey(name), anonymiseSalt());
}

} // namespace

namespace internal {

QImage reportLogoCanvas(const QImage& source)
{
    QImage logo = source.convertToFormat(QImage::Format_ARGB32);
    const QRect content = clearLightBackground(logo);
    if (!content.isNull())
        logo = logo.copy(
            content.adjusted(-kLogoMargin, -kLogoMargin, kLogoMargin, kLogoMargin).intersected(logo.rect()));
    // Small logos are enlarged as well. A 400 x 100 crop becomes 256 x 64 and is drawn at y = (256
    // - 64) / 2 = 96.
    const QImage scaled
        = logo.scaled(kLogoCanvas, kLogoCanvas, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    QImage canvas(kLogoCanvas, kLogoCanvas, QImage::Format_ARGB32);
    // A new QImage holds uninitialised memory, so the bands beside the logo would otherwise show
    // random pixels.
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage((kLogoCanvas - scaled.width()) / 2, (kLogoCanvas - scaled.height()) / 2, scaled);
    painter.end();
    return canvas;
}

} // namespace internal

QString clinicStampHtml(const QString& clinicLogoUri, const QString& logoAlt, const QString& clinicName)
{
    const QString name = clinicName.trimmed();
    if (clinicLogoUri.isEmpty() && name.isEmpty())
        return {};
    QString out = QStringLiteral("<div class=\"clinic-logo-stamp\">");
    // The alternative text goes in unescaped, so the caller must escape it; the clinic name is
    // escaped below.
    if (!clinicLogoUri.isEmpty())
        out += QStringLiteral("<img src=\"%1\" alt=\"%2\"/>").arg(clinicLogoUri, logoAlt);
    if (!name.isEmpty())
        out += QStringLiteral("<div class=\"clinic-logo-name\">%1</div>").arg(htmlEscape(name));
    out += QLatin1String("</div>");
    return out;
}

QString reportHeaderHtml(const QString& brandLogoUri, const QString& title, const QString& subtitle,
    const QString& badgeLabel, const QString& badgeValue)
{
    const QString logo = brandLogoUri.isEmpty()
        ? QStringLiteral(
            "<div style=\"width:14mm;height:14mm;background:#282e69;border-radius:3mm;display:flex;"
            "align-items:center;justify-content:center;color:#fff;font-weight:800;font-size:9px;\">"
            "O</div>")
        : QStringLiteral("<img src=\"%1\" alt=\"Ortivex\"/>").arg(brandLogoUri);
    // One arg call with all five texts replaces the markers in a single pass, so a title
    // containing "%4" stays as typed. Chained calls would fill that marker with a later text.
    return QStringLiteral(
        "<div class=\"hdr\"><div class=\"hdr-logo\">%1<div class=\"hdr-logo-word\">ORTIVEX</div></div>"
        "<div class=\"hdr-mid\"><div class=\"hdr-title\">%2</div><div class=\"hdr-sub\">%3</div></div>"
        "<div class=\"hdr-badge\"><div class=\"hdr-badge-lbl\">%4</div><div "
        "class=\"hdr-badge-val\">%5</div></div></div>")
        .arg(logo, title, subtitle, badgeLabel, badgeValue);
}

QString brandLogoDataUri()
{
    // An empty result is cached too, so a logo that failed to load is not tried again in this
    // process.
    static const QString uri = buildBrandLogo();
    return uri;
}

QString pngDataUri(const QImage& image)
{
    if (image.isNull())
        return QString();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return QString();
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

QString imageFileDataUri(const QString& path)
{
    if (path.isEmpty())
        return QString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty())
        return QString();
    const QString suffix = QFileInfo(path).suffix().toLower();
    QString prefix = QStringLiteral("data:image/png;base64,");
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        prefix = QStringLiteral("data:image/jpeg;base64,");
    else if (suffix == QLatin1String("svg"))
        prefix = QStringLiteral("data:image/svg+xml;base64,");
    return prefix + QString::fromLatin1(bytes.toBase64());
}

QString htmlEscape(const QString& text)
{
    QString escaped = text.toHtmlEscaped(); // & < > and the double quote
    // Must follow toHtmlEscaped; the other way round, the ampersand of "&#39;" would itself be
    // escaped and the entity would show as text.
    escaped.replace(QLatin1Char('\''), QLatin1String("&#39;"));
    return escaped;
}

bool isAnonymiseEnabled()
{
    return settings()->anonymisePatient();
}

QString anonymiseSalt()
{
    QmlSettingsService* store = settings();
    const QString stored = store->anonymiseSalt();
    // An existing salt is never replaced here, since a new one would change the code of every
    // patient.
    if (!stored.isEmpty())
        return stored;
    QByteArray bytes(16, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(QRandomGenerator::system()->generate() >> 24);
    const QString salt = QString::fromLatin1(bytes.toHex());
    // Stored before it is returned, so the next call finds the same salt and the same name keeps
    // its code.
    store->setAnonymiseSalt(salt);
    return salt;
}

QString pseudonymKey(const QString& name)
{
    QString simplified = name.simplified();
    if (simplified.isEmpty())
        return QString();
    // Turkish case rules, written out so they hold with or without ICU.
    simplified.replace(QChar(0x0130), QLatin1Char('i')).replace(QLatin1Char('I'), QChar(0x0131));
    return QStringLiteral("name:") + simplified.toLower();
}

QString pseudonymCode(const QString& key, const QString& salt)
{
    if (key.isEmpty())
        return QString();
    // The message comes first and the key second; swapping them would change all codes.
    const QByteArray mac
        = QMessageAuthenticationCode::hash(key.toUtf8(), salt.toUtf8(), QCryptographicHash::Sha256);
    // Eight digits are 32 bits of the hash, so two names can in rare cases share a code: it is a
    // label, not a unique identifier.
    return QString::fromLatin1(mac.toHex().left(8)).toUpper();
}

CranialPatientDemographics anonymiseDemographics(const CranialPatientDemographics& record, Lang language)
{
    // A record already anonymised holds the pseudonym as its name; coding it again would hash that
    // text and give a different code.
    if (record.anonymised || !isAnonymiseEnabled())
        return relabelAnonymisedDemographics(record, language);
    CranialPatientDemographics anonymised = record;
    anonymised.anonymised = true;
    anonymised.pseudonymCode = patientCode(record.fullName);
    anonymised.fullName = pseudonymName(language, anonymised.pseudonymCode);
    return anonymised;
}

CranialPatientDemographics relabelAnonymisedDemographics(
    const CranialPatientDemographics& record, Lang language)
{
    CranialPatientDemographics relabelled = record;
    // Uses the code kept in the record, as the real name is no longer there to derive it from.
    // This works with the setting switched off as well.
    if (relabelled.anonymised)
        relabelled.fullName = pseudonymName(language, relabelled.pseudonymCode);
    return relabelled;
}

QString anonymiseFilePath(const QString& path, const QString& patientName)
{
    if (!isAnonymiseEnabled())
        return path;
    // Needs the real name: passing the pseudonym would give a code that differs from the one in
    // the report.
    const QString code = patientCode(patientName);
    if (code.isEmpty())
        return path;
    const QFileInfo info(path);
    // Only the last suffix is split off, so "scan.v2.pdf" becomes "scan.v2_1A2B3C4D.pdf" for the
    // code 1A2B3C4D.
    QString name = info.completeBaseName() + QLatin1Char('_') + code;
    if (!info.suffix().isEmpty())
        name += QLatin1Char('.') + info.suffix();
    const QString folder = info.path();
    // QFileInfo reports "." as the folder of a bare file name; joining it would turn "a.pdf" into
    // "./a.pdf".
    return folder == QLatin1String(".") ? name : QDir(folder).filePath(name);
}

CranialPatientDemographics withClinicBranding(CranialPatientDemographics record)
{
    if (record.clinicName.trimmed().isEmpty()) {
        // An unset variable reads as an empty string, which lets the setting take over.
        const QString fromEnvironment = qEnvironmentVariable("ORTIVEX_REPORT_CLINIC_NAME");
        record.clinicName
            = fromEnvironment.isEmpty() ? settings()->clinicName().trimmed() : fromEnvironment.trimmed();
    }
    if (record.clinicLogoPath.trimmed().isEmpty())
        record.clinicLogoPath = settings()->clinicLogoPath().trimmed();
    return record;
}

CranialPatientDemographics prepareReportDemographics(CranialPatientDemographics record)
{
    // The pseudonym starts with the Turkish word; a report in another language passes the record
    // through relabelAnonymisedDemographics, which rebuilds the name from the kept code.
    return anonymiseDemographics(withClinicBranding(std::move(record)), Lang::Tr);
}

} // namespace cranialreport
