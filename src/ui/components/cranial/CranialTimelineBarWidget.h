#pragma once

#include <QDate>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>
#include <QWidget>

#include <optional>

class QColor;
class QPainter;

/// The strip of cranial treatment phases and check-in visits in the helmet
/// design window: one card per phase or visit with a marker shape, a title
/// with an optional date, one detail line and, where known, the CVAI coloured
/// by its asymmetry class. The current phase is highlighted.
///
/// Clicking a phase card asks to switch to that phase, clicking a visit card
/// asks to open it, a right click asks for the card's menu; Left, Right, Home
/// and End move between phases. Every activation leaves both as a signal and,
/// when a bus is installed, as CranialPhaseSwitchRequestedEvent or
/// CranialCheckInActivateRequestedEvent carrying the bar's key. The bar never
/// changes its current phase on its own: setCurrentPhase answers a switch.
/// When the cards do not fit, the wheel scrolls the strip and its cut edges
/// fade out. A painted widget without children; the layout is cached and only
/// visible cards are drawn. Main thread only.
class CranialTimelineBarWidget : public QWidget {
    Q_OBJECT
public:
    /// One card.
    struct Item {
        int kind = 0; ///< 0 treatment phase, 1 check-in visit
        int marker = 0; ///< 0 circle, 1 diamond, 2 triangle, 3 square, 4 ring; others none
        int index = 0; ///< phase index (kind 0) or visit index (kind 1)
        QDate date; ///< shown after the title when valid
        QString title;
        QString detail;
        QString note;
        double cvai = 0.0; ///< percent
        bool hasCvai = false;
        bool current = false; ///< kept by the bar from the current phase
    };

    explicit CranialTimelineBarWidget(QWidget* parent = nullptr);

    /// Replaces the cards (left to right), marks the phase cards of the
    /// current phase, keeps the current phase in view and repaints.
    void setItems(const QVector<Item>& items);
    const QVector<Item>& items() const { return items_; }
    /// The text carried by the bar's bus events.
    void setKey(const QString& key) { key_ = key; }
    QString key() const { return key_; }
    /// Nothing when unchanged; otherwise marks the phase cards of that index
    /// current, scrolls the current phase into view and repaints.
    void setCurrentPhase(int phaseIndex);
    int currentPhase() const { return currentPhase_; }
    /// Forces dark or light colours; unset, the palette decides.
    void setDarkOverride(std::optional<bool> dark);

    /// Horizontal scroll in pixels as stored, and the largest useful one.
    int scrollOffset() const { return scrollOffset_; }
    int maxScroll() const;
    /// The strip (cards are clipped to it) and a card's rectangle before scrolling.
    QRect stripRect() const;
    QRect cardRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    /// After setItems: the cards were replaced.
    void itemsChanged();
    void phaseActivateRequested(int phaseIndex);
    void visitActivateRequested(int visitIndex);
    void phaseMenuRequested(int phaseIndex, QPoint globalPos);
    void visitMenuRequested(int visitIndex, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        bool valid = false;
        QSize size;
        int scrollOffset = 0;
        int cardCount = -1;
        QRect strip;
        QVector<QRect> cards; ///< unscrolled
        QVector<QRect> visible; ///< scrolled and clipped to the strip; null outside it
        int contentWidth = 0;
        int maxScroll = 0;
        int drawScroll = 0;
    };

    const Layout& ensureLayout() const;
    void invalidateLayout() { layout_.valid = false; }
    void ensureCurrentVisible();
    void markCurrentCards();
    int cardAt(const QPoint& pos) const;
    bool isDark() const;
    void requestPhase(int phaseIndex);
    void requestVisit(int visitIndex);
    void paintCard(QPainter& painter, int index, const QRect& rect) const;

    QVector<Item> items_;
    int currentPhase_ = 0;
    int scrollOffset_ = 0;
    int hoverIndex_ = -1;
    int pressedIndex_ = -1;
    QString key_;
    std::optional<bool> darkOverride_;
    mutable Layout layout_;
};
