/*
 * Holds a length in millimetres and shows it in millimetres or inches. Value, range and step of
 * the base class stay in millimetres; textFromValue and parse convert at the text only. The
 * setters and the unit notifier lead to applyUnit, which refreshes step, suffix and tooltip and
 * does nothing while unit awareness is off.
 */
#include "ui/components/LengthSpinBox.h"

#include "scene/Lang.h"
#include "scene/MeasurementUnits.h"

#include <array>
#include <cmath>

namespace {
constexpr double kMmPerInch = 25.4;
// The base class rounds its value to its decimals. At two, 0.001 inch = 0.0254 mm would be stored
// as 0.03.
constexpr int kStoredDecimals = 6;
constexpr std::array<double, 7> kInchSteps {0.01, 0.02, 0.05, 0.1, 0.25, 0.5, 1.0};

/// The candidate inch step nearest to `d` inches on a log scale; ties go to the smaller one.
double nearestInchStep(double d)
{
    // The logarithm below needs a positive number.
    if (d <= 0.0)
        return 0.05;
    double best = kInchSteps.front();
    double bestDistance = std::abs(std::log(d / best));
    // 1 mm is 0.039 inch: the ratio to 0.05 is 1.27 and to 0.02 is 1.97, so 0.05 wins.
    for (double c : kInchSteps) {
        const double distance = std::abs(std::log(d / c));
        if (distance < bestDistance) {
            best = c;
            bestDistance = distance;
        }
    }
    return best;
}

bool isSeparator(QChar c) { return c == QLatin1Char(',') || c == QLatin1Char('.'); }
} // namespace

LengthSpinBox::LengthSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent)
{
    setDecimals(kStoredDecimals);
    setSingleStep(1.0);
    applyUnit();
    connect(ortivex::measure::UnitNotifier::instance(), &ortivex::measure::UnitNotifier::unitChanged, this,
            [this] { applyUnit(); });
}

void LengthSpinBox::setMmDecimals(int decimals)
{
    mmDecimals = decimals < 0 ? 0 : decimals;
    applyUnit();
}

void LengthSpinBox::setMmSingleStep(double step)
{
    if (step > 0.0)
        mmSingleStep = step;
    applyUnit();
}

void LengthSpinBox::setShowUnitSuffix(bool show)
{
    showUnitSuffix = show;
    applyUnit();
}

void LengthSpinBox::setUnitAware(bool aware)
{
    if (aware == unitAware) {
        if (aware)
            applyUnit();
        return;
    }
    unitAware = aware;
    if (!aware) {
        imperial = false;
        setDecimals(mmDecimals);
        // Zero means no step has been applied, so the next applyUnit uses mmSingleStep rather than
        // adopting the base class's step.
        lastAppliedStep = 0.0;
        return;
    }
    applyUnit();
}

void LengthSpinBox::setRangeToolTipKey(const char* key)
{
    rangeToolTipKey = key;
    applyUnit();
}

void LengthSpinBox::applyUnit()
{
    if (!unitAware)
        return;
    // Different decimals mean that setDecimals was called directly; they are taken as the
    // millimetre display precision and the stored six are restored.
    if (decimals() != kStoredDecimals) {
        mmDecimals = decimals();
        setDecimals(kStoredDecimals);
    }
    // Likewise, a step that differs from the last applied one was set from outside and becomes the
    // new millimetre step.
    if (lastAppliedStep > 0.0 && singleStep() != lastAppliedStep && singleStep() > 0.0)
        mmSingleStep = singleStep();
    imperial = ortivex::measure::isImperial();

    const double step = imperial ? nearestInchStep(mmSingleStep / kMmPerInch) * kMmPerInch : mmSingleStep;
    setSingleStep(step);
    lastAppliedStep = singleStep();

    // Must follow the update of imperial, which textFromValue reads.
    if (rangeToolTipKey)
        setToolTip(Lang::tr(rangeToolTipKey).arg(textFromValue(minimum()), textFromValue(maximum())));
    setSuffix(showUnitSuffix ? QStringLiteral(" ") + ortivex::measure::unitSuffix() : QString());
}

int LengthSpinBox::shownDecimals() const
{
    if (!imperial)
        return mmDecimals;
    return mmDecimals >= 2 ? 3 : 2;
}

QString LengthSpinBox::textFromValue(double value) const
{
    if (!unitAware)
        return QDoubleSpinBox::textFromValue(value);
    QString text = QString::number(imperial ? value / kMmPerInch : value, 'f', shownDecimals());
    const QString point = locale().decimalPoint();
    if (!point.isEmpty() && point != QLatin1String("."))
        text.replace(QLatin1Char('.'), point);
    return text;
}

QString LengthSpinBox::strippedText(const QString& input) const
{
    QString text = input.trimmed();
    const QString pre = prefix().trimmed();
    if (!prefix().isEmpty() && text.startsWith(pre))
        text.remove(0, pre.size());
    const QString suf = suffix().trimmed();
    if (!suf.isEmpty() && text.endsWith(suf))
        text.chop(suf.size());
    return text.trimmed();
}

double LengthSpinBox::parse(const QString& input, bool* ok) const
{
    QString text = strippedText(input);
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool converted = false;
    const double number = text.toDouble(&converted);
    if (ok)
        *ok = converted;
    if (!converted)
        return 0.0;
    return imperial ? number * kMmPerInch : number;
}

double LengthSpinBox::valueFromText(const QString& text) const
{
    if (!unitAware)
        return QDoubleSpinBox::valueFromText(text);
    bool ok = false;
    const double mm = parse(text, &ok);
    // Unreadable text keeps the current value.
    return ok ? mm : value();
}

QValidator::State LengthSpinBox::validate(QString& input, int& pos) const
{
    if (!unitAware)
        return QDoubleSpinBox::validate(input, pos);
    const QString text = strippedText(input);
    if (text.isEmpty() || text == QLatin1String("-") || text == QLatin1String(".") || text == QLatin1String("-."))
        return QValidator::Intermediate;

    bool separatorSeen = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isDigit())
            continue;
        // Only one separator is allowed, so "1,234.5" is rejected.
        if (isSeparator(c) && !separatorSeen) {
            separatorSeen = true;
            continue;
        }
        if (i == 0 && c == QLatin1Char('-') && minimum() < 0.0)
            continue;
        return QValidator::Invalid;
    }

    bool ok = false;
    const double mm = parse(input, &ok);
    if (!ok)
        return QValidator::Intermediate;
    // Half a unit of the last shown digit, in millimetres. A maximum of 10 mm shows as 0.394 inch,
    // which reads back as 10.0076 mm; the tolerance of 0.0127 accepts it.
    const double tolerance = (imperial ? 12.7 : 0.5) * std::pow(10.0, -shownDecimals());
    // Not Invalid, which would block typing: with a minimum of 10, "50" starts with "5".
    if (mm < minimum() - tolerance || mm > maximum() + tolerance)
        return QValidator::Intermediate;
    return QValidator::Acceptable;
}

void LengthSpinBox::showEvent(QShowEvent* event)
{
    // Picks up direct calls of the base class's setters made since the last applyUnit.
    if (unitAware && (decimals() != kStoredDecimals || singleStep() != lastAppliedStep))
        applyUnit();
    QDoubleSpinBox::showEvent(event);
}
