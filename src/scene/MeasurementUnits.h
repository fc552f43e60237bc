#pragma once

// Display of measurements in the user's unit.
//
// Geometry is always held in millimetres (areas in mm² or cm², volumes in cm³,
// angles in degrees). The functions here convert stored values to the unit the
// user chose ("mm" or "in", settings key `app/measurementUnit`), write them with
// the decimal separator of the interface language, and fill the unit placeholders
// of translated texts.
//
// Threading: every function may run on any thread. The unit is read through a
// fresh QSettings object on each call (nothing is cached, so a change applies to
// the next value formatted). The decimal separator comes from a per-thread
// override (DecimalSeparatorScope) when one is active, otherwise from Qt's
// process-wide default locale, which Lang::applyLanguage sets on the main thread.
//
// Failure behaviour: none of these functions fails. Any stored unit other than
// exactly "in" counts as millimetres; a placeholder that does not match the
// grammar stays in the text unchanged; negative decimal counts are raised to 0
// (2 in inches).

#include <QLocale>
#include <QObject>
#include <QString>

namespace ortivex::measure {

// ---- unit and separator ----------------------------------------------------

/// "in" when the stored unit is exactly "in" (case-sensitive, untrimmed), else "mm".
QString unit();
/// Whether unit() is "in".
bool isImperial();

/// Length suffix for values stored in mm: "mm" or "in".
QString unitSuffix();
/// Length suffix for values stored in cm: "cm" or "in".
QString cmSuffix();
/// Area suffix for values stored in cm²: "cm²" or "in²".
QString areaSuffix();
/// Volume suffix for values stored in cm³: "cm³" or "in³".
QString volumeSuffix();

/// The calling thread's override when active; else the default locale's decimal
/// point, or "." when that is empty.
QString decimalSeparator();
/// Replaces every "." in `text` by decimalSeparator() unless that is exactly ".".
QString localizeDecimal(QString text);
/// Locale of a language code (trimmed, lower-cased): "en" → English/United States,
/// "it" → Italian/Italy, anything else → Turkish/Türkiye; digit grouping omitted.
QLocale localeForLanguage(const QString& language);

/// Overrides the decimal separator on the constructing thread for the scope's
/// lifetime. Scopes nest; each restores what was in force before it. Must be
/// destroyed on the thread that created it. An empty separator means ".".
class DecimalSeparatorScope {
public:
    explicit DecimalSeparatorScope(const QString& separator);
    ~DecimalSeparatorScope();
    DecimalSeparatorScope(const DecimalSeparatorScope&) = delete;
    DecimalSeparatorScope& operator=(const DecimalSeparatorScope&) = delete;

private:
    QString m_previousSeparator;
    bool m_previousActive = false;
};

// ---- numbers (each formatter gives "—" for a value that is not finite) ------

/// `value` in fixed notation with max(decimals, 0) decimals, localised; no conversion.
QString number(double value, int decimals);
/// Decimals to show: max(decimals, 2) in inches, max(decimals, 0) in millimetres.
int displayDecimals(int decimals);

// Converting formatters: two decimals, no suffix. The twins without "Value"
// append one space and the suffix (deg appends "°" without a space).

/// Length in mm → mm or inches.
QString mmValue(double mm);
QString mm(double mm);
/// Area in mm² → mm² or in².
QString mm2Value(double mm2);
QString mm2(double mm2);
/// Area in cm² → cm² or in².
QString cm2Value(double cm2);
QString cm2(double cm2);
/// Volume in cm³ → cm³ or in³.
QString cm3Value(double cm3);
QString cm3(double cm3);
/// Angle in degrees, never converted.
QString degValue(double degrees);
QString deg(double degrees);

// Formatters with caller-chosen metric decimals (passed through displayDecimals),
// no suffix.

/// Length in mm.
QString lengthValue(double mm, int decimals);
/// Length in cm (shown in cm, or in inches).
QString lengthCmValue(double cm, int decimals);
/// Area in cm².
QString areaCm2Value(double cm2, int decimals);
/// Volume in cm³.
QString volumeCm3Value(double cm3, int decimals);

// Plain conversions into the display unit; the value unchanged in millimetres.

double lengthFromMm(double mm);
double lengthFromCm(double cm);
double areaFromCm2(double cm2);
double volumeFromCm3(double cm3);

// ---- placeholders ----------------------------------------------------------

/// Fills the unit placeholders of a text for the current unit:
/// unit words {mm}, {cm}, {mm2}, {cm2}, {cm3}, and values {len:N}, {lenv:N},
/// {lencm:N}, {lencmv:N} where N is an optional "-", digits, and optionally "."
/// or "," followed by digits ("lencm" kinds are centimetres, "v" kinds have no
/// suffix). In millimetres a value keeps its literal; in inches it is converted
/// with 2 decimals (3 when 0 < |inches| < 0.1) and keeps the literal's separator.
/// Returns the text unchanged at once when it holds no "{".
QString withUnits(const QString& text);

// ---- change notification ---------------------------------------------------

/// Announces unit changes to panels, cards and handlers. One instance per
/// process, created on first use without parent, never destroyed.
class UnitNotifier : public QObject {
    Q_OBJECT
public:
    static UnitNotifier* instance();

signals:
    void unitChanged(QString unit);

private:
    UnitNotifier() = default;
};

/// Emits UnitNotifier::unitChanged with the current unit(). Main thread.
void notifyUnitChanged();

} // namespace ortivex::measure
