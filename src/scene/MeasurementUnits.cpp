/*
 * Turns measurements held in metric units into text in the user's unit and fills the unit
 * placeholders of translated texts. The converting formatters read the stored unit, convert when
 * it is inches and pass the number to one shared function that rounds it and puts in the decimal
 * separator. That separator comes from a per-thread override while a scope object holds one, else
 * from Qt's default locale. Placeholder values take a path of their own and keep the separator of
 * their literal. The unit is read afresh on each call, so a new setting must be stored before its
 * change is announced.
 */
#include "scene/MeasurementUnits.h"

#include <QRegularExpression>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace ortivex::measure {

namespace {

constexpr double kMmPerInch = 25.4;
// The area and volume factors are 25.4², 2.54² and 2.54³, exact like the 25.4 they come from;
// which one applies depends on whether the stored value is in mm or cm.
constexpr double kMm2PerSquareInch = 645.16;
constexpr double kCm2PerSquareInch = 6.4516;
constexpr double kCm3PerCubicInch = 16.387064;
constexpr double kMmPerCm = 10.0;

const QString kMeasurementUnitKey = QStringLiteral("app/measurementUnit");

// Per-thread decimal separator override; starts inactive on every thread.
struct SeparatorOverride {
    QString separator;
    // Kept apart from the separator so that a scope can also restore the state in which no
    // override was in force.
    bool active = false;
};

SeparatorOverride& threadOverride()
{
    thread_local SeparatorOverride current;
    return current;
}

// Every formatter of this file ends here: a value that is not a finite number
// (a failed measurement, a corrupt stored row) is no data and reads as the
// dash every table prints for a missing value, never "nan" or "inf".
QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return QStringLiteral("\u2014");
    // QString::number writes a "." and no group separators whatever the locale, so the only dot to
    // replace is the decimal one: 1234.5 with 2 decimals and a comma gives "1234,50".
    return localizeDecimal(QString::number(value, 'f', std::max(decimals, 0)));
}

int decimalsFor(bool imperial, int decimals)
{
    // Inches get at least two decimals because one step is so much coarser: 0.1 in is 2.54 mm. A
    // request for 1 decimal gives 1 in millimetres and 2 in inches.
    return imperial ? std::max(decimals, 2) : std::max(decimals, 0);
}

QString withSuffix(const QString& value, const QString& suffix)
{
    return value + QLatin1Char(' ') + suffix;
}

const QRegularExpression& lengthPlaceholderPattern()
{
    static const QRegularExpression pattern = [] {
        // Group 1 is the kind and group 2 the literal. The colon forces the whole kind to match:
        // in {lenv:3} the alternative "len" fails at the "v" and "lenv" is tried next. Literals
        // such as ".5", "5." or "+5" do not match.
        QRegularExpression re(QStringLiteral("\\{(len|lenv|lencm|lencmv):(-?[0-9]+(?:[.,][0-9]+)?)\\}"));
        re.optimize(); // compile now, so later matches on any thread only read it
        return re;
    }();
    return pattern;
}

// One {len...:N} placeholder as it shows in the current unit.
QString lengthPlaceholderText(const QString& kind, const QString& literal, bool imperial)
{
    const bool centimetres = kind.startsWith(QLatin1String("lencm"));
    const bool bare = kind.endsWith(QLatin1Char('v'));
    QString valueText;
    QString suffix;
    if (!imperial) {
        // The literal is copied without parsing, so its decimals and separator stay exactly as the
        // text has them.
        valueText = literal;
        suffix = centimetres ? QStringLiteral("cm") : QStringLiteral("mm");
    } else {
        const bool comma = literal.contains(QLatin1Char(','));
        QString cLiteral = literal;
        cLiteral.replace(QLatin1Char(','), QLatin1Char('.'));
        const double number = cLiteral.toDouble(); // QString::toDouble is C-locale
        // Centimetres go through millimetres first: {lencm:2,5} is 25 mm, or 0.984 in, and shows
        // as "0,98 in".
        const double inches = (centimetres ? number * kMmPerCm : number) / kMmPerInch;
        const double magnitude = std::abs(inches);
        // The third decimal keeps small lengths readable: 1 mm is 0.0394 in and shows as 0.039
        // rather than 0.04. Zero stays at two decimals.
        const int decimals = (magnitude > 0.0 && magnitude < 0.1) ? 3 : 2;
        valueText = QString::number(inches, 'f', decimals);
        if (comma)
            valueText.replace(QLatin1Char('.'), QLatin1Char(','));
        suffix = QStringLiteral("in");
    }
    return bare ? valueText : withSuffix(valueText, suffix);
}

