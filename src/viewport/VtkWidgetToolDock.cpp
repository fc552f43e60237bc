// The step's tool panel docked in a rounded card over the right side of the view.

#include "viewport/StyleSheetUpdate.h"
#include "viewport/VtkWidget.h"

#include <algorithm>
#include <cmath>

#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kCardMargin = 12;      ///< to the view's right edge and to the top and bottom band
constexpr int kCardPadding = 8;      ///< inside the card around the panel
constexpr int kMinCardHeight = 140;
constexpr int kDefaultWidth = 360;
constexpr int kMinWidth = 300;
constexpr int kMaxPageWidth = 520;

QScrollArea* pageScroll(QWidget* page)
{
    return page ? page->findChild<QScrollArea*>(QStringLiteral("toolPageScroll")) : nullptr;
}

/// The card width at which the page's content is not cut: the pages scroll
/// only vertically, so a content wider than its view loses its right edge.
/// Counts the page's side margins, the card padding and, when the page
/// scrolls, the vertical scroll bar.
int requiredCardWidth(QWidget* page, QScrollArea* scroll, bool scrolls)
{
    int width = scroll->widget()->minimumSizeHint().width() + 2 * kCardPadding;
    if (QLayout* layout = page->layout())
        width += layout->contentsMargins().left() + layout->contentsMargins().right();
    if (scrolls)
        width += scroll->verticalScrollBar()->sizeHint().width();
    return width;
}

} // namespace

void VtkWidget::dockToolPanel(QWidget* panel)
{
    if (!panel)
        return;
    dockedPanel_ = panel;
    if (!dockCard_) {
        dockCard_ = new QWidget(this);
        dockCard_->setObjectName(QStringLiteral("chromeToolDockCard"));
        dockCard_->setAttribute(Qt::WA_NoMousePropagation, true); // clicks on the card never orbit the view
        auto* layout = new QVBoxLayout(dockCard_);
        layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
        layout->setSpacing(0);
    }
    panel->setParent(dockCard_);
    dockCard_->layout()->addWidget(panel);
    panel->show();
    if (auto* stack = qobject_cast<QStackedWidget*>(panel)) {
        if (dockConnection_)
            disconnect(dockConnection_);
        dockConnection_ = connect(stack, &QStackedWidget::currentChanged, this, [this] { layoutToolDock(); });
    }
    applyToolDockStyle(darkMode_);
    dockCard_->show();
    layoutToolDock();
    // Page sizes settle only after the event loop has run once.
    QTimer::singleShot(0, this, [this] { layoutToolDock(); });
    dockCard_->raise();
}

void VtkWidget::undockToolPanel()
{
    if (dockConnection_) {
        disconnect(dockConnection_);
        dockConnection_ = {};
    }
    if (watchedDockContent_)
        watchedDockContent_->removeEventFilter(this);
    watchedDockContent_ = nullptr;
    if (dockCard_) {
        dockCard_->hide();
        dockCard_->deleteLater();
        dockCard_ = nullptr;
    }
    if (auto* stack = qobject_cast<QStackedWidget*>(dockedPanel_.data())) {
        for (int i = 0; i < stack->count(); ++i) {
            if (QScrollArea* scroll = pageScroll(stack->widget(i)))
                scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    }
    dockedPanel_ = nullptr;
    if (dockRightInset_ != 0) {
        dockRightInset_ = 0;
        Q_EMIT dockRightInsetChanged();
    }
}

void VtkWidget::layoutToolDock()
{
    if (!dockCard_ || inDockLayout_)
        return;
    const int W = width();
    const int H = height();
    const int avail = H < 25 ? 0 : H - 2 * kCardMargin;
    if (avail < kMinCardHeight)
        return; // too low: the card keeps its last geometry
    inDockLayout_ = true;

    QWidget* page = nullptr;
    if (auto* stack = qobject_cast<QStackedWidget*>(dockedPanel_.data()))
        page = stack->currentWidget();
    QScrollArea* scroll = pageScroll(page);
    QWidget* content = scroll ? scroll->widget() : nullptr;

    int pref = kDefaultWidth;
    int minW = kMinWidth;
    if (content) {
        bool ok = false;
        const int wish = content->property("toolDockWidth").toInt(&ok);
        if (ok && wish >= 1) {
            pref = std::clamp(wish, kMinWidth, kMaxPageWidth);
            minW = pref; // the page's own width wins
        }
    }
    int w = std::max(std::min(static_cast<int>(std::lround(0.25 * W)), pref), minW);

    int needed = avail;
    bool scrolls = false;
    if (page && !content) {
        needed = page->sizeHint().height() + 2 * kCardPadding;
    } else if (content) {
        if (watchedDockContent_ != content) {
            if (watchedDockContent_)
                watchedDockContent_->removeEventFilter(this);
            watchedDockContent_ = content;
            content->installEventFilter(this);
        }
        const QMargins pageMargins = page->layout() ? page->layout()->contentsMargins() : QMargins();
        // The height the content needs at the width it will really get: the
        // card's width less the card padding, the page's side margins and,
        // when the page scrolls, the scroll bar. Wrapped texts take more lines
        // when narrower, so measuring at the card's width would cut the bottom.
        const auto neededAt = [&](int cardWidth, bool withBar) {
            int contentWidth = cardWidth - 2 * kCardPadding - pageMargins.left() - pageMargins.right();
            if (withBar)
                contentWidth -= scroll->verticalScrollBar()->sizeHint().width();
            const int hfw = content->hasHeightForWidth() ? content->heightForWidth(contentWidth) : 0;
            return std::max({hfw, content->sizeHint().height(), content->minimumSizeHint().height()})
                + pageMargins.top() + pageMargins.bottom() + 2 * kCardPadding;
        };
        w = std::max(w, std::min(requiredCardWidth(page, scroll, false), kMaxPageWidth));
        needed = neededAt(w, false);
        if (needed > avail) {
            scrolls = true;
            w = std::max(w, std::min(requiredCardWidth(page, scroll, true), kMaxPageWidth));
            needed = neededAt(w, true);
        }
    }
    const int g = std::max(std::min(avail, needed), kMinCardHeight);
    if (scroll)
        scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    const int left = W - w - kCardMargin;
    dockCard_->setGeometry(left, kCardMargin + (avail - g) / 2, w, g);
    if (W - left != dockRightInset_) {
        dockRightInset_ = W - left;
        Q_EMIT dockRightInsetChanged();
    }
    dockCard_->raise();
    inDockLayout_ = false;
}

void VtkWidget::applyToolDockStyle(bool dark)
{
    if (!dockCard_)
        return;
    updateStyleSheet(dockCard_, 
        QStringLiteral("QWidget#chromeToolDockCard {  background-color: %1;  border: 1px solid %2;  "
                       "border-radius: 12px;}")
            .arg(dark ? QStringLiteral("#1e293b") : QStringLiteral("#ffffff"),
                 dark ? QStringLiteral("#334155") : QStringLiteral("#e2e8f0")));
}
