/*
 * Checks the focused photo card and the list of photo slots: which signal a button sends, which
 * picture and style a row carries, and whether texts and buttons fit in tight sizes. The card
 * chooses between capture and retake by whether its slot has a picture. The list finds its rows by
 * key, and the tests read badge, dot and thumbnail through the row it returns. The two layout
 * tests show the widget and process events before they measure, since sizes settle only then.
 */
#include "ui/components/tools/FocusedPhotoCard.h"
#include "ui/components/tools/PhotoListWidget.h"

#include "shell/QmlBridge.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A new QPixmap has undefined contents until it is filled.
QPixmap solid(int w, int h)
{
    QPixmap pixmap(w, h);
    pixmap.fill(Qt::red);
    return pixmap;
}

// Row texts are built from the key, such as "T front" and "S front". The last field ends up as the
// row's tooltip; "left" leaves it empty so that both cases are covered.
QList<PhotoSlotRow> fiveRows()
{
    QList<PhotoSlotRow> rows;
    for (const char* key : {"front", "right", "left", "back", "top"})
        rows << PhotoSlotRow {key, QStringLiteral("T ") + key, QStringLiteral("S ") + key,
                              QLatin1String(key) == QLatin1String("left") ? QString() : QStringLiteral("D")};
    return rows;
}

class PhotoCardAndListTest : public ::testing::Test {
protected:
    void SetUp() override { QmlBridge::instance()->setLanguage(QStringLiteral("en")); }
};

} // namespace

TEST_F(PhotoCardAndListTest, CardSwitchesBetweenCaptureAndRetakeWithItsPicture)
{
    FocusedPhotoCard card;
    QSignalSpy capture(&card, &FocusedPhotoCard::captureRequested);
    QSignalSpy retake(&card, &FocusedPhotoCard::retakeRequested);
    QSignalSpy preset(&card, &FocusedPhotoCard::cameraPresetRequested);

    card.captureButton->click(); // no key yet: nothing
    card.positionButton->click(); // the preset goes out even without a key
    EXPECT_EQ(capture.count() + retake.count(), 0);
    ASSERT_EQ(preset.count(), 1);
    EXPECT_EQ(preset.at(0).at(0).toString(), QString());

    // The picture decides the button's role: with one it reads Retake and sends retakeRequested,
    // with a null pixmap it reads Capture and sends captureRequested. The 400 px wide picture must
    // be scaled down to 156 px or less.
    card.setSlot("front", "Front", "desc", solid(400, 200));
    EXPECT_EQ(card.captureButton->text(), QStringLiteral("Retake"));
    EXPECT_FALSE(card.previewLabel->pixmap().isNull());
    EXPECT_LE(card.previewLabel->pixmap().width(), 156);
    card.captureButton->click();
    ASSERT_EQ(retake.count(), 1);
    EXPECT_EQ(retake.at(0).at(0).toString(), QStringLiteral("front"));
    EXPECT_EQ(capture.count(), 0);

    card.setSlot("front", "Front", "desc", QPixmap());
    EXPECT_EQ(card.captureButton->text(), QStringLiteral("Capture"));
    EXPECT_FALSE(card.captureButton->icon().isNull()) << "a drawn camera, not a glyph the font may lack";
    EXPECT_EQ(card.captureButton->toolTip(), QStringLiteral("Capture this view with automatic framing"));
    // The empty preview has a pixmap and no text, so a null check on the label's pixmap does not
    // tell whether the slot has a picture.
    EXPECT_TRUE(card.previewLabel->text().isEmpty());
    EXPECT_FALSE(card.previewLabel->pixmap().isNull()) << "the drawn camera";
    card.captureButton->click();
    EXPECT_EQ(capture.count(), 1);
}

// A narrow panel (the dock card at 1440 x 900) must not squeeze the view names
// out of the rows; the longest names are Italian.
TEST_F(PhotoCardAndListTest, ANarrowListKeepsEveryViewNameReadable)
{
    QList<PhotoSlotRow> rows;
    // The key is the title in lower case, so "Fronte" is found again as "fronte".
    for (const char* title : {"Fronte", "Destra", "Sinistra", "Retro", "Sopra"})
        rows << PhotoSlotRow {QString::fromLatin1(title).toLower(), title, QStringLiteral("Vista laterale sinistra"), {}};
    PhotoListWidget list;
    list.setSlots(rows);
    list.resize(60, 400);
    list.show();
    QApplication::processEvents();
    for (const PhotoSlotRow& row : rows) {
        QLabel* title = list.rowForKey(row.key)->titleLabel;
        // Two conditions are needed: the label is at least as wide as its text, and its right
        // edge, mapped to the viewport, is not beyond the viewport. A label of full width could
        // still be cut off by the list.
        EXPECT_GE(title->width(), QFontMetrics(title->font()).horizontalAdvance(row.title)) << row.title.toStdString();
        EXPECT_LE(title->mapTo(list.listWidget->viewport(), QPoint(title->width(), 0)).x(),
                  list.listWidget->viewport()->width())
            << "the row is cut at the list's right edge: " << row.title.toStdString();
    }
}