QString fillLengthPlaceholders(const QString& text, bool imperial)
{
    QString result;
    result.reserve(text.size());
    qsizetype copiedUpTo = 0;
    auto it = lengthPlaceholderPattern().globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Copies the text between the previous placeholder and this one. A malformed placeholder
        // is part of such a stretch and so passes through unchanged.
        result += QStringView(text).mid(copiedUpTo, match.capturedStart() - copiedUpTo);
        result += lengthPlaceholderText(match.captured(1), match.captured(2), imperial);
        copiedUpTo = match.capturedEnd();
    }
    result += QStringView(text).mid(copiedUpTo);
    return result;
}

} // namespace

// ---- unit and separator ----------------------------------------------------

QString unit()
{
    // A fresh QSettings uses the application's default organisation and application names, so
    // those must be set before the first measurement is formatted.
    const QVariant stored = QSettings().value(kMeasurementUnitKey);
    // Only an exact string "in" selects inches; any other value, type or absence is mm.
    if (stored.typeId() == QMetaType::QString && stored.toString() == QLatin1String("in"))
        return QStringLiteral("in");
    return QStringLiteral("mm");
}

bool isImperial()
{
    return unit() == QLatin1String("in");
}

QString unitSuffix()
{
    return isImperial() ? QStringLiteral("in") : QStringLiteral("mm");
}

QString cmSuffix()
{
    return isImperial() ? QStringLiteral("in") : QStringLiteral("cm");
}

QString areaSuffix()
{
    return isImperial() ? QStringLiteral("in\u00B2") : QStringLiteral("cm\u00B2");
}

QString volumeSuffix()
{
    return isImperial() ? QStringLiteral("in\u00B3") : QStringLiteral("cm\u00B3");
}

QString decimalSeparator()
{
    const SeparatorOverride& current = threadOverride();
    if (current.active)
        return current.separator;
    const QString point = QLocale().decimalPoint();
    return point.isEmpty() ? QStringLiteral(".") : point;
}

QString localizeDecimal(QString text)
{
    const QString separator = decimalSeparator();
    // Each dot in the text is replaced, so this suits a bare number; a sentence would have its
    // full stops changed too.
    if (separator != QLatin1String("."))
        text.replace(QLatin1Char('.'), separator);
    return text;
}

QLocale localeForLanguage(const QString& language)
{
    // Only the bare code matches after trimming and lower-casing: " EN " selects English, while
    // "en-US" falls through to Turkish.
    const QString code = language.trimmed().toLower();
    QLocale locale;
    if (code == QLatin1String("en"))
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    else if (code == QLatin1String("it"))
        locale = QLocale(QLocale::Italian, QLocale::Italy);
    else
        locale = QLocale(QLocale::Turkish, QLocale::Turkey);
    // Stops the locale from grouping digits, so 1234.5 does not come out as "1.234,5" in Italian
    // or Turkish.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale;
}

DecimalSeparatorScope::DecimalSeparatorScope(const QString& separator)
{
    SeparatorOverride& current = threadOverride();
    // Both fields are saved before being overwritten, so scopes must end in reverse order. If an
    // outer "," scope ended before an inner "." one, the inner one's end would bring the "," back
    // with no scope left to clear it.
    m_previousSeparator = current.separator;
    m_previousActive = current.active;
    current.separator = separator.isEmpty() ? QStringLiteral(".") : separator;
    current.active = true;
}

DecimalSeparatorScope::~DecimalSeparatorScope()
{
    SeparatorOverride& current = threadOverride();
    current.separator = m_previousSeparator;
    current.active = m_previousActive;
}

// ---- numbers ---------------------------------------------------------------

QString number(double value, int decimals)
{
    return fixed(value, decimals);
}

int displayDecimals(int decimals)
{
    return decimalsFor(isImperial(), decimals);
}

QString mmValue(double mm)
{
    return fixed(lengthFromMm(mm), 2);
}

QString mm(double mm)
{
    // The unit is read once for both number and suffix; two reads could straddle a change of the
    // setting and pair millimetres with "in". The other formatters with a suffix do the same.
    const bool imperial = isImperial();
    const double shown = imperial ? mm / kMmPerInch : mm;
    return withSuffix(fixed(shown, 2), imperial ? QStringLiteral("in") : QStringLiteral("mm"));
}

QString mm2Value(double mm2)
{
    return fixed(isImperial() ? mm2 / kMm2PerSquareInch : mm2, 2);
}

QString mm2(double mm2)
{
    const bool imperial = isImperial();
    const double shown = imperial ? mm2 / kMm2PerSquareInch : mm2;
    return withSuffix(fixed(shown, 2), imperial ? QStringLiteral("in\u00B2") : QStringLiteral("mm\u00B2"));
}

