#pragma once

#include <QWidget>

class LengthSpinBox;
class QCheckBox;
class QLabel;
class QPushButton;

/// The helmet design page that sets the foam-to-head clearance per zone: a
/// tight gap range on the holding ("active") areas, a larger one on the growth
/// ("passive") areas and the smoothing width of the transitions (all mm, shown
/// in the current unit), and switches the zone colours on the model with their
/// legend.
///
/// The boxes stay ordered: active min <= active max, active max + 0.5 mm <=
/// passive min, passive min <= passive max; raising a value raises the
/// minimums after it, lowering one lowers no value. Requests leave as signals;
/// the helmet connector sets the status and restores stored parameters through
/// setZoneParameters, which never emits. Main thread only.
class HelmetZonesTool : public QWidget {
    Q_OBJECT
public:
    explicit HelmetZonesTool(QWidget* parent = nullptr);

    /// Puts the five values (mm) into the boxes without emitting, each clamped
    /// to its box's fixed range and the zone order enforced afterwards.
    void setZoneParameters(double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm,
        double smoothSigmaMm);
    void setStatusText(const QString& text);

    LengthSpinBox* activeMinBox() const { return activeMinBox_; }
    LengthSpinBox* activeMaxBox() const { return activeMaxBox_; }
    LengthSpinBox* passiveMinBox() const { return passiveMinBox_; }
    LengthSpinBox* passiveMaxBox() const { return passiveMaxBox_; }
    LengthSpinBox* sigmaBox() const { return sigmaBox_; }
    QPushButton* applyZonesButton() const { return applyZonesButton_; }
    QCheckBox* showColorsCheck() const { return showColorsCheck_; }
    QLabel* statusLabel() const { return statusLabel_; }
    QLabel* zonesHintLabel() const { return zonesHintLabel_; }
    QLabel* legendLowLabel() const { return legendLowLabel_; }
    QLabel* legendHighLabel() const { return legendHighLabel_; }

signals:
    void zonesApplyRequested(double activeMinMm, double activeMaxMm, double passiveMinMm, double passiveMaxMm,
        double smoothSigmaMm);
    void zoneColorsToggled(bool on);

private:
    void setupUi();
    void setupConnections();
    /// Raises the minimums that keep the zones ordered and rewrites the legend.
    void refreshZoneConstraints();
    void retextUnitDependent();

    LengthSpinBox* activeMinBox_ = nullptr;
    LengthSpinBox* activeMaxBox_ = nullptr;
    LengthSpinBox* passiveMinBox_ = nullptr;
    LengthSpinBox* passiveMaxBox_ = nullptr;
    LengthSpinBox* sigmaBox_ = nullptr;
    QPushButton* applyZonesButton_ = nullptr;
    QCheckBox* showColorsCheck_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    QLabel* zonesHintLabel_ = nullptr;
    QLabel* legendLowLabel_ = nullptr;
    QLabel* legendHighLabel_ = nullptr;
};