// Beside the photo list the card gets the height of its size hint; a wrapped
// description (three lines at the card's narrowest) must not push the
// buttons out of it.
TEST_F(PhotoCardAndListTest, CardAtItsHintedHeightHoldsItsTextsAndButtons)
{
    FocusedPhotoCard card;
    card.setSlot("front", "Fronte",
                 QStringLiteral("Vista frontale per l'analisi della simmetria e la valutazione delle proporzioni del viso."),
                 solid(160, 160));
    // The least width wraps the description into the most lines, while the height is the one the
    // card asks for. This is the tightest combination it has to cope with.
    card.resize(card.minimumSizeHint().width(), card.sizeHint().height());
    card.show();
    QApplication::processEvents();
    const QLabel* description = card.descriptionLabel;
    // heightForWidth() gives the height the wrapped text needs at the width the label really got.
    EXPECT_GE(description->height(), description->heightForWidth(description->width())) << "the description is cut";
    for (const QPushButton* button : {card.positionButton, card.captureButton}) {
        EXPECT_GE(button->height(), button->minimumSizeHint().height()) << button->text().toStdString();
        // QRect::bottom() is the last pixel row inside the rectangle, so in a card 200 px high it
        // may be 199 at most.
        EXPECT_LE(button->geometry().bottom(), card.height() - 1) << button->text().toStdString();
    }
}

TEST_F(PhotoCardAndListTest, ListRowsAreNumberedAndIgnoreUnknownKeysAndIndexes)
{
    PhotoListWidget list;
    list.setSlots(fiveRows());
    ASSERT_EQ(list.listWidget->count(), 5);
    // The order matches fiveRows(), since the loop expects badge i + 1 on the row of keys[i].
    const char* keys[] = {"front", "right", "left", "back", "top"};
    for (int i = 0; i < 5; ++i) {
        PhotoListItem* row = list.rowForKey(keys[i]);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->badgeLabel->text(), QString::number(i + 1));
        EXPECT_TRUE(row->styleSheet().isEmpty()); // no look until selected
    }
    EXPECT_TRUE(list.rowForKey("left")->toolTip().isEmpty());
    EXPECT_EQ(list.rowForKey("front")->toolTip(), QStringLiteral("D"));

    list.setCaptured("slice120", true); // no row: nothing
    list.setCaptured("back", true);
    EXPECT_TRUE(list.rowForKey("back")->isCaptured());
    EXPECT_TRUE(list.rowForKey("back")->statusDot->styleSheet().contains("#22c55e"));
    EXPECT_TRUE(list.rowForKey("top")->statusDot->styleSheet().contains("#ddd"));

    // With five rows the valid indexes are 0 to 4, so -1 and 5 are the nearest ones outside.
    // Neither may style a row.
    list.highlightRow(-1);
    list.highlightRow(5);
    for (const char* key : keys)
        EXPECT_TRUE(list.rowForKey(key)->styleSheet().isEmpty()) << key;
    list.highlightRow(1);
    EXPECT_TRUE(list.rowForKey("right")->styleSheet().contains("#2563eb"));

    list.setThumbnail("right", solid(200, 100));
    // The 200 x 100 picture is scaled to a width of 40 px.
    EXPECT_EQ(list.rowForKey("right")->thumbnailLabel->pixmap().width(), 40);
    list.setThumbnail("right", QPixmap());
    EXPECT_TRUE(list.rowForKey("right")->thumbnailLabel->text().isEmpty());
    EXPECT_FALSE(list.rowForKey("right")->thumbnailLabel->pixmap().isNull()) << "the drawn camera again";
}

TEST_F(PhotoCardAndListTest, ClickingARowSelectsOnlyItAndReportsItsKey)
{
    PhotoListWidget list;
    list.setSlots(fiveRows());
    QSignalSpy selected(&list, &PhotoListWidget::itemSelected);
    // The inner list's signal is emitted directly, so no mouse position or shown window is needed.
    // Index 2 is "left".
    Q_EMIT list.listWidget->itemClicked(list.listWidget->item(2));
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.at(0).at(0).toString(), QStringLiteral("left"));
    EXPECT_EQ(selected.at(0).at(1).toInt(), 2);
    EXPECT_TRUE(list.rowForKey("left")->styleSheet().contains("#eff6ff"));
    // Once a row is selected the others get a style of their own, with a white background. The
    // empty style sheet holds only before the first selection.
    EXPECT_TRUE(list.rowForKey("front")->styleSheet().contains("background:#fff"));
    EXPECT_TRUE(list.rowForKey("left")->badgeLabel->styleSheet().contains("color:#fff"));
}
