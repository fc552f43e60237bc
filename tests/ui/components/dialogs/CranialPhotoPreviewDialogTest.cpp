/*
 * Checks the photo preview overlay through its QML items: how large the card gets, which clicks
 * close it and how its colours follow the theme. Items are found by object name, and clicks are
 * mouse events sent straight to the quick widget. Image loading and closing may finish later, so
 * those checks poll the event loop. The last test swaps the bridge object shared by the QML cards
 * and has to put the old one back before its own is destroyed.
 */
#include "ui/components/dialogs/CranialPhotoPreviewDialog.h"

#include "shell/ShellQmlRegistration.h"
#include "support/TestUtils.h"
#include "ui/components/dialogs/QmlCardContext.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QQmlPropertyMap>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class CranialPhotoPreviewDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        registerShellQmlSingletons();
    }

    static QQuickItem* item(CranialPhotoPreviewDialog& dialog, const char* name)
    {
        QQuickItem* root = dialog.quickWidget()->rootObject();
        // Null both when the card's QML did not load and when no item carries that objectName.
        return root ? root->findChild<QQuickItem*>(QLatin1String(name)) : nullptr;
    }

    /// A left click at a point of the scene (root coordinates).
    static void click(CranialPhotoPreviewDialog& dialog, QPointF at)
    {
        QQuickWidget* quick = dialog.quickWidget();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            // The first button is the one that changed, the second the set still held down, so a
            // release names the left button but reports none pressed.
            QMouseEvent event(type, at, quick->mapToGlobal(at), Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(quick, &event);
        }
    }

    static QImage portrait()
    {
        // Three times as tall as wide, so the height limits its size in the card and bars remain
        // at the sides.
        QImage image(300, 900, QImage::Format_RGB32);
        image.fill(Qt::blue);
        return image;
    }
};

} // namespace

TEST_F(CranialPhotoPreviewDialogTest, CardFollowsTheOverlaySizeUpToItsLimits)
{
    QWidget window;
    window.setGeometry(100, 100, 1000, 600);
    struct Case { QSize overlay; QSizeF card; };
    // The card takes 85% of the overlay until it meets its limits: 1000 x 600 gives 850 x 510,
    // while 1400 x 900 would give 1190 x 765 and is held at 900 x 700.
    for (const Case& c : {Case {{1000, 600}, {850, 510}}, Case {{1400, 900}, {900, 700}}}) {
        // Resized before the dialog is built, because the dialog has already taken the window's
        // geometry when its constructor returns.
        window.resize(c.overlay);
        CranialPhotoPreviewDialog dialog(portrait(), QStringLiteral("Front"), &window);
        EXPECT_EQ(dialog.geometry(), window.geometry()) << "covers the parent's window";
        dialog.show();
        QQuickItem* card = item(dialog, "previewCard");
        ASSERT_NE(card, nullptr);
        EXPECT_NEAR(card->width(), c.card.width(), 0.5);
        EXPECT_NEAR(card->height(), c.card.height(), 0.5);
        QQuickItem* title = item(dialog, "previewTitle");
        EXPECT_EQ(title->property("text").toString(), QStringLiteral("Front"));

        QQuickItem* image = item(dialog, "previewImage");
        // Status 1 is Image.Ready. The painted size says nothing until the image has loaded.
        ASSERT_TRUE(testsupport::processEventsUntil([&] { return image->property("status").toInt() == 1; }, 3000));
        // Letterboxed: the whole portrait fits, narrower than the image area.
        const double paintedW = image->property("paintedWidth").toDouble();
        const double paintedH = image->property("paintedHeight").toDouble();
        EXPECT_NEAR(paintedH, image->height(), 1.0);
        EXPECT_NEAR(paintedW / paintedH, 300.0 / 900.0, 0.01);
    }
}

TEST_F(CranialPhotoPreviewDialogTest, ClicksOnTheCardKeepItOpenAndTheBackdropClosesIt)
{
    CranialPhotoPreviewDialog dialog(portrait(), QStringLiteral("Photo"));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        EXPECT_EQ(dialog.geometry(), screen->availableGeometry());
    dialog.show();
    QSignalSpy finished(&dialog, &QDialog::finished);
    QQuickItem* image = item(dialog, "previewImage");
    ASSERT_NE(image, nullptr);
    // mapToScene turns the image's own centre into the root coordinates that click() expects.
    click(dialog, image->mapToScene(QPointF(image->width() / 2, image->height() / 2)));
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 0);

    // A point by the overlay's corner, outside the card.
    click(dialog, QPointF(5, 5));
    ASSERT_TRUE(testsupport::processEventsUntil([&] { return finished.count() == 1; }, 2000));
    EXPECT_EQ(finished.at(0).at(0).toInt(), QDialog::Rejected);
}

TEST_F(CranialPhotoPreviewDialogTest, OpenPreviewFollowsADarkModeChange)
{
    // Kept for the reinstall at the end, since `bridge` is a local that dies with this test.
    QObject* realBridge = ortivex::ui::qmlCardBridge();
    QQmlPropertyMap bridge;
    bridge.insert(QStringLiteral("language"), QStringLiteral("en"));
    bridge.insert(QStringLiteral("measurementUnit"), QStringLiteral("mm"));
    bridge.insert(QStringLiteral("darkMode"), false);
    ortivex::ui::installQmlCardBridge(&bridge, &registerShellQmlSingletons);
    {
        // The inner block destroys the dialog before the bridge it is bound to is swapped out.
        CranialPhotoPreviewDialog dialog(portrait(), QStringLiteral("Photo"));
        QQuickItem* card = item(dialog, "previewCard");
        QQuickItem* title = item(dialog, "previewTitle");
        ASSERT_NE(card, nullptr);
        const auto colour = [](QQuickItem* i, const char* p) { return i->property(p).value<QColor>(); };
        EXPECT_EQ(colour(card, "color"), QColor(QStringLiteral("#ffffff")));
        EXPECT_EQ(colour(title, "color"), QColor(QStringLiteral("#1e293b")));

        bridge.insert(QStringLiteral("darkMode"), true);
        // QQmlPropertyMap does not emit valueChanged for insert() from C++, so the test emits it
        // by hand for anyone listening to that signal.
        Q_EMIT bridge.valueChanged(QStringLiteral("darkMode"), true);
        QCoreApplication::processEvents();
        // The card takes the colour the title had in light mode, so both have to change or the
        // title would vanish into the card.
        EXPECT_EQ(colour(card, "color"), QColor(QStringLiteral("#1e293b")));
        // The border is a grouped property: its value is an object of its own, whose colour is
        // read in a second step.
        EXPECT_EQ(card->property("border").value<QObject*>()->property("color").value<QColor>(),
                  QColor(QStringLiteral("#475569")));
        EXPECT_EQ(colour(title, "color"), QColor(QStringLiteral("#e2e8f0")));
    }
    ortivex::ui::installQmlCardBridge(realBridge, &registerShellQmlSingletons);
}