QString cm2Value(double cm2)
{
    return fixed(areaFromCm2(cm2), 2);
}

QString cm2(double cm2)
{
    const bool imperial = isImperial();
    const double shown = imperial ? cm2 / kCm2PerSquareInch : cm2;
    return withSuffix(fixed(shown, 2), imperial ? QStringLiteral("in\u00B2") : QStringLiteral("cm\u00B2"));
}

QString cm3Value(double cm3)
{
    return fixed(volumeFromCm3(cm3), 2);
}

QString cm3(double cm3)
{
    const bool imperial = isImperial();
    const double shown = imperial ? cm3 / kCm3PerCubicInch : cm3;
    return withSuffix(fixed(shown, 2), imperial ? QStringLiteral("in\u00B3") : QStringLiteral("cm\u00B3"));
}

QString degValue(double degrees)
{
    // Skips conversion but still goes through the shared formatter, for the decimal separator and
    // the dash.
    return fixed(degrees, 2);
}

QString deg(double degrees)
{
    return degValue(degrees) + QChar(0x00B0);
}

QString lengthValue(double mm, int decimals)
{
    const bool imperial = isImperial();
    // Passes on the unit already read; displayDecimals would read the settings again and might see
    // another unit than the conversion did. 25.4 mm with 0 decimals shows as "25" or "1.00".
    return fixed(imperial ? mm / kMmPerInch : mm, decimalsFor(imperial, decimals));
}

QString lengthCmValue(double cm, int decimals)
{
    const bool imperial = isImperial();
    return fixed(imperial ? cm * kMmPerCm / kMmPerInch : cm, decimalsFor(imperial, decimals));
}

QString areaCm2Value(double cm2, int decimals)
{
    const bool imperial = isImperial();
    return fixed(imperial ? cm2 / kCm2PerSquareInch : cm2, decimalsFor(imperial, decimals));
}

QString volumeCm3Value(double cm3, int decimals)
{
    const bool imperial = isImperial();
    return fixed(imperial ? cm3 / kCm3PerCubicInch : cm3, decimalsFor(imperial, decimals));
}

double lengthFromMm(double mm)
{
    // Returns the unrounded number, for callers that need a value rather than text; unitSuffix
    // names its unit.
    return isImperial() ? mm / kMmPerInch : mm;
}

double lengthFromCm(double cm)
{
    return isImperial() ? cm * kMmPerCm / kMmPerInch : cm;
}

double areaFromCm2(double cm2)
{
    return isImperial() ? cm2 / kCm2PerSquareInch : cm2;
}

double volumeFromCm3(double cm3)
{
    return isImperial() ? cm3 / kCm3PerCubicInch : cm3;
}

// ---- placeholders ----------------------------------------------------------

QString withUnits(const QString& text)
{
    // Spares texts without placeholders the settings read and the searches below.
    if (text.isEmpty() || !text.contains(QLatin1Char('{')))
        return text;

    const bool imperial = isImperial();
    QString result = text;
    // "{mm2}" before "{mm}", so no stray "2" is left behind.
    result.replace(
        QLatin1String("{mm2}"), imperial ? QStringLiteral("in\u00B2") : QStringLiteral("mm\u00B2"));
    result.replace(
        QLatin1String("{cm2}"), imperial ? QStringLiteral("in\u00B2") : QStringLiteral("cm\u00B2"));
    result.replace(
        QLatin1String("{cm3}"), imperial ? QStringLiteral("in\u00B3") : QStringLiteral("cm\u00B3"));
    result.replace(QLatin1String("{mm}"), imperial ? QStringLiteral("in") : QStringLiteral("mm"));
    result.replace(QLatin1String("{cm}"), imperial ? QStringLiteral("in") : QStringLiteral("cm"));

    // The regular expression runs only when a value placeholder may be present; texts with unit
    // words alone are finished here.
    if (!result.contains(QLatin1String("{len")))
        return result;
    return fillLengthPlaceholders(result, imperial);
}

// ---- change notification ---------------------------------------------------

UnitNotifier* UnitNotifier::instance()
{
    // Initialisation of a local static is thread-safe, but the QObject belongs to whichever thread
    // asks for it first.
    static UnitNotifier* const notifier = new UnitNotifier; // lives until the process ends
    return notifier;
}

void notifyUnitChanged()
{
    // The signal carries the unit as stored at this moment, so write the new setting before
    // calling this or receivers are told the old one.
    Q_EMIT UnitNotifier::instance()->unitChanged(unit());
}

} // namespace ortivex::measure
