#include "viewport/VtkWidget.h"

#include "support/TestUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

/// A page as the tool panels build them: a scroll area "toolPageScroll"
/// around a content widget of a given height, width wish and minimum width.
QWidget* makePage(int contentHeight, QVariant dockWidth = {}, int minimumWidth = 0)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 5, 0, 7);
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("toolPageScroll"));
    scroll->setWidgetResizable(true);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    auto* block = new QWidget(content);
    block->setFixedHeight(contentHeight);
    block->setMinimumWidth(minimumWidth);
    contentLayout->addWidget(block);
    if (dockWidth.isValid())
        content->setProperty("toolDockWidth", dockWidth);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    return page;
}

/// A block that, like wrapped text, needs more height when narrower: 100 px
/// from 330 px wide on, 160 px below; its size hint is the wide height.
class WrappingBlock : public QWidget {
public:
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width >= 330 ? 100 : 160; }
    QSize sizeHint() const override { return {330, 100}; }
    QSize minimumSizeHint() const override { return {100, 100}; }
};

QScrollArea* scrollOf(QWidget* page) { return page->findChild<QScrollArea*>(QStringLiteral("toolPageScroll")); }

class DockTest : public testing::Test {
protected:
    void dockAt(int w, int h)
    {
        viewport.resize(w, h);
        viewport.dockToolPanel(&panel);
        viewport.layoutToolDock();
    }

    VtkWidget viewport{nullptr, nullptr, false};
    QStackedWidget panel;
};

} // namespace

TEST_F(DockTest, CardWidthFollowsTheViewAndThePagesWish)
{
    struct Case {
        int viewWidth;
        QVariant wish;
        int width;
    };
    const Case cases[] = {
        {1600, {}, 360}, {1000, {}, 300}, {1600, 600, 520}, {1600, 250, 300},
        {1600, 0, 360},  {1000, QStringLiteral("wide"), 300}, {2400, 450, 450},
    };
    for (const Case& c : cases) {
        while (panel.count() > 0)
            delete panel.widget(0);
        panel.addWidget(makePage(100, c.wish));
        dockAt(c.viewWidth, 800);
        EXPECT_EQ(viewport.dockCard()->width(), c.width) << c.viewWidth << " " << c.wish.toString().toStdString();
        EXPECT_EQ(viewport.dockCard()->x(), c.viewWidth - c.width - 12);
        EXPECT_EQ(viewport.dockRightInset(), c.width + 12);
    }
}

// A page whose controls need more than the card's width (long texts of a
// language) widens the card up to the widest page, instead of losing its right edge.
TEST_F(DockTest, CardWidensToThePagesMinimumWidth)
{
    struct Case {
        int contentHeight;
        int minimumWidth;
        bool scrolls;
        int width; ///< without the scroll bar
    };
    const Case cases[] = {
        {100, 250, false, 358},       // fits: the usual quarter of the view
        {100, 380, false, 380 + 16},  // the card padding on both sides
        {2000, 380, true, 380 + 16},  // and the scroll bar beside a tall page
        {100, 900, false, 520},       // never wider than the widest page
    };
    for (const Case& c : cases) {
        while (panel.count() > 0)
            delete panel.widget(0);
        QWidget* page = makePage(c.contentHeight, {}, c.minimumWidth);
        panel.addWidget(page);
        dockAt(1432, 876); // the view of a 1440 x 900 window
        const int bar = c.scrolls ? scrollOf(page)->verticalScrollBar()->sizeHint().width() : 0;
        EXPECT_EQ(viewport.dockCard()->width(), std::min(c.width + bar, 520)) << c.minimumWidth;
        EXPECT_EQ(viewport.dockRightInset(), viewport.dockCard()->width() + 12);
    }
}

// The card's height is measured at the width the content really gets, inside
// the page's side margins: measured wider, wrapped texts take fewer lines and
// the page's last button is cut at the bottom (the splint grow page at 1440 x 900).
TEST_F(DockTest, WrappedContentIsMeasuredAtItsOwnWidth)
{
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 8, 8); // as the tool pages are framed
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("toolPageScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->addWidget(new WrappingBlock);
    scroll->setWidget(content);
    layout->addWidget(scroll);
    panel.addWidget(page);

    dockAt(1432, 876); // a 358 px card: 326 px for the content
    viewport.show();
    QApplication::processEvents();
    ASSERT_EQ(scroll->viewport()->width(), 326);
    EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GE(scroll->viewport()->height(), content->heightForWidth(scroll->viewport()->width()))
        << "the bottom of the page is cut";
}

TEST_F(DockTest, TooLowAViewKeepsTheCardWhereItWas)
{
    QSignalSpy inset(&viewport, &VtkWidget::dockRightInsetChanged);
    panel.addWidget(makePage(100));
    dockAt(1600, 163); // 139 px available
    EXPECT_EQ(viewport.dockRightInset(), 0);
    EXPECT_EQ(inset.count(), 0);
    dockAt(1600, 164); // 140 px available
    EXPECT_EQ(viewport.dockRightInset(), 372);
    EXPECT_EQ(viewport.dockCard()->height(), 140);
    EXPECT_EQ(inset.count(), 1);
}

TEST_F(DockTest, ShortPagesGetACentredCardOfTheirHeightAndTallPagesScroll)
{
    QWidget* shortPage = makePage(200);
    QWidget* tallPage = makePage(2000, 400);
    panel.addWidget(shortPage);
    panel.addWidget(tallPage);
    dockAt(1600, 800);
    const int avail = 800 - 24;
    const int needed = scrollOf(shortPage)->widget()->sizeHint().height() + 12 + 16;
    EXPECT_EQ(viewport.dockCard()->height(), needed);
    EXPECT_EQ(viewport.dockCard()->y(), 12 + (avail - needed) / 2);
    EXPECT_EQ(scrollOf(shortPage)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    panel.setCurrentIndex(1); // the page switch re-lays the card
    EXPECT_EQ(viewport.dockCard()->geometry(), QRect(1600 - 400 - 12, 12, 400, avail));
    EXPECT_EQ(scrollOf(tallPage)->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);

    panel.setCurrentIndex(0);
    viewport.undockToolPanel();
    EXPECT_EQ(viewport.dockCard(), nullptr);
    EXPECT_EQ(viewport.dockRightInset(), 0);
    EXPECT_EQ(scrollOf(shortPage)->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    panel.setParent(nullptr); // the window takes its panel back
}

TEST_F(DockTest, APanelWithoutPagesFillsTheBandAndTheCardFollowsTheTheme)
{
    QLabel plain(QStringLiteral("panel"));
    viewport.resize(1200, 500);
    viewport.dockToolPanel(&plain);
    EXPECT_EQ(viewport.dockCard()->objectName(), QStringLiteral("chromeToolDockCard"));
    EXPECT_TRUE(viewport.dockCard()->testAttribute(Qt::WA_NoMousePropagation));
    EXPECT_EQ(viewport.dockCard()->geometry(), QRect(1200 - 300 - 12, 12, 300, 476));
    EXPECT_TRUE(viewport.dockCard()->styleSheet().contains(QStringLiteral("#ffffff")));
    viewport.setDarkMode(true);
    EXPECT_TRUE(viewport.dockCard()->styleSheet().contains(QStringLiteral("#1e293b")));
    viewport.undockToolPanel();
    plain.setParent(nullptr);
}
