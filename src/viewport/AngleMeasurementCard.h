#pragma once

#include "viewport/MeasurementCard.h"

#include <QColor>

class EventBus;
class QLabel;
struct AngleMeasureCalculatedEvent;

/// Card in the viewport's bottom-right corner with the angle measurement: the
/// angle in space and, in three rows, the angles projected on the transverse
/// (XY), sagittal (YZ) and coronal (XZ) planes; an absent angle shows "—" in
/// the muted colour. Shown by a result, hidden by the cleared event. The rows
/// publish AngleMeasurePlaneHoverEvent while the pointer is over them.
/// Main thread only.
class AngleMeasurementCard : public MeasurementCard {
    Q_OBJECT
public:
    /// One plane row: a coloured dot, the plane's name and its angle.
    class PlaneRowWidget : public QWidget {
    public:
        PlaneRowWidget(const QString& planeCode, const QString& name, const QColor& dotColour, EventBus* bus,
            QWidget* parent);
        void setValue(bool present, double value);
        void applyTheme();
        QString valueText() const;
        bool hasValue() const { return hasValue_; }
        bool isHovered() const { return hovered_; }

    protected:
        void paintEvent(QPaintEvent* event) override;
        bool event(QEvent* event) override;

    private:
        bool isDark() const;
        void updateValueStyle();
        void publishHover(bool hovered);

        QString planeCode_;
        QColor dotColour_;
        EventBus* bus_ = nullptr;
        bool hovered_ = false;
        double value_ = 0;
        bool hasValue_ = false;
        QLabel* nameLabel_ = nullptr;
        QLabel* valueLabel_ = nullptr;
    };

    explicit AngleMeasurementCard(QWidget* parent = nullptr);

    /// Subscribes the result and cleared events on `bus`, leaving a previous bus.
    void registerEvents(EventBus& bus);

    void showResult(const AngleMeasureCalculatedEvent& e);
    void clearResult();

    QString valueText() const;
    bool hasResultant() const { return hasResultant_; }
    PlaneRowWidget* row(int index) const { return rows_[index]; }

protected:
    void applyTheme() override;

private:
    void buildLayout();
    void updateValueStyle();

    bool hasResultant_ = false;
    QLabel* titleLabel_ = nullptr;
    QLabel* captionLabel_ = nullptr;
    QLabel* valueLabel_ = nullptr;
    QLabel* hintLabel_ = nullptr;
    PlaneRowWidget* rows_[3] = {nullptr, nullptr, nullptr};
};
