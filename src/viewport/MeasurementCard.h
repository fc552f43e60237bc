#pragma once

#include <QWidget>

#include <cstdint>
#include <vector>

class EventBus;
class QLabel;

/// The frame shared by the measurement cards over the viewport: a rounded
/// translucent panel with a drop shadow in a light or dark look (dark when the
/// palette's window colour is darker than mid grey), placed in the parent's
/// bottom-right corner, hidden until its tool shows a result. Subclasses
/// subscribe their events through `subscribeOn` and restyle in `applyTheme`.
/// Main thread only.
class MeasurementCard : public QWidget {
    Q_OBJECT
public:
    explicit MeasurementCard(QWidget* parent = nullptr);
    ~MeasurementCard() override;

    /// Moves the card 16 pixels from the parent's right and bottom edges and raises it.
    void placeInCorner();
    /// Whether the card draws its dark look.
    bool isDarkTheme() const;
    EventBus* eventBus() const { return bus_; }

    /// Text colours of the frame's roles in the current look.
    QString titleColour() const;
    QString secondaryColour() const;
    QString valueColour() const;
    QString mutedColour() const;

protected:
    /// Leaves the previous bus, then keeps `bus` and the ids that `subscribe`
    /// returns (called with the bus).
    template <typename Subscribe> void subscribeOn(EventBus& bus, Subscribe subscribe)
    {
        leaveBus();
        bus_ = &bus;
        subscribe(bus, subscriptionIds_);
    }
    void leaveBus();
    /// Shows the card with its new contents in the corner.
    void showWithResult();
    /// Sizes the card to its contents at its fixed width.
    void fitToContents();
    /// Adds the frame's drop shadow.
    void addDropShadow();
    /// Restyles the labels for the current look.
    virtual void applyTheme() = 0;
    /// Ends the subclass's construction: styles it and hides it. Theme changes
    /// restyle only after this.
    void finishBuild();

    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    EventBus* bus_ = nullptr;
    bool built_ = false;
    std::vector<std::uint64_t> subscriptionIds_;
};

/// A QLabel that keeps "%1" style sheets: sets `style` with `colour` filled in.
void setLabelStyle(QLabel* label, const QString& style, const QString& colour);
