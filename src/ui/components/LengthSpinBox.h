#pragma once

#include <QDoubleSpinBox>

/// A spin box for a length that is always held in millimetres but shown,
/// typed and stepped in the user's measurement unit (millimetres or inches),
/// switching live when the unit setting changes.
///
/// Callers use the ordinary QDoubleSpinBox setters and getters in millimetres.
/// While unit-aware the base class runs with 6 decimals, so the stored value
/// keeps 6 decimals whatever is shown; decimals or a single step that a caller
/// sets through the base class are taken over as the millimetre decimals and
/// step at the next application of the unit (at the latest when shown).
/// setUnitAware(false) turns it into a plain QDoubleSpinBox. Main thread only.
class LengthSpinBox : public QDoubleSpinBox {
    Q_OBJECT
public:
    explicit LengthSpinBox(QWidget* parent = nullptr);

    /// Decimals shown in millimetres (negative values become 0); inches show
    /// 3 decimals when this is at least 2, else 2.
    void setMmDecimals(int decimals);
    /// Step in millimetres; non-positive steps are ignored. In inches the
    /// nearest of 0.01, 0.02, 0.05, 0.1, 0.25, 0.5 and 1 inch is used.
    void setMmSingleStep(double step);
    /// Whether the unit follows the value as " mm" or " in" (default true).
    void setShowUnitSuffix(bool show);
    void setUnitAware(bool aware);
    /// A translation key with %1 and %2 for a tool tip giving the range in the
    /// current unit; the key must have static lifetime (it is not copied).
    void setRangeToolTipKey(const char* key);

    int mmDecimalsValue() const { return mmDecimals; }
    double mmSingleStepValue() const { return mmSingleStep; }

    QValidator::State validate(QString& text, int& pos) const override;
    double valueFromText(const QString& text) const override;
    QString textFromValue(double value) const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyUnit();
    int shownDecimals() const;
    QString strippedText(const QString& text) const;
    double parse(const QString& text, bool* ok) const;

    int mmDecimals = 2;
    double mmSingleStep = 1.0;
    double lastAppliedStep = 0.0;
    bool showUnitSuffix = true;
    bool unitAware = true;
    const char* rangeToolTipKey = nullptr;
    bool imperial = false;
};
